// The IO domain: the streams a printed PDF is answered with, read and closed by the client as
// the automation libraries' pdf() do.
#include "automation/CDPServer.h"
#include "automation/Params.h"

namespace quorvane {

const Domain<CDPServer::Handler>& CDPServer::ioDomain() {
    static const Domain<Handler> methods = {
        {"IO.read", &CDPServer::ioRead},
        {"IO.close", &CDPServer::ioClose},
    };
    return methods;
}

void CDPServer::ioRead(WS& ws, int64_t id, const Json& params) {
    std::string error;
    auto chunk = ws.streams.read(params, error);
    if (!chunk) return fail(ws, id, error);
    reply(ws, id, std::move(*chunk));
}

void CDPServer::ioClose(WS& ws, int64_t id, const Json& params) {
    if (!ws.streams.close(stringParam(params, "handle"))) return fail(ws, id, "Invalid stream handle");
    reply(ws, id, Json::object());
}

}  // namespace quorvane
