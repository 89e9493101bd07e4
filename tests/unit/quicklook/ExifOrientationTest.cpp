/*
 * Checks that an orientation is read from TIFF bytes in either byte order, and that malformed
 * bytes give 0 instead of a read past their end. Tiff assembles each block field by field, and a
 * table pairs the block with the value tiffOrientation has to return. EdgeBytes then sets the
 * block against an unreadable page for the call. The last test puts a malformed block into a real
 * PNG and runs the whole image path on it.
 */
#include "quicklook/thumb/ExifOrientation.h"

#include <gtest/gtest.h>

#include "quicklook/QuickLookFixtures.h"

using namespace quicklook_fixtures;

namespace {

// TIFF data as an eXIf chunk holds it, written in either byte order.
class Tiff {
public:
    explicit Tiff(bool little) : little_(little) {
        // The 42 is a two-byte number in the order the mark announces. Callers append the
        // four-byte IFD offset next, usually 8, because mark, number and offset together fill
        // bytes 0 to 7.
        bytes_ = little ? Bytes{'I', 'I', 42, 0} : Bytes{'M', 'M', 0, 42};
    }
    Tiff& u16(std::uint32_t v) { return put(v, 2); }
    Tiff& u32(std::uint32_t v) { return put(v, 4); }
    // One IFD entry: tag, type, count and a value in its first two bytes.
    Tiff& entry(std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
        // An entry takes 12 bytes. The value field is four bytes wide and a short sits in its
        // first two in both byte orders, so the zero padding always comes last.
        return u16(tag).u16(type).u32(count).u16(value).u16(0);
    }
    Bytes bytes() const { return bytes_; }

private:
    // Writes the low n bytes of v. For 0x0112 and n = 2, little-endian shifts by 0 then 8 and
    // gives 12 01, while big-endian shifts by 8 then 0 and gives 01 12.
    Tiff& put(std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * (little_ ? i : n - 1 - i))));
        return *this;
    }
    bool little_;
    Bytes bytes_;
};

struct ExifCase {
    const char* name;
    Bytes tiff;
    int orientation;
};

}  // namespace

// Every case ends where readable memory does, so a read past the data faults.
TEST(ExifOrientation, ReadsTheTagAndNeverPastTheData) {
    constexpr std::uint32_t orientation = 0x0112, shortType = 3, longType = 4;
    // Many cases leave out the four-byte offset of a next IFD, so the data stops right at the last
    // entry. A good tag there still counts, as "after another entry" shows with 8.
    const std::vector<ExifCase> cases = {
        {"little-endian", Tiff(true).u32(8).u16(1).entry(orientation, shortType, 1, 6).u32(0).bytes(), 6},
        {"big-endian", Tiff(false).u32(8).u16(1).entry(orientation, shortType, 1, 3).u32(0).bytes(), 3},
        {"after another entry",
         Tiff(true).u32(8).u16(2).entry(0x0100, longType, 1, 640).entry(orientation, shortType, 1, 8).bytes(), 8},
        {"value out of range", Tiff(true).u32(8).u16(1).entry(orientation, shortType, 1, 9).bytes(), 0},
        {"value zero", Tiff(true).u32(8).u16(1).entry(orientation, shortType, 1, 0).bytes(), 0},
        {"not a short", Tiff(true).u32(8).u16(1).entry(orientation, longType, 1, 6).bytes(), 0},
        {"count of two", Tiff(true).u32(8).u16(1).entry(orientation, shortType, 2, 6).bytes(), 0},
        {"no such tag", Tiff(false).u32(8).u16(1).entry(0x0100, shortType, 1, 6).bytes(), 0},
        // 8 to 11 bytes: an IFD with a huge entry count and no room for one entry.
        {"65535 entries in 10 bytes", Tiff(true).u32(8).u16(0xffff).bytes(), 0},
        {"65535 entries in 11 bytes", [] { auto b = Tiff(false).u32(8).u16(0xffff).bytes(); b.push_back(1); return b; }(), 0},
        {"IFD at the last byte", [] { auto b = Tiff(true).u32(8).bytes(); b.push_back(0xff); return b; }(), 0},
        {"IFD offset at the end", Tiff(true).u32(8).bytes(), 0},
        {"IFD offset far past the end", Tiff(false).u32(0xfffffff0).u32(0).bytes(), 0},
        {"entry cut short", [] { auto b = Tiff(true).u32(8).u16(1).entry(orientation, shortType, 1, 6).bytes(); b.pop_back(); return b; }(), 0},
        {"second entry missing", Tiff(true).u32(8).u16(2).entry(0x0100, shortType, 1, 1).bytes(), 0},
        {"no header", Bytes{'I', 'I', 42}, 0},
        {"wrong magic", Bytes{'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0}, 0},
        {"mixed byte order", Bytes{'I', 'M', 42, 0, 8, 0, 0, 0, 0, 0}, 0},
        {"empty", Bytes{}, 0},
    };
    for (const auto& c : cases) {
        // The span points into the mapping edge owns, so edge must live until the call returns.
        const EdgeBytes edge(c.tiff);
        EXPECT_EQ(QuorvaneThumb::tiffOrientation(edge.span()), c.orientation) << c.name;
    }
}

TEST(ExifOrientation, AnOverrunningChunkLeavesTheImageUpright) {
    const Bytes png = makePng(100, 50);
    // The chunk has a right length and CRC. Only the TIFF data inside overruns, claiming 65535
    // entries and ending there.
    const Bytes overrun = afterHeader(png, chunk("eXIf", Tiff(true).u32(8).u16(0xffff).bytes()));
    const EdgeBytes edge(overrun);
    auto bitmap = QuorvaneThumb::image(edge.span(), 2048);
    ASSERT_NE(bitmap, nullptr);
    // A quarter turn would make the width 50, and a half turn would put blue at x = 10.
    EXPECT_EQ(gdk_pixbuf_get_width(bitmap.get()), 100);
    EXPECT_EQ(pixelAt(bitmap.get(), 10, 25), 0xff0000ffu);
}
