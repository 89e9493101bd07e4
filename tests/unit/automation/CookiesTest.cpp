// The cookie methods: what clients send becomes the store's cookies, and the store's cookies
// come back in the protocol's form.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include "CDPFixture.h"

using namespace quorvane;
using namespace quorvane::fakes;

namespace {

// Works both ends of one exchange: a test sends commands as a client, then looks straight at
// web->cookieStore, the fake store behind the server, or fills that store first and reads it back
// through the protocol. The whole answer is compared by its members, so a refusal and a success
// can be told apart.
class CookiesTest : public quorvane::testing::CDPServerTest {
protected:
    // Hands back the answer found for the same id, with its "result" or "error" still inside for
    // the caller to pick. The tests give a new id to each command on a client, so an answer cannot
    // be taken for that of an earlier command.
    Json call(quorvane::testing::Client& client, int id, const std::string& method, const Json& params) {
        client.command(id, method, params);
        return reply(client, id);
    }
    // The value is derived from the name, so cookies of different names differ in value too.
    // Expiry, flags and sameSite keep their defaults; with no expiry the cookie counts as a
    // session cookie.
    static Cookie cookie(const std::string& name, const std::string& domain, const std::string& path = "/") {
        Cookie c;
        c.name = name;
        c.value = "v-" + name;
        c.domain = domain;
        c.path = path;
        return c;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& c : web->cookieStore) out.push_back(c.name + "@" + c.domain + c.path);
        return out;
    }
};

}  // namespace

TEST_F(CookiesTest, SetCookiesTakeTheirDomainAndPathFromTheirAddress) {
    auto client = upgraded();
    // The clock gives microseconds and cookie dates are in seconds, hence the division. Tomorrow
    // is a whole second because it is compared for exact equality below.
    double now = static_cast<double>(g_get_real_time()) / 1e6, tomorrow = std::floor(now) + 86400;
    Json set = call(*client, 1, "Network.setCookies",
                    {{"cookies",
                      {{{"name", "a"}, {"value", "1"}, {"url", "http://Example.COM:8080/shop/cart.html"}},
                       {{"name", "b"}, {"value", "2"}, {"url", "https://example.com"}, {"secure", true}},
                       {{"name", "c"}, {"value", "3"}, {"domain", ".example.com"}, {"path", "/x"}, {"httpOnly", true},
                        {"sameSite", "Strict"}, {"expires", tomorrow}},
                       {{"name", "d"}, {"value", ""}, {"domain", "example.com"}, {"expires", -1}},
                       {{"name", "f"}, {"value", "6"}, {"domain", "example.com"}, {"expires", 1e20}}}}});
    EXPECT_EQ(set["result"], Json::object());
    ASSERT_EQ(web->cookieStore.size(), 5u);
    EXPECT_EQ(names(), (std::vector<std::string>{"a@example.com/shop", "b@example.com/", "c@.example.com/x", "d@example.com/",
                                                 "f@example.com/"}));
    const Cookie& c = web->cookieStore[2];
    EXPECT_TRUE(c.httpOnly);
    EXPECT_EQ(c.sameSite, "Strict");
    EXPECT_EQ(c.expires, tomorrow);
    EXPECT_TRUE(web->cookieStore[1].secure);
    EXPECT_FALSE(web->cookieStore[3].expires) << "-1 is a session cookie";
    // A date past what a cookie may live is that limit, 400 days from now, not a session cookie.
    ASSERT_TRUE(web->cookieStore[4].expires);
    // 400 days are 34,560,000 seconds. The minute of tolerance is for the limit being counted from
    // a slightly later moment than the one read at the top of the test.
    EXPECT_NEAR(*web->cookieStore[4].expires, now + 400.0 * 24 * 60 * 60, 60);

    // The method for a single cookie answers with success true, where the list method above
    // answers with an empty object.
    Json one = call(*client, 2, "Network.setCookie", {{"name", "e"}, {"value", "5"}, {"domain", "example.com"}});
    EXPECT_EQ(one["result"], (Json{{"success", true}}));
}

// The valid cookie comes first in its list, so storing cookies while still checking the rest would
// leave "fine" behind. Nothing clears the store between the cases, which lets the one check at the
// end cover them all.
TEST_F(CookiesTest, ABadCookieSetsNoneOfItsList) {
    auto client = upgraded();
    struct Case {
        Json cookie;
        std::string message;
    };
    // A missing name and a missing value share one message, as does an entry that is no object at
    // all. The file address fails for its scheme although it is well formed, and the sameSite case
    // fails for that member alone, its other fields being valid.
    const std::vector<Case> cases = {
        {{{"value", "1"}, {"domain", "example.com"}}, "Invalid cookie fields"},
        {{{"name", "a"}, {"domain", "example.com"}}, "Invalid cookie fields"},
        {{{"name", "a"}, {"value", "1"}}, "At least one of the url and domain needs to be specified"},
        {{{"name", "a"}, {"value", "1"}, {"url", "file:///etc/passwd"}}, "Invalid cookie fields: the url must be an http or https address"},
        {{{"name", "a"}, {"value", "1"}, {"domain", "example.com"}, {"sameSite", "Sometimes"}},
         "Invalid cookie fields: sameSite is Strict, Lax or None"},
        {"not a map", "Invalid cookie fields"},
    };
    int id = 1;
    for (const auto& c : cases) {
        Json good = {{"name", "fine"}, {"value", "1"}, {"domain", "example.com"}};
        Json answer = call(*client, id++, "Network.setCookies", {{"cookies", {good, c.cookie}}});
        EXPECT_EQ(answer["error"]["message"], c.message) << c.cookie.dump();
    }
    // The list itself is checked before its entries: a text in its place gets a message of its
    // own.
    EXPECT_EQ(call(*client, id++, "Storage.setCookies", {{"cookies", "none"}})["error"]["message"],
              "Invalid parameters: cookies is a list");
    EXPECT_TRUE(web->cookieStore.empty());
}

TEST_F(CookiesTest, TheStoresCookiesComeBackInTheProtocolsForm) {
    auto client = upgraded();
    // One cookie has all its optional fields set and the other has none, so both forms of those
    // members in the answer are covered.
    Cookie dated = cookie("dated", ".example.com", "/x");
    dated.expires = 4102444800.0;
    dated.httpOnly = dated.secure = true;
    dated.sameSite = "Lax";
    // The answer keeps the store's order, which is why the checks below can use index 0 for plain
    // and 1 for dated.
    web->cookieStore = {cookie("plain", "example.com"), dated};
    Json all = call(*client, 1, "Storage.getCookies", Json::object());
    ASSERT_EQ(all["result"]["cookies"].size(), 2u);
    const Json& plain = all["result"]["cookies"][0];
    EXPECT_EQ(plain["name"], "plain");
    EXPECT_EQ(plain["value"], "v-plain");
    // A missing expiry is told twice: as -1 and as session true. The dated cookie gives its date
    // and session false.
    EXPECT_EQ(plain["expires"], -1);
    EXPECT_EQ(plain["session"], true);
    // Size is name plus value: "plain" has 5 characters and "v-plain" has 7.
    EXPECT_EQ(plain["size"], 12);
    // An unset sameSite leaves the member out altogether instead of sending an empty text.
    EXPECT_FALSE(plain.contains("sameSite"));
    // This cookie was put straight into the store, so no scheme was given for it and the answer
    // goes by its secure flag: NonSecure here, Secure for the dated one.
    EXPECT_EQ(plain["sourceScheme"], "NonSecure");
    const Json& d = all["result"]["cookies"][1];
    EXPECT_EQ(d["domain"], ".example.com");
    EXPECT_EQ(d["path"], "/x");
    EXPECT_EQ(d["expires"], 4102444800.0);
    EXPECT_EQ(d["session"], false);
    EXPECT_EQ(d["httpOnly"], true);
    EXPECT_EQ(d["secure"], true);
    EXPECT_EQ(d["sameSite"], "Lax");
    EXPECT_EQ(d["sourceScheme"], "Secure");
    EXPECT_EQ(call(*client, 2, "Network.getAllCookies", Json::object())["result"], all["result"]);

    // Network.getCookies: the addresses asked for, the same cookie once; with none, the page's own.
    web->cookiesFor["http://example.com/a"] = {cookie("plain", "example.com"), dated};
    // The dated cookie belongs to both addresses, so the two reads find three cookies and the
    // answer must hold two.
    web->cookiesFor["http://www.example.com/x/y"] = {dated};
    Json some = call(*client, 3, "Network.getCookies", {{"urls", {"http://example.com/a", "http://www.example.com/x/y"}}});
    ASSERT_EQ(some["result"]["cookies"].size(), 2u);
    web->currentURL = "http://example.com/a";
    EXPECT_EQ(call(*client, 4, "Network.getCookies", Json::object())["result"]["cookies"].size(), 2u);
    web->currentURL = "quorvane-app://app/quorvane3d.html";
    // The commands before this one have already read cookies, so the count is taken now and
    // compared for growth.
    size_t reads = web->cookieReads.size();
    EXPECT_EQ(call(*client, 5, "Network.getCookies", Json::object())["result"]["cookies"], Json::array());
    EXPECT_EQ(web->cookieReads.size(), reads) << "an address no cookie can belong to is not asked for";

    // A failed read must come back as an error; an empty list would tell the client that there are
    // no cookies.
    web->cookieStoreBroken = true;
    EXPECT_EQ(call(*client, 6, "Storage.getCookies", Json::object())["error"]["message"], "the cookie store could not be read");
}

TEST_F(CookiesTest, DeletingTakesOnlyTheCookiesTheParametersName) {
    auto client = upgraded();
    // A case removes cookies, so the store is refilled before each one. Three of the four share
    // the name a and differ in domain or path, which makes the choice among them visible.
    auto reset = [&] {
        web->cookieStore = {cookie("a", "example.com"), cookie("a", ".example.com", "/x"), cookie("a", "other.org"),
                            cookie("b", "example.com")};
    };
    struct Case {
        Json params;
        std::vector<std::string> left;
    };
    const std::vector<Case> cases = {
        {{{"name", "a"}}, {"b@example.com/"}},
        {{{"name", "a"}, {"domain", "example.com"}}, {"a@other.org/", "b@example.com/"}},
        {{{"name", "a"}, {"domain", "example.com"}, {"path", "/x"}}, {"a@example.com/", "a@other.org/", "b@example.com/"}},
        // The address's host and path: the cookies a request to it would carry.
        {{{"name", "a"}, {"url", "http://www.example.com/x/y"}}, {"a@example.com/", "a@other.org/", "b@example.com/"}},
        {{{"name", "a"}, {"url", "http://www.example.com/xy"}}, {"a@example.com/", "a@.example.com/x", "a@other.org/", "b@example.com/"}},
        {{{"name", "a"}, {"url", "http://example.com/"}}, {"a@.example.com/x", "a@other.org/", "b@example.com/"}},
        {{{"name", "zz"}}, {"a@example.com/", "a@.example.com/x", "a@other.org/", "b@example.com/"}},
    };
    int id = 1;
    for (const auto& c : cases) {
        reset();
        // Deleting nothing is a success as well: the unknown name zz gets the same empty result
        // and leaves the four cookies in place.
        EXPECT_EQ(call(*client, id++, "Network.deleteCookies", c.params)["result"], Json::object()) << c.params.dump();
        EXPECT_EQ(names(), c.left) << c.params.dump();
    }
    EXPECT_EQ(call(*client, id++, "Network.deleteCookies", Json::object())["error"]["message"],
              "Invalid parameters: name is required");
    reset();
    EXPECT_EQ(call(*client, id++, "Storage.clearCookies", Json::object())["result"], Json::object());
    EXPECT_TRUE(web->cookieStore.empty());

    // A cookie set with a date gone by is deleted: how clients clear one cookie.
    reset();
    Json expired = {{"name", "b"}, {"value", ""}, {"domain", "example.com"}, {"path", "/"}, {"expires", 0}};
    EXPECT_EQ(call(*client, id++, "Storage.setCookies", {{"cookies", Json::array({expired})}})["result"], Json::object());
    EXPECT_EQ(names(), (std::vector<std::string>{"a@example.com/", "a@.example.com/x", "a@other.org/"}));
}

// The store keeps no scheme: a cookie set through the protocol is told as set for the scheme it
// was given (or the one its address and secure flag say), until a page sets it anew.
TEST_F(CookiesTest, ACookieSetThroughTheProtocolIsToldAsItWasSet) {
    auto client = upgraded();
    Json set = call(*client, 1, "Network.setCookies",
                    {{"cookies",
                      {{{"name", "https"}, {"value", "1"}, {"url", "https://foo.com/a"}},
                       {{"name", "insecure"}, {"value", "2"}, {"url", "https://foo.com/"}, {"secure", false}},
                       {{"name", "http"}, {"value", "3"}, {"url", "http://foo.com:8080/"}},
                       {{"name", "unset"}, {"value", "4"}, {"domain", "foo.com"}, {"sourceScheme", "Unset"}},
                       {{"name", "secure"}, {"value", "5"}, {"domain", "foo.com"}, {"secure", true}}}}});
    ASSERT_EQ(set["result"], Json::object());
    struct Told {
        bool secure;
        std::string scheme;
        int port;
    };
    const std::map<std::string, Told> told = {{"https", {true, "Secure", 443}}, {"insecure", {true, "Secure", 443}},
                                              {"http", {false, "NonSecure", 80}}, {"unset", {false, "Unset", 80}},
                                              {"secure", {true, "Secure", 443}}};
    Json all = call(*client, 2, "Network.getAllCookies", Json::object())["result"]["cookies"];
    ASSERT_EQ(all.size(), told.size());
    for (const auto& c : all) {
        // Looking up by name keeps the check free of the answer's order; a name that is not in the
        // table throws and so fails the test.
        const Told& t = told.at(c["name"]);
        EXPECT_EQ(c["secure"], t.secure) << c.dump();
        EXPECT_EQ(c["sourceScheme"], t.scheme) << c.dump();
        EXPECT_EQ(c["sourcePort"], t.port) << c.dump();
    }

    // Set again by a page, with another value, the cookie is the page's: its scheme is unknown.
    for (auto& c : web->cookieStore)
        if (c.name == "unset") c.value = "from the page";
    // Filled after the value was changed, so the read for this address sees the page's cookie.
    web->cookiesFor["http://foo.com/"] = web->cookieStore;
    Json read = call(*client, 3, "Network.getCookies", {{"urls", {"http://foo.com/"}}})["result"]["cookies"];
    auto page = std::find_if(read.begin(), read.end(), [](const Json& c) { return c["name"] == "unset"; });
    ASSERT_NE(page, read.end());
    // The secure flag is all there is left to go by, so the scheme turns from Unset to NonSecure
    // and the port from 80 to -1, meaning unknown.
    EXPECT_EQ((*page)["sourceScheme"], "NonSecure");
    EXPECT_EQ((*page)["sourcePort"], -1);

    // The store has no partitions: a partitioned cookie is refused, and none is found to delete.
    Json partitioned = {{"name", "p"}, {"value", "1"}, {"url", "https://foo.com/"},
                        {"partitionKey", {{"topLevelSite", "https://foo.com"}, {"hasCrossSiteAncestor", false}}}};
    EXPECT_EQ(call(*client, 4, "Network.setCookie", partitioned)["error"]["message"],
              "Partitioned cookies are not supported: this engine keeps no cookie partitions");
    Json bogus = {{"name", "b"}, {"value", "1"}, {"domain", "foo.com"}, {"sourceScheme", "Bogus"}};
    EXPECT_EQ(call(*client, 5, "Network.setCookies", {{"cookies", {bogus}}})["error"]["message"], "Invalid cookie source scheme");
    // A cookie named https does exist, but without a partition, so the partition key makes this
    // match nothing. The command still succeeds, and the count below stays at five, which also
    // shows that the two refused cookies were not stored.
    EXPECT_EQ(call(*client, 6, "Network.deleteCookies", {{"name", "https"}, {"partitionKey", partitioned["partitionKey"]}})["result"],
              Json::object());
    EXPECT_EQ(web->cookieStore.size(), told.size());
}
