/*
 * Builds the protocol description from the same tables that dispatch commands, so that it follows
 * them when they change. Commands from the page socket, the Target domain and the sessions are
 * merged by domain and name, then events are added and everything is written out as JSON. The maps
 * are sorted, which keeps the output order stable.
 */
#include "automation/CDPProtocolDescriptor.h"

#include <map>
#include <set>

#include "automation/CDPServer.h"
#include "automation/CDPSessions.h"

namespace quorvane {

namespace {

constexpr const char* kNoEffect = "Accepted for compatibility; it has no effect in this application.";
constexpr const char* kSessionOnly = "Only inside a flat session (a command carrying a sessionId).";

// A method that does something on the page socket or in a session has an effect.
struct Entry {
    // The defaults are the neutral start for the merge in add(): one table with an effect sets
    // `effect`, and one source outside sessions clears `sessionOnly`.
    bool effect = false;
    bool sessionOnly = true;
};

}  // namespace

Json protocolDescriptor() {
    std::map<std::string, std::map<std::string, Entry>> commands;
    auto add = [&](const std::string& method, bool noEffect, bool sessionOnly) {
        // "Page.reload" is split into "Page" and "reload".
        size_t dot = method.find('.');
        auto& entry = commands[method.substr(0, dot)][method.substr(dot + 1)];
        entry.effect = entry.effect || !noEffect;
        entry.sessionOnly = entry.sessionOnly && sessionOnly;
    };
    const auto noEffect = CDPServer::noEffectMethods();
    for (const auto& name : CDPServer::socketMethods()) add(name, noEffect.count(name) > 0, false);
    for (const auto& method : CDPSessions::targetDomain()) add(method.name, false, false);
    const auto accepted = CDPSessions::accepted();
    for (const auto& [name, handler] : CDPSessions::sessionTable()) add(name, accepted.count(name) > 0, true);

    std::map<std::string, std::set<std::string>> events;
    for (const auto& name : CDPSessions::events()) {
        size_t dot = name.find('.');
        events[name.substr(0, dot)].insert(name.substr(dot + 1));
        // Creates the domain even if it has no commands, since the loop below walks only
        // `commands` and would otherwise lose its events.
        commands[name.substr(0, dot)];
    }

    Json domains = Json::array();
    for (const auto& [domain, list] : commands) {
        Json cmds = Json::array();
        for (const auto& [name, entry] : list) {
            Json command = {{"name", name}};
            // The missing effect takes precedence when both notes would apply.
            if (!entry.effect) command["description"] = kNoEffect;
            else if (entry.sessionOnly) command["description"] = kSessionOnly;
            cmds.push_back(std::move(command));
        }
        Json evs = Json::array();
        for (const auto& name : events[domain]) evs.push_back({{"name", name}});
        domains.push_back({{"domain", domain}, {"types", Json::array()}, {"commands", cmds}, {"events", evs}});
    }
    return {{"version", {{"major", "1"}, {"minor", "3"}}}, {"domains", domains}};
}

}  // namespace quorvane
