// The Browser domain: the application's version, closing it, and where downloads go.
#include "automation/CDPServer.h"
#include "automation/CDPSessions.h"
#include "app/AppContext.h"

namespace quorvane {

const Domain<CDPServer::Handler>& CDPServer::browserDomain() {
    static const Domain<Handler> methods = {
        {"Browser.close", &CDPServer::browserClose},
        {"Browser.getVersion", &CDPServer::browserVersion},
        {"Browser.setDownloadBehavior", &CDPServer::setDownloadBehavior},
    };
    return methods;
}

// Answered first; the application ends shortly after, so the answer can leave.
void CDPServer::browserClose(WS& ws, int64_t id, const Json&) {
    reply(ws, id, Json::object());
    app_.platform().dispatch.after(0.2, lifetime_.bind([this] { app_.platform().app.terminate(false); }));
}

void CDPServer::browserVersion(WS& ws, int64_t id, const Json&) { reply(ws, id, sessions_->version()); }

}  // namespace quorvane
