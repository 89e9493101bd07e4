/*
 * Decides whether a message posted by the page may be acted on, then carries it out and replies
 * through ReplyFn. handle decodes the post, fromTheAppPage checks its secret and the view's
 * address, and the kind field then selects logging or call, which picks an operation by its op
 * field. Work that takes time, such as looking up a file's size or pushing its text, goes through
 * the platform's dispatch, so those replies come later and their callbacks carry a copy of reply.
 * pageScript builds the script text that is given the secret the posts must carry.
 */
#include "hosting/Bridge.h"

#include <glib.h>
#include <sys/stat.h>

#include <memory>

#include "app/AppContext.h"
#include "hosting/AppFiles.h"
#include "hosting/OfferText.h"
#include "scripts/hosting/PageScript.js.h"

namespace quorvane::Bridge {

namespace {

// A reply has a value slot and an error slot. answer fills the first, where a JSON null still
// counts as a value; nothing leaves both empty; refuse fills the second.
void answer(const ReplyFn& reply, Json value) { reply({std::move(value), std::nullopt}); }
void nothing(const ReplyFn& reply) { reply({std::nullopt, std::nullopt}); }
void refuse(const ReplyFn& reply, const char* error) { reply({std::nullopt, std::string(error)}); }

// False when either side is null: a parsed address may have no host, as in "about:blank", and
// g_ascii_strcasecmp must not be given null.
bool sameText(const char* a, const char* b) { return a && b && g_ascii_strcasecmp(a, b) == 0; }

// The main frame's origin, read from the view's current address.
bool parseIsAppOrigin(const std::string& url, bool cdpGate) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return false;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    bool ok = sameText(scheme, "quorvane-app") ||
              (cdpGate && sameText(scheme, "http") && (sameText(host, "127.0.0.1") || sameText(host, "localhost")));
    g_uri_unref(uri);
    return ok;
}

// The address changes only with navigation, so the verdict on the last one is kept.
bool isAppOrigin(const std::string& url, bool cdpGate) {
    // The flag is part of what is remembered, because one address can get a different verdict with
    // it on or off. These statics have no lock, so calls must stay on one thread.
    static std::string lastURL;
    static bool lastCdpGate = false, lastVerdict = false;
    if (url != lastURL || cdpGate != lastCdpGate) {
        lastURL = url;
        lastCdpGate = cdpGate;
        lastVerdict = parseIsAppOrigin(url, cdpGate);
    }
    return lastVerdict;
}

bool fromTheAppPage(const Json& message, AppContext& app) {
    if (!message.is_object() || !app.web()) return false;
    auto secret = message.find("secret");
    // An empty page secret matches nothing, not even an empty string in the post. The type test
    // has to come before get_ref, which throws on a value that is not a string.
    if (secret == message.end() || !secret->is_string() || app.pageSecret().empty() ||
        secret->get_ref<const std::string&>() != app.pageSecret())
        return false;
    return isAppOrigin(app.web()->url(), app.isCdpGate());
}

void clipboardWrite(const Json& arg, AppContext& app, const ReplyFn& reply) {
    // A non-string or oversized argument answers false before the board is cleared, so the
    // clipboard keeps what it had. The size counts bytes: 63,999,999 passes and 64,000,000 does
    // not.
    if (!arg.is_string() || arg.get_ref<const std::string&>().size() > kClipboardLimit) return answer(reply, false);
    Pasteboard& board = app.pasteboard();
    board.clear();
    answer(reply, board.writeText(arg.get_ref<const std::string&>()));
}

void clipboardRead(AppContext& app, const ReplyFn& reply) {
    // With the 3-second window, input at 10.0 allows a read at 13.0 but not at 13.5; a gate run
    // has no limit. A late read gets null, the same answer as a clipboard without text, and not an
    // error.
    bool allowed = app.isGateRun() || app.now() - app.lastUserInput() <= kClipboardReadWindow;
    if (!allowed) return answer(reply, nullptr);
    app.pasteboard().readText([reply](std::optional<std::string> text) {
        answer(reply, text ? Json(*text) : Json(nullptr));
    });
}

// An offered file's size and type, for a page that reads its text without fetching it.
void offerInfo(const Json& arg, AppContext& app, const ReplyFn& reply) {
    std::optional<std::string> file;
    if (arg.is_string()) file = app.offeredFile(arg.get_ref<const std::string&>(), false);
    if (!file) return refuse(reply, "no such offer");
    // The worker fills this and the completion reads it, so both share ownership. It stays empty
    // when stat fails or the path is not a regular file, which keeps a real size of 0 apart from a
    // failure.
    auto size = std::make_shared<std::optional<uint64_t>>();
    app.platform().dispatch.background(
        [size, path = *file] {
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) *size = static_cast<uint64_t>(st.st_size);
        },
        [size, reply, type = AppFiles::contentTypeFor(*file)] {
            if (!*size) return refuse(reply, "the file is gone");
            answer(reply, Json{{"size", **size}, {"type", type}});
        });
}

// The text of an offered file, into the page's receiver for its path; the answer comes when all
// of it is there.
void offerText(const Json& arg, AppContext& app, const ReplyFn& reply) {
    std::optional<std::string> file;
    if (arg.is_string() && app.web()) file = app.offeredFile(arg.get_ref<const std::string&>(), true);
    if (!file) return refuse(reply, "no such offer, or its text was read");
    // The push keeps its own copies of the path and key, since the message may be gone before the
    // last piece is sent.
    OfferText::push(app.platform().dispatch, *app.web(), *file, arg.get<std::string>(),
                    [reply](std::optional<std::string> failure) {
                        if (failure) return refuse(reply, failure->c_str());
                        answer(reply, true);
                    });
}

void call(const Json& body, AppContext& app, const ReplyFn& reply) {
    auto opField = body.find("op");
    if (opField == body.end() || !opField->is_string()) return refuse(reply, "unknown op");
    const std::string& op = opField->get_ref<const std::string&>();
    // A missing arg becomes a JSON null, so each operation needs only its usual type test. Both
    // branches below are const references, so a large argument is not copied.
    static const Json none;
    auto argField = body.find("arg");
    const Json& arg = argField != body.end() ? *argField : none;

    if (op == "tavrelInstalled") return answer(reply, app.renderer().installed());
    if (op == "state") {
        if (arg.is_object()) app.pageState(arg);
        return nothing(reply);
    }
    if (op == "gateWindowLook") {
        // Outside a gate run the refusal is worded as for an operation that does not exist.
        if (!app.isGateRun() || !app.window()) return refuse(reply, "unknown op");
        return answer(reply, app.describeWindowLook());
    }
    if (op == "clipboardWrite") return clipboardWrite(arg, app, reply);
    if (op == "clipboardRead") return clipboardRead(app, reply);
    if (op == "openPanel") {
        // The reply goes out before the panel opens, so the page does not wait for the user's
        // choice.
        answer(reply, true);
        return app.documentActions().openPanelForPage();
    }
    if (op == "offerInfo") return offerInfo(arg, app, reply);
    if (op == "offerText") return offerText(arg, app, reply);
    if (op == "save") return app.documentActions().save(false, [reply](bool ok) { answer(reply, ok); });
    // Gate scripts read the binding, set the gate's open file and save name, and read and drive
    // the rendered menu bar and Help search through these.
    if (op == "gateDocuments" || op == "gateMenus") {
        if (!app.isGateRun()) return refuse(reply, "unknown op");
        return app.gateCall(op, arg, reply);
    }
    if (op == "expectDownload") {
        if (arg.is_object()) app.documentActions().expectDownload(arg);
        return answer(reply, true);
    }
    if (op == "checkForUpdates") {
        // The answer goes out first; the check may show a modal alert.
        AppContext* context = &app;
        app.platform().dispatch.async([context] { context->checkForUpdates(); });
        return answer(reply, true);
    }
    refuse(reply, "unknown op");
}

}  // namespace

std::string pageScript(const std::string& version, bool dev, const std::string& secret) {
    // The script text is a function expression, called at once: "(function)(secret, version,
    // true);". The argument order here has to match that function's parameters.
    return "(" + std::string(scripts::hosting::PageScript) + ")(" + jsString(secret) + ", " + jsString(version) + ", " +
           (dev ? "true" : "false") + ");\n";
}

void handle(const Json& posted, AppContext& app, const ReplyFn& reply) {
    // The page script posts the JSON text of each message.
    std::optional<Json> decoded;
    if (posted.is_string()) decoded = parseJsonLimited(posted.get_ref<const std::string&>());
    // When decoding gives nothing, the posted string itself goes on to fromTheAppPage, which
    // refuses it as not an object. decoded must outlive message, body and kind, which may refer
    // into it.
    const Json& message = decoded ? *decoded : posted;
    if (!fromTheAppPage(message, app)) return refuse(reply, "not the app page");
    // kind, op and arg are read from the same object that carries the secret, not from a nested
    // one.
    const Json& body = message;
    auto kindField = body.find("kind");
    if (kindField == body.end() || !kindField->is_string()) return refuse(reply, "bad message");
    const std::string& kind = kindField->get_ref<const std::string&>();

    // A batch is logged line by line, skipping entries that are not strings. A console message
    // without a lines array falls through to the single msg form below, where a missing text is
    // logged as an empty one.
    if (auto lines = body.find("lines"); kind == "console" && lines != body.end() && lines->is_array()) {
        for (const auto& line : *lines)
            if (line.is_string()) app.append("console", line.get<std::string>());
        return nothing(reply);
    }
    if (kind == "error" || kind == "console") {
        auto msg = body.find("msg");
        app.append(kind == "error" ? "errors" : "console",
                   msg != body.end() && msg->is_string() ? msg->get<std::string>() : std::string());
        return nothing(reply);
    }
    if (kind == "call") return call(body, app, reply);
    refuse(reply, "unknown kind");
}

}  // namespace quorvane::Bridge
