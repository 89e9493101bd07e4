// Log and Inspector, and in a session Performance and Audits: switches the clients turn on at
// connect. Log and Inspector events go to the connections that asked; the other two change
// nothing here.
#include "automation/CDPServer.h"
#include "automation/CDPSessions.h"

namespace quorvane {

const Domain<CDPServer::Handler>& CDPServer::logDomain() {
    static const Domain<Handler> methods = {
        {"Log.enable", &CDPServer::enable},
        {"Inspector.enable", &CDPServer::enable},
    };
    return methods;
}

const Domain<CDPSessions::Handler>& CDPSessions::logDomain() {
    static const Domain<Handler> methods = {
        {"Log.enable", &CDPSessions::enable},
        {"Inspector.enable", &CDPSessions::enable},
        {"Performance.enable", &CDPSessions::accept},
        {"Audits.enable", &CDPSessions::accept},
    };
    return methods;
}

}  // namespace quorvane
