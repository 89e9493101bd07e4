// Page.printToPDF: the page printed by the engine, answered as Base64 or as a stream that the
// client reads with IO.read and closes with IO.close, as the automation libraries' pdf() do.
#include <glib.h>

#include "automation/Base64Text.h"
#include "automation/CDPServer.h"
#include "automation/Params.h"
#include "automation/PrintToPDF.h"
#include "app/AppContext.h"

namespace quorvane {

bool CDPServer::printMethod(WS& ws, int64_t id, const std::string& method, const Json& params) {
    if (method == "Page.printToPDF") {
        printToPDF(ws, id, params);
    } else if (method == "IO.read") {
        std::string error;
        auto chunk = ws.streams.read(params, error);
        if (!chunk) return fail(ws, id, error), true;
        reply(ws, id, std::move(*chunk));
    } else if (method == "IO.close") {
        if (!ws.streams.close(stringParam(params, "handle"))) return fail(ws, id, "Invalid stream handle"), true;
        reply(ws, id, Json::object());
    } else {
        return false;
    }
    return true;
}

void CDPServer::printToPDF(WS& ws, int64_t id, const Json& params) {
    std::string mode = stringParam(params, "transferMode", "ReturnAsBase64");
    if (mode != "ReturnAsBase64" && mode != "ReturnAsStream")
        return fail(ws, id, "transferMode must be \"ReturnAsBase64\" or \"ReturnAsStream\"");
    std::string error;
    auto request = printRequestFrom(params, error);
    if (!request) return fail(ws, id, error);
    if (!app_.web()) return fail(ws, id, "the page is gone");
    bool stream = mode == "ReturnAsStream";
    // Answered once: by the engine, or by the time limit when the engine never finishes.
    auto answered = std::make_shared<bool>(false);
    std::weak_ptr<WS> weak = ws.weak_from_this();
    std::weak_ptr<bool> alive = alive_;
    auto finish = [this, weak, alive, id, stream, answered](std::optional<std::string> pdf, std::string error) {
        if (*answered || !alive.lock()) return;
        *answered = true;
        auto client = weak.lock();
        if (!client) return;
        if (!pdf) return fail(*client, id, error.empty() ? "printing failed" : error);
        if (stream) return reply(*client, id, {{"data", ""}, {"stream", client->streams.open(std::move(*pdf))}});
        reply(*client, id, {{"data", base64(*pdf)}});
    };
    app_.platform().dispatch.after(kPrintLimit, [finish] {
        finish(std::nullopt, "the print did not finish within " + std::to_string(static_cast<int>(kPrintLimit)) + " seconds");
    });
    app_.web()->printPDF(*request, finish);
}

}  // namespace quorvane
