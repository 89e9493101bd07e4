// The Network and Storage domains: cookies over the web view's cookie store, and clearing the
// site data.
#include <glib.h>

#include <algorithm>
#include <memory>
#include <set>
#include <tuple>

#include "automation/CDPServer.h"
#include "automation/CDPSessions.h"
#include "automation/Params.h"
#include "app/AppContext.h"

namespace quorvane {

namespace {

// The protocol's form of a cookie. A session cookie has no date: its "expires" is -1. The store
// keeps no record of the scheme that set a cookie: one set through the protocol is told as it was
// set (kept beside the store); of the others, a secure one can only have come over https, and the
// rest are told as set over http, as a page of the loopback server sets them.
Json cookieJson(const Cookie& c, const CookieSource* source) {
    Json out = {{"name", c.name},
                {"value", c.value},
                {"domain", c.domain},
                {"path", c.path},
                {"expires", c.expires ? *c.expires : -1},
                {"size", c.name.size() + c.value.size()},
                {"httpOnly", c.httpOnly},
                {"secure", c.secure},
                {"session", !c.expires},
                {"priority", "Medium"},
                {"sameParty", false},
                {"sourceScheme", source ? source->scheme : c.secure ? "Secure" : "NonSecure"},
                {"sourcePort", source ? source->port : -1}};
    if (!c.sameSite.empty()) out["sameSite"] = c.sameSite;
    return out;
}

struct Address {
    std::string scheme, host, path;
};

std::optional<Address> addressOf(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return std::nullopt;
    Address a;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    const char* path = g_uri_get_path(uri);
    a.scheme = scheme ? scheme : "";
    a.host = host ? host : "";
    a.path = path ? path : "";
    g_uri_unref(uri);
    for (char& c : a.scheme) c = static_cast<char>(g_ascii_tolower(c));
    for (char& c : a.host) c = static_cast<char>(g_ascii_tolower(c));
    if ((a.scheme != "http" && a.scheme != "https") || a.host.empty()) return std::nullopt;
    return a;
}

// The path a cookie set by a response to `path` gets when it names none: the folder of it.
std::string defaultPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return "/";
    auto slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr double kCookieLifeMost = 400.0 * 24 * 60 * 60;

// A cookie to set, from a client's parameters, with what it is told as set for; none, with the
// reason, when they cannot make one.
std::optional<Cookie> cookieOf(const Json& p, CookieSource& source, std::string& error) {
    if (!p.is_object()) {
        error = "Invalid cookie fields";
        return std::nullopt;
    }
    Cookie c;
    c.name = stringParam(p, "name");
    auto value = p.find("value");
    if (c.name.empty() || value == p.end() || !value->is_string()) {
        error = "Invalid cookie fields";
        return std::nullopt;
    }
    c.value = value->get<std::string>();
    std::string url = stringParam(p, "url");
    std::optional<Address> address;
    if (!url.empty() && !(address = addressOf(url))) {
        error = "Invalid cookie fields: the url must be an http or https address";
        return std::nullopt;
    }
    c.domain = stringParam(p, "domain");
    if (c.domain.empty() && !address) {
        error = "At least one of the url and domain needs to be specified";
        return std::nullopt;
    }
    if (c.domain.empty()) c.domain = address->host;
    std::string path = stringParam(p, "path");
    c.path = !path.empty() ? path : address ? defaultPath(address->path) : "/";
    // A cookie for an https address is a secure one, whatever the client said, as browsers keep it.
    c.secure = boolParam(p, "secure") || (address && address->scheme == "https");
    // The store keeps one jar for every site: it has no partitions to put a cookie in.
    if (auto partition = p.find("partitionKey"); partition != p.end() && !partition->is_null()) {
        error = "Partitioned cookies are not supported: this engine keeps no cookie partitions";
        return std::nullopt;
    }
    std::string scheme = stringParam(p, "sourceScheme");
    if (!scheme.empty() && scheme != "Unset" && scheme != "NonSecure" && scheme != "Secure") {
        error = "Invalid cookie source scheme";
        return std::nullopt;
    }
    source.value = c.value;
    source.scheme = !scheme.empty() ? scheme : c.secure ? "Secure" : "NonSecure";
    source.port = c.secure ? 443 : 80;
    c.httpOnly = boolParam(p, "httpOnly");
    std::string sameSite = stringParam(p, "sameSite");
    if (!sameSite.empty() && sameSite != "Strict" && sameSite != "Lax" && sameSite != "None") {
        error = "Invalid cookie fields: sameSite is Strict, Lax or None";
        return std::nullopt;
    }
    c.sameSite = sameSite;
    // No date, or -1, is a session cookie; a date gone by expires it (clients delete that way). A
    // date further off than a cookie may live (400 days, as browsers cap it) is that limit.
    auto expires = p.find("expires");
    if (expires != p.end() && expires->is_number() && expires->get<double>() != -1) {
        double latest = static_cast<double>(g_get_real_time()) / 1e6 + kCookieLifeMost;
        c.expires = std::min(expires->get<double>(), latest);
    }
    return c;
}

// Whether a request to `host` would carry a cookie of `domain`.
bool domainMatches(const std::string& host, const std::string& domain) {
    std::string d = !domain.empty() && domain[0] == '.' ? domain.substr(1) : domain;
    if (host == d) return true;
    return !domain.empty() && domain[0] == '.' && host.size() > d.size() &&
           host.compare(host.size() - d.size(), d.size(), d) == 0 && host[host.size() - d.size() - 1] == '.';
}

// Whether a request for `path` would carry a cookie of `cookiePath`.
bool pathMatches(const std::string& path, const std::string& cookiePath) {
    const std::string& request = path.empty() ? std::string("/") : path;
    if (request.compare(0, cookiePath.size(), cookiePath) != 0) return false;
    return request.size() == cookiePath.size() || (!cookiePath.empty() && cookiePath.back() == '/') ||
           request[cookiePath.size()] == '/';
}

// Whether Network.deleteCookies' parameters name this cookie.
bool named(const Cookie& c, const std::string& name, const std::optional<Address>& address, const std::string& domain,
           const std::string& path) {
    if (c.name != name) return false;
    if (address && (!domainMatches(address->host, c.domain) || !pathMatches(address->path, c.path))) return false;
    if (!domain.empty() && c.domain != domain && c.domain != "." + domain) return false;
    return path.empty() || c.path == path;
}

// Calls `done` once every one of `count` steps has called the step it is given.
std::function<void(bool)> countdown(size_t count, std::function<void(bool)> done) {
    struct State {
        size_t left;
        bool ok = true;
        std::function<void(bool)> done;
    };
    auto state = std::make_shared<State>(State{count, true, std::move(done)});
    if (count == 0) state->done(true);
    return [state](bool ok) {
        state->ok = state->ok && ok;
        if (state->left > 0 && --state->left == 0) state->done(state->ok);
    };
}

// Sets each cookie, or deletes it when it has already expired; `done` hears whether all were taken.
void storeCookies(WebView& web, const std::vector<Cookie>& wanted, std::function<void(bool)> done) {
    auto each = countdown(wanted.size(), std::move(done));
    double now = static_cast<double>(g_get_real_time()) / 1e6;
    for (const auto& c : wanted) {
        if (c.expires && *c.expires <= now) web.deleteCookie(c, [each](bool) { each(true); });
        else web.addCookie(c, each);
    }
}

}  // namespace

const Domain<CDPServer::Handler>& CDPServer::networkDomain() {
    static const Domain<Handler> methods = {
        {"Network.enable", &CDPServer::enable},
        {"Network.setCacheDisabled", &CDPServer::nothing},
        {"Network.clearBrowserCookies", &CDPServer::clearData},
        {"Network.clearBrowserCache", &CDPServer::clearData},
        {"Storage.clearDataForOrigin", &CDPServer::clearData},
        {"Network.getCookies", &CDPServer::getCookies},
        {"Network.getAllCookies", &CDPServer::getAllCookies},
        {"Storage.getCookies", &CDPServer::getAllCookies},
        {"Network.setCookie", &CDPServer::setCookie},
        {"Network.setCookies", &CDPServer::setCookies},
        {"Storage.setCookies", &CDPServer::setCookies},
        {"Network.deleteCookies", &CDPServer::deleteCookies},
        {"Storage.clearCookies", &CDPServer::clearCookies},
    };
    return methods;
}

const Domain<CDPSessions::Handler>& CDPSessions::networkDomain() {
    static const Domain<Handler> methods = {
        {"Network.enable", &CDPSessions::enable},
        {"Network.setCacheDisabled", &CDPSessions::cacheDisabled},
        {"Network.getResponseBody", &CDPSessions::responseBody},
        // Nothing is intercepted, so switching interception off changes nothing.
        {"Fetch.disable", &CDPSessions::accept},
    };
    return methods;
}

const CookieSource* CDPServer::sourceOf(const Cookie& c) const {
    auto it = cookieSources_.find({c.name, c.domain, c.path});
    return it != cookieSources_.end() && it->second.value == c.value ? &it->second : nullptr;
}

void CDPServer::remember(const Cookie& c, const CookieSource& source) {
    cookieSources_[{c.name, c.domain, c.path}] = source;
}

// In a session the engine's caches are switched off and on; the page socket's method stays one
// with no effect.
void CDPSessions::cacheDisabled(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    WebView* web = server_.webView();
    if (!web) return fail(ws, id, sid, "the page is gone");
    cacheDisabled_ = boolParam(params, "cacheDisabled");
    web->setCacheEnabled(!cacheDisabled_);
    reply(ws, id, sid, Json::object());
}

void CDPServer::clearData(WS& ws, int64_t id, const Json&) {
    cookieSources_.clear();
    if (!app_.web()) return reply(ws, id, Json::object());
    replyLater(ws, id, [this](const std::function<void(Json)>& done) {
        app_.web()->removeAllWebsiteData([done] { done(Json::object()); });
    });
}

void CDPServer::getCookies(WS& ws, int64_t id, const Json& params) {
    WebView* web = app_.web();
    if (!web) return fail(ws, id, "the page is gone");
    auto answer = answerLater(ws, id);
    std::vector<std::string> urls;
    auto list = params.find("urls");
    if (list != params.end() && list->is_array())
        for (const auto& u : *list)
            if (u.is_string()) urls.push_back(u.get<std::string>());
    // With no addresses, the cookies of the page's own address.
    if (urls.empty()) urls.push_back(web->url());
    auto found = std::make_shared<std::vector<Cookie>>();
    auto each = countdown(urls.size(), [this, alive = lifetime_.guard(), answer, found](bool ok) {
        if (!alive) return;
        if (!ok) return answer(std::nullopt, "the cookie store could not be read");
        Json out = Json::array();
        std::set<std::tuple<std::string, std::string, std::string>> seen;
        for (const auto& c : *found)
            if (seen.insert({c.name, c.domain, c.path}).second) out.push_back(cookieJson(c, sourceOf(c)));
        answer(Json{{"cookies", out}}, "");
    });
    for (const auto& url : urls) {
        // An address no cookie can belong to (about:blank, the app's own scheme) has none.
        if (!addressOf(url)) {
            each(true);
            continue;
        }
        web->cookies(url, [found, each](std::optional<std::vector<Cookie>> cookies) {
            if (cookies) found->insert(found->end(), cookies->begin(), cookies->end());
            each(cookies.has_value());
        });
    }
}

void CDPServer::getAllCookies(WS& ws, int64_t id, const Json&) {
    WebView* web = app_.web();
    if (!web) return fail(ws, id, "the page is gone");
    web->cookies(std::nullopt, [this, alive = lifetime_.guard(), answer = answerLater(ws, id)](
                                   std::optional<std::vector<Cookie>> cookies) {
        if (!alive) return;
        if (!cookies) return answer(std::nullopt, "the cookie store could not be read");
        Json out = Json::array();
        for (const auto& c : *cookies) out.push_back(cookieJson(c, sourceOf(c)));
        answer(Json{{"cookies", out}}, "");
    });
}

void CDPServer::setCookie(WS& ws, int64_t id, const Json& params) {
    if (!app_.web()) return fail(ws, id, "the page is gone");
    std::string error;
    CookieSource source;
    auto c = cookieOf(params, source, error);
    if (!c) return fail(ws, id, error);
    remember(*c, source);
    auto answer = answerLater(ws, id);
    storeCookies(*app_.web(), {*c}, [answer](bool ok) { answer(Json{{"success", ok}}, ""); });
}

void CDPServer::setCookies(WS& ws, int64_t id, const Json& params) {
    if (!app_.web()) return fail(ws, id, "the page is gone");
    auto list = params.find("cookies");
    if (list == params.end() || !list->is_array()) return fail(ws, id, "Invalid parameters: cookies is a list");
    // All or nothing: one bad cookie sets none of them.
    std::vector<std::pair<Cookie, CookieSource>> wanted;
    std::string error;
    for (const auto& p : *list) {
        CookieSource source;
        auto c = cookieOf(p, source, error);
        if (!c) return fail(ws, id, error);
        wanted.emplace_back(*c, source);
    }
    std::vector<Cookie> cookies;
    for (const auto& [c, source] : wanted) {
        remember(c, source);
        cookies.push_back(c);
    }
    auto answer = answerLater(ws, id);
    storeCookies(*app_.web(), cookies, [answer](bool ok) {
        if (!ok) return answer(std::nullopt, "the cookie store refused a cookie");
        answer(Json::object(), "");
    });
}

void CDPServer::deleteCookies(WS& ws, int64_t id, const Json& params) {
    std::string name = stringParam(params, "name");
    if (app_.web() && name.empty()) return fail(ws, id, "Invalid parameters: name is required");
    // No cookie is in a partition of the one jar: there is nothing there to delete.
    if (auto partition = params.find("partitionKey"); partition != params.end() && !partition->is_null())
        return reply(ws, id, Json::object());
    removeCookies(ws, id, params, false);
}

void CDPServer::clearCookies(WS& ws, int64_t id, const Json& params) { removeCookies(ws, id, params, true); }

// Deleting: what the store holds now, then each cookie the parameters name (or every one).
void CDPServer::removeCookies(WS& ws, int64_t id, const Json& params, bool all) {
    if (!app_.web()) return fail(ws, id, "the page is gone");
    std::optional<Address> address;
    std::string url = stringParam(params, "url");
    if (!url.empty() && !(address = addressOf(url)))
        return fail(ws, id, "Invalid parameters: the url must be an http or https address");
    std::string name = stringParam(params, "name"), domain = stringParam(params, "domain"), path = stringParam(params, "path");
    auto answer = answerLater(ws, id);
    app_.web()->cookies(std::nullopt, lifetime_.bind([this, answer, all, name, address, domain, path](
                                                         std::optional<std::vector<Cookie>> cookies) {
        WebView* web = app_.web();
        if (!cookies || !web) return answer(std::nullopt, "the cookie store could not be read");
        std::vector<Cookie> doomed;
        for (const auto& c : *cookies)
            if (all || named(c, name, address, domain, path)) doomed.push_back(c);
        auto each = countdown(doomed.size(), [answer](bool) { answer(Json::object(), ""); });
        for (const auto& c : doomed) {
            cookieSources_.erase({c.name, c.domain, c.path});
            web->deleteCookie(c, each);
        }
    }));
}

}  // namespace quorvane
