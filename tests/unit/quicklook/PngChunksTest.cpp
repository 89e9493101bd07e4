/*
 * Builds PNGs byte by byte and checks how they are split, measured, slimmed and compared before
 * decoding. pngChunks accepts or refuses the chunk structure and sorts out what the decoder gets;
 * expectedImageBytes and imageDataComplete then tell whether the compressed data really holds
 * every row. Damaged inputs carry correct CRCs where the fault under test lies deeper, so that the
 * structural check does not hide it.
 */
#include "quicklook/thumb/PngChunks.h"

#include <gtest/gtest.h>

#include "quicklook/QuickLookFixtures.h"

using namespace quicklook_fixtures;

namespace {

// A part of exactly 8 bytes can only be the signature, because a whole chunk takes at least 12:
// length, type and CRC of 4 bytes each. In a chunk the type is at bytes 4 to 7, after the length.
std::vector<std::string> typesOf(const QuorvaneThumb::PngChunks& chunks) {
    std::vector<std::string> types;
    for (auto part : chunks.decoderInput)
        types.push_back(part.size() == 8 ? "signature" : std::string(part.begin() + 4, part.begin() + 8));
    return types;
}

// The explicit lengths keep the null bytes inside the literals, where a plain std::string would
// stop at the first. The repeated 'x' compresses to very little, so a small chunk stands for a
// large inflated text.
Bytes textChunk(std::string_view type, std::size_t inflated) {
    Bytes data = asBytes(type == "zTXt" ? std::string("Comment\0\0", 9) : std::string("Comment\0\1\0\0\0", 13));
    const Bytes text = zlibOf(Bytes(inflated, 'x'));
    data.insert(data.end(), text.begin(), text.end());
    return chunk(type, data);
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(PngChunks, HandsTheDecoderOnlyWhatAPictureNeeds) {
    const Bytes png = makePng(6, 4);
    // A little-endian TIFF header whose first directory, at offset 8, has no entries: enough to
    // see that eXIf data is handed over unchanged.
    const Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0};
    const Bytes busy = afterHeader(png, concat({textChunk("zTXt", 1 << 20), textChunk("iTXt", 1 << 20),
                                                chunk("tEXt", asBytes("Title\0scene")), chunk("eXIf", tiff),
                                                chunk("iCCP", asBytes("p\0\0junk")), chunk("prIv", Bytes(9, 1)),
                                                chunk("PLTE", Bytes(6, 0)), chunk("tRNS", Bytes(2, 0))}));
    const auto chunks = QuorvaneThumb::pngChunks(busy);
    ASSERT_TRUE(chunks);
    EXPECT_EQ(typesOf(*chunks), (std::vector<std::string>{"signature", "IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
    // The eXIf data is kept apart in exif and does not appear among the decoder's parts.
    EXPECT_EQ(Bytes(chunks->exif.begin(), chunks->exif.end()), tiff);
    EXPECT_EQ(chunks->header.width, 6u);
    EXPECT_EQ(chunks->header.height, 4u);
    EXPECT_EQ(chunks->imageData.size(), 1u);
    // Nothing after IEND is read.
    Bytes trailing = png;
    // Read as a chunk, these bytes would declare a length of 0xffffffff and be refused.
    trailing.insert(trailing.end(), {0xff, 0xff, 0xff, 0xff, 'z', 'T', 'X', 't'});
    ASSERT_TRUE(QuorvaneThumb::pngChunks(trailing));
}

TEST(PngChunks, RefusesAnythingButAWholePng) {
    const Bytes png = makePng(6, 4);
    const Bytes ihdr(png.begin() + 8, png.begin() + 33);
    const Bytes signature(png.begin(), png.begin() + 8);
    Bytes badHeader = png;
    // Index 24: 8 bytes of signature, 8 of length and type, then 8 of width and height come before
    // the bit depth.
    badHeader[8 + 8 + 8] = 3;  // bit depth 3
    Bytes longChunk = png;
    // IHDR ends at byte 33 (8 + 4 + 4 + 13 + 4), so the next chunk's length starts there; PNG
    // limits a length to 2^31 - 1.
    longChunk[33] = 0x80;  // the IDAT length's top bit
    // An IEND chunk is 12 bytes with no data, so dropping 12 removes it whole and dropping 4
    // removes just its CRC. Bytes 16 to 28 are the 13 data bytes of IHDR.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"cut in the middle", Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2))},
        {"no IEND", Bytes(png.begin(), png.end() - 12)},
        {"IEND without its CRC", Bytes(png.begin(), png.end() - 4)},
        {"no signature", Bytes(png.begin() + 8, png.end())},
        // First comes a chunk of a header's size holding the header's bytes: only its type is wrong.
        {"IHDR not first", concat({signature, chunk("tEXt", Bytes(png.begin() + 16, png.begin() + 29)),
                                   Bytes(png.begin() + 8, png.end())})},
        {"an unknown critical chunk", afterHeader(png, chunk("QUUX", Bytes(4, 0)))},
        {"a bad header", badHeader},
        {"a chunk longer than PNG allows", longChunk},
        {"a zero-sized image", concat({signature, chunk("IHDR", Bytes{0, 0, 0, 0, 0, 0, 0, 1, 8, 6, 0, 0, 0}),
                                       Bytes(png.begin() + 33, png.end())})},
        {"only a signature", signature},
        {"empty", Bytes{}},
    };
    for (const auto& [name, bytes] : cases) {
        // The bytes end right at an unreadable page, so a parser that reads past a cut input
        // faults here instead of passing.
        const EdgeBytes edge(bytes);
        EXPECT_FALSE(QuorvaneThumb::pngChunks(edge.span())) << name;
    }
}

TEST(PngChunks, ExpectsEveryRowOfEveryPass) {
    using QuorvaneThumb::PngHeader;
    struct Case {
        PngHeader header;
        std::uint64_t bytes;
    };
    // Each row costs one filter byte plus its pixels rounded up to whole bytes: 9 pixels of 1 bit
    // take 2 bytes, so two rows give 6. Interlaced images add up their passes and skip empty ones;
    // the 8 x 8 grey case comes to 79.
    const std::vector<Case> cases = {
        {{100, 50, 8, 6, false}, 50 * (1 + 400)},
        {{100, 50, 16, 2, false}, 50 * (1 + 600)},
        {{9, 2, 1, 0, false}, 2 * (1 + 2)},
        {{3, 1, 4, 3, false}, 1 * (1 + 2)},
        {{1, 1, 8, 0, true}, 2},  // only the first pass has a pixel
        // 8 x 8 grey: passes of 1x1, 1x1, 2x1, 2x2, 4x2, 4x4 and 8x4 pixels.
        {{8, 8, 8, 0, true}, (1 + 1) + (1 + 1) + (1 + 2) + 2 * (1 + 2) + 2 * (1 + 4) + 4 * (1 + 4) + 4 * (1 + 8)},
        {{8192, 8192, 16, 6, false}, 8192ull * (1 + 8192 * 8)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuorvaneThumb::expectedImageBytes(c.header), c.bytes)
            << c.header.width << "x" << c.header.height << (c.header.interlaced ? " interlaced" : "");
}

TEST(PngChunks, ImageDataMustCoverEveryRow) {
    const Bytes png = makePng(64, 64);
    const auto whole = QuorvaneThumb::pngChunks(png);
    ASSERT_TRUE(whole);
    EXPECT_TRUE(QuorvaneThumb::imageDataComplete(*whole));

    // The cut image still has whole chunks and right CRCs, so pngChunks accepts it and only
    // inflating the data shows the loss.
    const auto cut = QuorvaneThumb::pngChunks(withImageDataCut(png, whole->imageData[0].size() / 2));
    ASSERT_TRUE(cut);
    EXPECT_FALSE(QuorvaneThumb::imageDataComplete(*cut));

    // A stream that ends properly but holds too few rows.
    const Bytes shortRows = zlibOf(Bytes(63 * (1 + 64 * 4), 0));
    Bytes fewRows(png.begin(), png.begin() + 33);
    for (const auto& part : {chunk("IDAT", shortRows), chunk("IEND", {})})
        fewRows.insert(fewRows.end(), part.begin(), part.end());
    const auto few = QuorvaneThumb::pngChunks(fewRows);
    ASSERT_TRUE(few);
    EXPECT_FALSE(QuorvaneThumb::imageDataComplete(*few));
    EXPECT_EQ(QuorvaneThumb::image(fewRows, 64), nullptr);

    // Not zlib at all.
    Bytes garbage(png.begin(), png.begin() + 33);
    for (const auto& part : {chunk("IDAT", Bytes(500, 0xAB)), chunk("IEND", {})})
        garbage.insert(garbage.end(), part.begin(), part.end());
    // Dereferenced unchecked: the chunks are well formed, so the split has to succeed even though
    // the data is not zlib.
    EXPECT_FALSE(QuorvaneThumb::imageDataComplete(*QuorvaneThumb::pngChunks(garbage)));
}

TEST(PngChunks, ACutPictureIsUndecodable) {
    const Bytes png = makePng(64, 64);
    const auto whole = QuorvaneThumb::pngChunks(png);
    ASSERT_TRUE(whole);
    // Dropping the last 5 bytes takes the 4-byte zlib checksum and one byte of compressed data,
    // the smallest loss tried.
    for (std::size_t keep : {std::size_t{0}, std::size_t{10}, whole->imageData[0].size() / 2, whole->imageData[0].size() - 5})
        EXPECT_EQ(QuorvaneThumb::image(withImageDataCut(png, keep), 64), nullptr) << "keeping " << keep;
    // The control: the same helper with nothing cut still decodes, so the failures above come from
    // the missing data and not from rebuilding the file.
    EXPECT_NE(QuorvaneThumb::image(withImageDataCut(png, whole->imageData[0].size()), 64), nullptr);
}

TEST(PngChunks, KeepsOnlyWhatIsDecodedInMemory) {
    const Bytes png = makePng(100, 50);
    const Bytes plain = withOrientation(png, 6);
    const Bytes busy = afterHeader(plain, concat({textChunk("zTXt", 1 << 16), chunk("tEXt", asBytes("Title\0x")),
                                                  chunk("prIv", Bytes(5000, 1))}));
    const auto original = QuorvaneThumb::pngChunks(busy);
    ASSERT_TRUE(original);
    Bytes kept = busy;
    QuorvaneThumb::keepOnlyDecodedChunks(kept);
    const auto left = QuorvaneThumb::pngChunks(kept);
    ASSERT_TRUE(left);
    EXPECT_EQ(typesOf(*left), typesOf(*original));
    EXPECT_EQ(Bytes(left->exif.begin(), left->exif.end()), Bytes(original->exif.begin(), original->exif.end()));
    // The decoder's parts are already whole, but exif is bare data, so its chunk adds 12 bytes for
    // length, type and CRC.
    std::size_t wanted = original->exif.size() + 12;
    for (auto part : original->decoderInput)
        wanted += part.size();
    EXPECT_EQ(kept.size(), wanted);
    EXPECT_LT(kept.size(), busy.size() - 5000);
    // Orientation 6 is a quarter turn, so 100 x 50 comes out 50 wide; losing the eXIf chunk would
    // leave it at 100.
    auto bitmap = QuorvaneThumb::image(kept, 2048);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(bitmap.get()), 50);  // still turned

    // Dropping the 12 bytes of IEND makes the PNG incomplete, and such input must be left byte for
    // byte as it was.
    Bytes cut(busy.begin(), busy.end() - 12);
    const Bytes before = cut;
    QuorvaneThumb::keepOnlyDecodedChunks(cut);
    EXPECT_EQ(cut, before);
}

TEST(PngChunks, TheSamePictureWhateverElseThePngHolds) {
    const Bytes png = makePng(40, 20);
    const Bytes text = chunk("tEXt", asBytes(std::string("Comment\0") + std::string(5000, 'x')));
    struct Case {
        const char* name;
        Bytes other;
        bool same;
    };
    // The turned case has the same image data and differs just by its eXIf chunk, so orientation
    // counts as part of the picture. Input that cannot be split into a whole PNG never counts as
    // the same.
    const std::vector<Case> cases = {
        {"itself", png, true},
        {"with a text chunk", afterHeader(png, text), true},
        {"another picture", makePng(40, 21), false},
        {"turned", withOrientation(png, 6), false},
        {"cut short", Bytes(png.begin(), png.end() - 12), false},
        {"not a PNG", asBytes("not a picture"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuorvaneThumb::sameDecodedChunks(png, c.other), c.same) << c.name;
}
