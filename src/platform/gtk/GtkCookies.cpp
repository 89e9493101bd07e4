// The web view's cookie store, through the engine's cookie manager of the view's context.
#include "platform/gtk/Callback.h"
#include "platform/gtk/GtkWebViewImpl.h"

#include <libsoup/soup.h>

#include <cmath>

namespace quorvane {

namespace {

// The manager belongs to the context's data manager; callers borrow it and must not release it.
WebKitCookieManager* managerOf(WebKitWebContext* context) {
    return webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(context));
}

// Copies each text out of the soup cookie, so the result outlives it. Missing texts become empty,
// but a missing path becomes "/".
Cookie cookieOf(SoupCookie* soup) {
    Cookie c;
    const char* name = soup_cookie_get_name(soup);
    const char* value = soup_cookie_get_value(soup);
    const char* domain = soup_cookie_get_domain(soup);
    const char* path = soup_cookie_get_path(soup);
    c.name = name ? name : "";
    c.value = value ? value : "";
    c.domain = domain ? domain : "";
    c.path = path ? path : "/";
    // No expiry date means a session cookie, and `expires` is then left unset; otherwise it is in
    // Unix seconds.
    if (GDateTime* expires = soup_cookie_get_expires(soup))
        c.expires = static_cast<double>(g_date_time_to_unix(expires));
    c.httpOnly = soup_cookie_get_http_only(soup);
    c.secure = soup_cookie_get_secure(soup);
    switch (soup_cookie_get_same_site_policy(soup)) {
    case SOUP_SAME_SITE_POLICY_STRICT: c.sameSite = "Strict"; break;
    case SOUP_SAME_SITE_POLICY_LAX: c.sameSite = "Lax"; break;
    // The store keeps no "unset": its None is also a cookie set without the attribute. A browser
    // keeps an explicit None only on a secure cookie, so an insecure None is one set without it.
    case SOUP_SAME_SITE_POLICY_NONE:
        if (c.secure) c.sameSite = "None";
        break;
    }
    return c;
}

SoupCookie* soupOf(const Cookie& c) {
    // The age of -1 makes a session cookie; it stays one unless an expiry is set below.
    SoupCookie* soup = soup_cookie_new(c.name.c_str(), c.value.c_str(), c.domain.c_str(), c.path.c_str(), -1);
    if (c.expires && std::isfinite(*c.expires)) {
        // Fractions of a second are rounded down: 1700000000.9 becomes 1700000000. GLib returns
        // null for a date outside its range, and the cookie then stays a session cookie.
        g_autoptr(GDateTime) expires = g_date_time_new_from_unix_utc(static_cast<gint64>(std::floor(*c.expires)));
        if (expires) soup_cookie_set_expires(soup, expires);
    }
    soup_cookie_set_http_only(soup, c.httpOnly);
    soup_cookie_set_secure(soup, c.secure);
    // The match is exact; an unset or different text leaves the policy that soup_cookie_new gave.
    if (c.sameSite == "Strict") soup_cookie_set_same_site_policy(soup, SOUP_SAME_SITE_POLICY_STRICT);
    else if (c.sameSite == "Lax") soup_cookie_set_same_site_policy(soup, SOUP_SAME_SITE_POLICY_LAX);
    else if (c.sameSite == "None") soup_cookie_set_same_site_policy(soup, SOUP_SAME_SITE_POLICY_NONE);
    return soup;
}

using CookiesDone = WebView::CookiesDone;
using Done = std::function<void(bool)>;

// State of one listing. `all` records which of the two requests was started, because each result
// must go to its own finish function.
struct Listing {
    CookiesDone done;
    bool all;
};

void listed(GObject* source, GAsyncResult* result, gpointer data) {
    // Owned from here on, so each way out frees it.
    auto listing = takeBack<Listing>(data);
    g_autoptr(GError) error = nullptr;
    auto* manager = WEBKIT_COOKIE_MANAGER(source);
    g_autolist(SoupCookie) list = listing->all ? webkit_cookie_manager_get_all_cookies_finish(manager, result, &error)
                                               : webkit_cookie_manager_get_cookies_finish(manager, result, &error);
    // A failed listing answers with none, while a store without matching cookies answers with an
    // empty list.
    if (error) return listing->done(std::nullopt);
    std::vector<Cookie> out;
    for (GList* item = list; item; item = item->next) out.push_back(cookieOf(static_cast<SoupCookie*>(item->data)));
    listing->done(std::move(out));
}

// The end of an add or a delete: its finish function says whether the store took it.
using Finish = gboolean (*)(WebKitCookieManager*, GAsyncResult*, GError**);
// The finish function is a template argument, so adding and deleting share this body while each
// instance keeps the plain signature GLib calls.
template <Finish finish>
void changed(GObject* source, GAsyncResult* result, gpointer data) {
    auto done = takeBack<Done>(data);
    // The error's details are not asked for; a failure reaches the caller just as false.
    bool ok = finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
    (*done)(ok);
}

}  // namespace

void GtkWebViewImpl::cookies(const std::optional<std::string>& url, CookiesDone done) {
    WebKitCookieManager* manager = managerOf(context_);
    // Without an address the whole store is listed, with one just the cookies that apply to it.
    auto listing = std::make_unique<Listing>(Listing{std::move(done), !url});
    if (url) webkit_cookie_manager_get_cookies(manager, url->c_str(), nullptr, listed, handOver(std::move(listing)));
    else webkit_cookie_manager_get_all_cookies(manager, nullptr, listed, handOver(std::move(listing)));
}

void GtkWebViewImpl::addCookie(const Cookie& cookie, std::function<void(bool)> done) {
    // The store takes a cookie for a public suffix (".com", "co.uk") without a word and keeps none.
    std::string domain = cookie.domain[0] == '.' ? cookie.domain.substr(1) : cookie.domain;
    // The leading dot is dropped for this test alone: ".com" is tested as "com" and refused,
    // "example.com" goes on. A refusal calls `done` before this method returns; otherwise the
    // answer comes from the asynchronous callback.
    if (domain.empty() || soup_tld_domain_is_public_suffix(domain.c_str())) return done(false);
    // This cookie is released when the method returns; what travels on to the callback is just
    // `done`.
    g_autoptr(SoupCookie) soup = soupOf(cookie);
    webkit_cookie_manager_add_cookie(managerOf(context_), soup, nullptr, changed<webkit_cookie_manager_add_cookie_finish>, handOver(std::make_unique<Done>(std::move(done))));
}

void GtkWebViewImpl::deleteCookie(const Cookie& cookie, std::function<void(bool)> done) {
    g_autoptr(SoupCookie) soup = soupOf(cookie);
    // There is no domain test here as there is in addCookie(); the store's own result is the
    // answer.
    webkit_cookie_manager_delete_cookie(managerOf(context_), soup, nullptr, changed<webkit_cookie_manager_delete_cookie_finish>,
                                        handOver(std::make_unique<Done>(std::move(done))));
}

}  // namespace quorvane
