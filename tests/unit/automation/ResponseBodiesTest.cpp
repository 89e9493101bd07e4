// The bodies Network.getResponseBody gives: the budget that bounds what is kept, the errors in
// the protocol's words, what a new document keeps, and text or Base64 by type and charset.
#include <gtest/gtest.h>

#include "automation/ResponseBodies.h"

namespace quorvane::testing {

namespace {

class KeptBody : public ResponseBody {
public:
    explicit KeptBody(std::string bytes) : bytes_(std::move(bytes)) {}
    void read(std::function<void(std::optional<std::string>)> done) override { done(bytes_); }

private:
    std::string bytes_;
};

ResponseBodies::Entry entry(size_t size, const std::string& loader = "L1") {
    ResponseBodies::Entry e;
    e.body = std::make_shared<KeptBody>(std::string(size, 'x'));
    e.loaderId = loader;
    e.mimeType = "text/plain";
    e.type = "Other";
    e.size = size;
    return e;
}

bool given(const ResponseBodies& bodies, const std::string& id) {
    std::string error;
    return bodies.find(id, error) != nullptr;
}

std::string errorOf(const ResponseBodies& bodies, const std::string& id) {
    std::string error;
    EXPECT_EQ(bodies.find(id, error), nullptr);
    return error;
}

}  // namespace

TEST(ResponseBodies, TheBudgetDropsTheOldestAndKeepsNoBodyTooLargeToGive) {
    ResponseBodies bodies(ResponseBodies::Limits{3, 100, 60});
    for (const char* id : {"a", "b", "c", "d"}) bodies.keep(id, entry(10));
    EXPECT_FALSE(given(bodies, "a")) << "at most three entries";
    EXPECT_TRUE(given(bodies, "b") && given(bodies, "d"));
    // Bytes: 10 + 10 + 50 fit in 100; another 50 does not, so the oldest go until it fits.
    bodies.keep("e", entry(50));
    EXPECT_TRUE(given(bodies, "c") && given(bodies, "e"));
    bodies.keep("f", entry(50));
    EXPECT_EQ(errorOf(bodies, "c"), ResponseBodies::kNoResource);
    EXPECT_TRUE(given(bodies, "e") && given(bodies, "f"));
    // Over the one-body limit: known, with no data, and counting nothing against the budget.
    bodies.keep("g", entry(61));
    EXPECT_EQ(errorOf(bodies, "g"), ResponseBodies::kNoData);
    EXPECT_TRUE(given(bodies, "e") && given(bodies, "f"));
    // The same id again is the newest: the oldest left is "f", which goes next.
    bodies.keep("e", entry(5));
    bodies.keep("h", entry(40));
    EXPECT_TRUE(given(bodies, "e") && given(bodies, "h"));
    EXPECT_FALSE(given(bodies, "f"));
}

TEST(ResponseBodies, ErrorsAreTheProtocolsAndANewDocumentKeepsOnlyItsOwnLoads) {
    ResponseBodies bodies;
    EXPECT_EQ(errorOf(bodies, "nothing"), ResponseBodies::kNoResource);
    ResponseBodies::Entry empty = entry(0);
    empty.body.reset();
    bodies.keep("refused", empty);
    EXPECT_EQ(errorOf(bodies, "refused"), "No data found for resource with given identifier");
    bodies.keep("old", entry(4, "L1"));
    bodies.keep("new", entry(4, "L2"));
    bodies.newDocument("L2");
    EXPECT_EQ(errorOf(bodies, "old"), "No resource with given identifier found");
    EXPECT_TRUE(given(bodies, "new"));
    bodies.clear();
    EXPECT_EQ(bodies.size(), 0u);
}

TEST(ResponseBodies, TextualTypesInTheirCharsetAreTextTheRestBase64) {
    struct Case {
        std::string mime, charset, type, bytes;
        std::string body;
        bool base64;
    };
    const std::vector<Case> cases = {
        {"text/html", "", "Document", "<p>h\xc3\xa9</p>", "<p>h\xc3\xa9</p>", false},
        {"application/json", "utf-8", "Fetch", "{\"a\":1}", "{\"a\":1}", false},
        {"application/ld+json", "", "Fetch", "{}", "{}", false},
        {"text/plain", "iso-8859-1", "Other", "caf\xe9", "caf\xc3\xa9", false},
        // Text that does not read as its charset, binary types and every image are Base64.
        {"text/plain", "", "Other", "\xff\xfe", "//4=", true},
        {"application/octet-stream", "", "Other", std::string("\0\1", 2), "AAE=", true},
        {"image/svg+xml", "", "Image", "<svg/>", "PHN2Zy8+", true},
        {"text/css", "", "Image", "a{}", "YXt9", true},
    };
    for (const auto& c : cases) {
        ResponseBodies::Entry e;
        e.mimeType = c.mime;
        e.charset = c.charset;
        e.type = c.type;
        Json got = ResponseBodies::bodyJson(c.bytes, e);
        EXPECT_EQ(got["body"], c.body) << c.mime << " " << c.type;
        EXPECT_EQ(got["base64Encoded"], c.base64) << c.mime << " " << c.type;
    }
}

}  // namespace quorvane::testing
