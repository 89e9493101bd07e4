/*
 * Follows a thumbnail from document text to pixels: the scan that finds the root thumb member, the
 * Base64 decoding, and the PNG decoding with its scaling and turning. The table from scanCases
 * serves two tests, one checking the decoded text and one holding every available classifier to
 * scanPlain, whose answer is the reference. Random documents widen that comparison to arrangements
 * nobody wrote down. The image tests rely on makePng's red left and blue right halves to tell from
 * a few pixels how the picture was scaled or turned.
 */
#include "quicklook/thumb/QuorvaneThumb.h"

#include <gtest/gtest.h>

#include <random>

#include "quicklook/QuickLookFixtures.h"

using namespace quicklook_fixtures;

namespace {

// "QUJD" is Base64 for "ABC", "WFla" for "XYZ": small stand-ins for a PNG
// wherever only the scan and the decode are under test.
constexpr std::string_view abc = "\"data:image/png;base64,QUJD\"";

// Builds valid members that are awkward to scan. Each name contains escaped quotes and then an
// opening brace and bracket that are never closed, so counting brackets inside strings would spoil
// the depth for all that follows.
std::string megabytesOfMembers() {
    std::string members = "\"scene\":{\"objects\":[";
    for (int i = 0; i < 40000; ++i) {
        if (i)
            members += ",";
        members += "{\"id\":" + std::to_string(i) +
                   ",\"name\":\"part \\\"" + std::to_string(i) + "\\\" {[\",\"v\":[0.5,-1.25,3e2,[1,2]]}";
    }
    // The blob ends in two backslashes and a quote. The backslashes pair up, so the quote does
    // close the string.
    members += "]},\"blob\":\"" + std::string(1 << 20, 'x') + "\\\\\"";
    return members;
}

struct ScanCase {
    const char* name;
    std::string document;
    std::optional<std::string> decoded;
};

// Each case pairs a document with the text its thumb decodes to, or nullopt when none may be
// found. Decoys carry WFla, so taking the wrong member shows up as XYZ instead of ABC.
std::vector<ScanCase> scanCases() {
    const std::string thumb = std::string("\"thumb\":") + std::string(abc);
    // The member counts only at depth 1, and depth may go negative. In "depth back up to one" the
    // ] gives -1 and two { bring it to 1, so the member is found; in "depth below zero" }}{ ends
    // at -1 and it is not. Three backslashes before a quote are one escaped backslash and an
    // escaped quote, so the string goes on. Outside strings a backslash has no effect. Four
    // escaped slashes decode as ////, which is 24 one bits or three 0xff bytes.
    return {
        {"after megabytes of other members", "{" + megabytesOfMembers() + "," + thumb + "}", "ABC"},
        {"first member", "{" + thumb + ",\"a\":1}", "ABC"},
        {"depth 2 only", "{\"a\":{" + thumb + "}}", std::nullopt},
        {"depth 3 in an array only", "{\"a\":[{" + thumb + "}]}", std::nullopt},
        {"root array", "[{" + thumb + "}]", std::nullopt},
        {"depth 2 before a root one", "{\"a\":{\"thumb\":\"data:image/png;base64,WFla\"}," + thumb + "}", "ABC"},
        {"key text in a string value",
         "{\"note\":\"\\\"thumb\\\": \\\"data:image/png;base64,WFla\\\"\"," + thumb + "}", "ABC"},
        {"key text in a string value alone",
         "{\"note\":\"x \\\"thumb\\\":\\\"data:image/png;base64,WFla\\\"\"}", std::nullopt},
        {"braces inside strings keep depth", "{\"s\":\"{{[[\",\"t\":\"}]\"," + thumb + "}", "ABC"},
        {"closers inside strings keep depth", "{\"o\":{\"s\":\"}}}\"," + thumb + "}}", std::nullopt},
        {"space after the colon", "{\"thumb\": \t\r\n " + std::string(abc) + "}", "ABC"},
        {"space before the colon", "{\"thumb\" :" + std::string(abc) + "}", std::nullopt},
        {"jpeg then png",
         "{\"thumb\":\"data:image/jpeg;base64,/9j/4AAQ\",\"x\":[1]," + thumb + "}", "ABC"},
        {"jpeg only", "{\"thumb\":\"data:image/jpeg;base64,QUJD\"}", std::nullopt},
        {"no closing quote", "{\"thumb\":\"data:image/png;base64,QUJD", std::nullopt},
        {"unclosed string before the member", "{\"a\":\"never closed," + thumb + "}", std::nullopt},
        {"even backslashes close a string", "{\"a\":\"x\\\\\\\\\"," + thumb + "}", "ABC"},
        {"odd backslashes do not",
         "{\"a\":\"x\\\\\\\",\\\"thumb\\\":\\\"data:image/png;base64,WFla\\\"\"," + thumb + "}", "ABC"},
        {"backslashed quote outside strings opens one", "{\\\"thumb\":\"data:image/png;base64,QUJD\"}", "ABC"},
        {"depth below zero", "}}{" + thumb + "}", std::nullopt},
        {"depth back up to one", "]{{" + thumb + "}", "ABC"},
        {"escaped slashes", "{\"thumb\":\"data:image/png;base64,\\/\\/\\/\\/\"}", "\xff\xff\xff"},
        {"raw line breaks in the text", "{\"thumb\":\"data:image/png;base64,QU\nJ\r\nD\"}", "ABC"},
        {"bad padding", "{\"thumb\":\"data:image/png;base64,QU=D\"}", std::nullopt},
        {"short final group", "{\"thumb\":\"data:image/png;base64,QUJ\"}", std::nullopt},
        {"empty document", "", std::nullopt},
    };
}

// A missing member and undecodable Base64 both come back as nullopt, so a case does not tell which
// stage refused.
std::optional<std::string> decodedFrom(const std::string& document) {
    auto bytes = QuorvaneThumb::pngFromDocument(view(document));
    if (!bytes)
        return std::nullopt;
    return asText(*bytes);
}

}  // namespace

TEST(QuorvaneThumbScan, FindsOnlyTheRootPngMember) {
    for (const auto& c : scanCases())
        EXPECT_EQ(decodedFrom(c.document), c.decoded) << c.name;
}

TEST(QuorvaneThumbScan, EveryClassifierAgreesWithThePlainWalkOnTheCases) {
    for (const auto& c : scanCases()) {
        // The scan results are compared, not decoded text, so a classifier must stop at the same
        // offset as the plain walk or find nothing where it finds nothing.
        const auto plain = QuorvaneThumb::scanPlain(view(c.document));
        for (auto kind : QuorvaneThumb::availableScanKinds())
            EXPECT_EQ(QuorvaneThumb::scanWith(kind, view(c.document)), plain)
                << c.name << " with " << QuorvaneThumb::scanKindName(kind);
    }
}

TEST(QuorvaneThumbScan, ReturnsTheFirstBase64Byte) {
    // The first key has a space before its colon and is passed over; the second has a line break
    // after it, which is allowed.
    const std::string document = "{\"a\":[1,{\"b\":2}],\"thumb\" :1,\"thumb\":\n\"data:image/png;base64,QUJD\"}";
    EXPECT_EQ(QuorvaneThumb::scan(view(document)), document.find("QUJD"));
}

// Documents built from the bytes the scan reacts to, each placed where it can
// straddle a 64-byte block, so every classifier is held to the plain walk.
TEST(QuorvaneThumbScan, EveryClassifierAgreesWithThePlainWalkOnRandomDocuments) {
    // The run of 61 letters shifts what follows against the block boundaries. Starting at a
    // block's first byte it leaves 3 bytes, so the 8-byte key after it is split over two blocks.
    // The near misses, such as the key with a space before its colon, test that partial matches
    // are dropped.
    const std::vector<std::string> pieces = {
        "{", "}", "[", "]", "\"", "\\", "\\\\", "\"thumb\":", "\"data:image/png;base64,", " ", "\n",
        "t", "a", ":", ",", "QUJD", "\"thumb\" :", std::string(61, 'x'), "\\\"", "{\"thumb\":",
    };
    // The fixed seed repeats the same documents on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(20240607);
    const auto kinds = QuorvaneThumb::availableScanKinds();
    int found = 0;
    for (int round = 0; round < 30000; ++round) {
        std::string document;
        const int count = std::uniform_int_distribution<int>(0, 120)(random);
        for (int i = 0; i < count; ++i)
            document += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        const auto plain = QuorvaneThumb::scanPlain(view(document));
        found += plain.has_value();
        // Stops at the first disagreement, because the message prints the whole document.
        for (auto kind : kinds)
            ASSERT_EQ(QuorvaneThumb::scanWith(kind, view(document)), plain)
                << QuorvaneThumb::scanKindName(kind) << " on " << document;
    }
    // The generator must reach both answers for the comparison to mean anything.
    EXPECT_GT(found, 100);
    EXPECT_LT(found, 29900);
}

TEST(QuorvaneThumbScan, TheMachineUsesItsWidestClassifier) {
    const auto kinds = QuorvaneThumb::availableScanKinds();
    ASSERT_FALSE(kinds.empty());
    // This relies on availableScanKinds listing the widest classifier last; a new kind must keep
    // that order.
    EXPECT_EQ(QuorvaneThumb::scanKind(), kinds.back());
}

TEST(QuorvaneThumbBase64, EscapedSlashesDecodeToTheSameBytes) {
    Bytes original;
    // A slash stands for six one bits. Placing 0xFF at every seventh byte moves it through all
    // three positions of a Base64 group, and at the first or last position it yields a slash.
    for (int i = 0; i < 3000; ++i)
        original.push_back(static_cast<std::uint8_t>(i % 7 == 0 ? 0xFF : i * 37));
    const std::string plain = base64(original);
    std::string escaped;
    // JSON allows a slash to be written with a backslash before it, so both spellings must decode
    // alike.
    for (char c : plain) {
        if (c == '/')
            escaped += '\\';
        escaped += c;
    }
    ASSERT_NE(plain.find('/'), std::string::npos);
    EXPECT_EQ(QuorvaneThumb::decodeBase64Skipping(view(plain)), original);
    EXPECT_EQ(QuorvaneThumb::decodeBase64Skipping(view(escaped)), original);
}

TEST(QuorvaneThumbBase64, Padding) {
    // Once blanks are skipped, the text must consist of groups of four, with one or two = only at
    // the very end. QQ==QUJD fails because data follows the padding, and QUJDQ because a lone last
    // character carries 6 bits, less than a byte.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"QQ==", "A"}, {"QUI=", "AB"}, {"QUJD", "ABC"}, {"", ""},   {" Q Q = = ", "A"},
        {"QQ=", std::nullopt}, {"Q===", std::nullopt}, {"QQ==QUJD", std::nullopt}, {"=QUJ", std::nullopt},
        {"QUJDQ", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        auto decoded = QuorvaneThumb::decodeBase64Skipping(view(text));
        EXPECT_EQ(decoded ? std::optional<std::string>(asText(*decoded)) : std::nullopt, expected) << text;
    }
}

TEST(QuorvaneThumbPng, TheBase64TextMayBeAsLongAsTheLimitAndNoLonger) {
    // Skipped filler makes the text long without making it undecodable.
    std::string text = "QUJD" + std::string(QuorvaneThumb::maxBase64Length - 4, ' ');
    const std::string atLimit = "{\"thumb\":\"data:image/png;base64," + text + "\"}";
    EXPECT_EQ(decodedFrom(atLimit), "ABC");
    // One more blank would decode to the same bytes, so only the length can be the reason for
    // refusing it.
    const std::string overLimit = "{\"thumb\":\"data:image/png;base64," + text + " \"}";
    EXPECT_EQ(decodedFrom(overLimit), std::nullopt);
}

TEST(QuorvaneThumbPng, ReadsTheDocumentFile) {
    TempDir dir;
    const Bytes png = makePng(4, 2);
    const auto file = dir.write("scene.quorvane", documentWith(png, megabytesOfMembers()));
    EXPECT_EQ(QuorvaneThumb::png(file), png);
    // An empty file, a missing one and a directory all give nullopt.
    EXPECT_EQ(QuorvaneThumb::png(dir.write("empty.quorvane", "")), std::nullopt);
    EXPECT_EQ(QuorvaneThumb::png(dir / "missing.quorvane"), std::nullopt);
    EXPECT_EQ(QuorvaneThumb::png(dir.path()), std::nullopt);
}

struct ImageCase {
    int width;
    int height;
    int maxPixel;
    int expectedWidth;  // 0: absent
    int expectedHeight;
};

TEST(QuorvaneThumbImage, ScalesDownNeverUpAndRefusesOversizedImages) {
    // The longer side is fitted to maxPixel: 50 x 100 at 10 becomes 5 x 10. A side never drops to
    // zero, so 8192 x 1 at 4096 keeps a height of 1 where the scale gives one half. A source side
    // of 8193 is refused even though the result would be small, and so is a maxPixel of 0.
    const std::vector<ImageCase> cases = {
        {100, 50, 2048, 100, 50}, {4000, 3000, 2048, 2048, 1536}, {100, 50, 64, 64, 32},
        {50, 100, 10, 5, 10},     {8192, 1, 4096, 4096, 1},       {8193, 1, 2048, 0, 0},
        {1, 8193, 2048, 0, 0},    {3, 3, 1, 1, 1},                {100, 50, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const Bytes png = makePng(c.width, c.height);
        auto bitmap = QuorvaneThumb::image(png, c.maxPixel);
        const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                                  std::to_string(c.maxPixel);
        if (c.expectedWidth == 0) {
            EXPECT_EQ(bitmap, nullptr) << label;
            continue;
        }
        ASSERT_NE(bitmap, nullptr) << label;
        EXPECT_EQ(gdk_pixbuf_get_width(bitmap.get()), c.expectedWidth) << label;
        EXPECT_EQ(gdk_pixbuf_get_height(bitmap.get()), c.expectedHeight) << label;
    }
}

TEST(QuorvaneThumbImage, KeepsThePicture) {
    auto bitmap = QuorvaneThumb::image(makePng(400, 200), 100);
    ASSERT_NE(bitmap, nullptr);
    // At 100 x 50 the colours meet near x = 50. Both samples lie far from there, where scaling
    // blends nothing and the exact colour can be expected.
    EXPECT_EQ(pixelAt(bitmap.get(), 5, 25), 0xff0000ffu);
    EXPECT_EQ(pixelAt(bitmap.get(), 95, 25), 0x0000ffffu);
}

TEST(QuorvaneThumbImage, AppliesTheEmbeddedOrientation) {
    // The source is 100 x 50, red on the left and blue on the right.
    struct Case {
        int orientation;
        bool bigEndian;
        int maxPixel;
        int width, height;
        int redX, redY, blueX, blueY;
    };
    // Orientation 6 is a quarter turn clockwise: the left edge becomes the top, so red is found at
    // (25, 10) and blue at (25, 90) of a 50 x 100 picture. Orientation 8 turns the other way, 3
    // turns by half and 2 mirrors left to right. With a limit of 20 the turned picture is 10 x 20,
    // so the limit holds for the longer side after turning too. The value 9 is outside 1 to 8 and
    // changes nothing.
    const std::vector<Case> cases = {
        {1, false, 2048, 100, 50, 10, 25, 90, 25},  {3, false, 2048, 100, 50, 90, 25, 10, 25},
        {6, false, 2048, 50, 100, 25, 10, 25, 90},  {8, false, 2048, 50, 100, 25, 90, 25, 10},
        {6, true, 2048, 50, 100, 25, 10, 25, 90},   {2, true, 2048, 100, 50, 90, 25, 10, 25},
        {6, false, 20, 10, 20, 5, 2, 5, 18},        {9, false, 2048, 100, 50, 10, 25, 90, 25},
    };
    const Bytes png = makePng(100, 50);
    for (const auto& c : cases) {
        const std::string label = "orientation " + std::to_string(c.orientation) + (c.bigEndian ? " MM" : " II");
        auto bitmap = QuorvaneThumb::image(withOrientation(png, c.orientation, c.bigEndian), c.maxPixel);
        ASSERT_NE(bitmap, nullptr) << label;
        EXPECT_EQ(gdk_pixbuf_get_width(bitmap.get()), c.width) << label;
        EXPECT_EQ(gdk_pixbuf_get_height(bitmap.get()), c.height) << label;
        EXPECT_EQ(pixelAt(bitmap.get(), c.redX, c.redY), 0xff0000ffu) << label;
        EXPECT_EQ(pixelAt(bitmap.get(), c.blueX, c.blueY), 0x0000ffffu) << label;
    }
}

TEST(QuorvaneThumbImage, DecodesPngOnly) {
    // A GIF the platform's other loaders would read, and broken PNGs.
    const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                          "!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                          43);
    EXPECT_EQ(QuorvaneThumb::image(asBytes(gif), 64), nullptr);
    Bytes png = makePng(20, 10);
    // The whole PNG decodes, so the null for its first half below is due to the cut.
    EXPECT_NE(QuorvaneThumb::image(png, 64), nullptr);
    Bytes truncated(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
    EXPECT_EQ(QuorvaneThumb::image(truncated, 64), nullptr);
    EXPECT_EQ(QuorvaneThumb::image(Bytes{}, 64), nullptr);
}
