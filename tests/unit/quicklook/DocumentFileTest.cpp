#include "quicklook/thumb/DocumentFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quicklook/QuickLookFixtures.h"

using namespace quicklook_fixtures;

TEST(DocumentFile, OpensRegularFilesOnlyAndNeverWaits) {
    TempDir dir;
    const std::filesystem::path fifo = dir / "pipe.quorvane";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto document = dir.write("scene.quorvane", documentWith(makePng(4, 2)));
    std::filesystem::create_symlink(document, dir / "link.quorvane");
    const std::vector<std::pair<std::filesystem::path, bool>> cases = {
        {document, true},
        {dir / "link.quorvane", true},
        {fifo, false},  // with no writer: opening it must not wait for one
        {dir.path(), false},
        {"/dev/null", false},
        {"/dev/zero", false},
        {dir.write("empty.quorvane", ""), false},
        {dir / "missing.quorvane", false},
    };
    for (const auto& [path, opens] : cases)
        EXPECT_EQ(QuorvaneThumb::DocumentFile::open(path).has_value(), opens) << path;
    EXPECT_EQ(QuorvaneThumb::png(fifo), std::nullopt);
}

TEST(DocumentFile, AFileCutShortWhileMappedIsAFailureNotACrash) {
    TempDir dir;
    const Bytes png = makePng(8, 8);
    // The member sits past the first window, so the walk is well inside the file when the pages go.
    const std::string document = documentWith(png, "\"scene\":\"" + std::string(70 << 20, 'x') + "\"");
    const auto path = dir.write("scene.quorvane", document);

    auto intact = QuorvaneThumb::DocumentFile::open(path);
    ASSERT_TRUE(intact);
    EXPECT_EQ(QuorvaneThumb::png(*intact), png);

    for (std::size_t keep : {std::size_t{0}, std::size_t{4096}, std::size_t{65} << 20, document.size() - 100}) {
        dir.write("scene.quorvane", document);
        auto file = QuorvaneThumb::DocumentFile::open(path);
        ASSERT_TRUE(file);
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(keep)), 0);
        EXPECT_EQ(QuorvaneThumb::png(*file), std::nullopt) << "cut to " << keep;
    }
}

TEST(DocumentFile, AGuardedReadPastTheEndStopsThereAndReadsOnAfter) {
    TempDir dir;
    const auto path = dir.write("scene.quorvane", std::string(3 * 4096, 'a'));
    auto file = QuorvaneThumb::DocumentFile::open(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(truncate(path.c_str(), 4096), 0);
    struct Reading {
        std::span<const std::uint8_t> bytes;
        std::size_t sum;
    } reading{file->bytes(), 0};
    auto sumAll = [](void* context) {
        auto* r = static_cast<Reading*>(context);
        for (std::uint8_t b : r->bytes)
            r->sum += b;
    };
    EXPECT_FALSE(file->guarded(sumAll, &reading));
    // The guard is put back: the page still there reads, and so does a second cut file.
    reading = {file->bytes().first(4096), 0};
    EXPECT_TRUE(file->guarded(sumAll, &reading));
    EXPECT_EQ(reading.sum, 4096u * 'a');
    reading = {file->bytes(), 0};
    EXPECT_FALSE(file->guarded(sumAll, &reading));
}

TEST(DocumentFile, TheWindowedWalkFindsWhatTheWholeWalkFinds) {
    // Strings, escapes and the member itself straddle the 64 MiB window edge.
    TempDir dir;
    const Bytes png = makePng(3, 3);
    const std::size_t edge = std::size_t{64} << 20;
    for (std::size_t before : {edge - 12, edge - 9, edge - 6, edge - 1, edge + 2}) {
        // Filler in a string value that ends with an escaped quote and a backslash pair near the edge.
        std::string members = "\"scene\":\"";
        members += std::string(before - 1 - members.size() - 8, 'y');
        members += "\\\"\\\\\\\\\",";
        members += "\"t\":1";
        const std::string document = documentWith(png, members);
        const auto path = dir.write("edge.quorvane", document);
        EXPECT_EQ(QuorvaneThumb::pngFromDocument(view(document)), png) << before;
        EXPECT_EQ(QuorvaneThumb::png(path), png) << before;
        // And a document whose only thumb is nested at the same place.
        const std::string nested = "{" + members + ",\"o\":" + documentWith(png) + "}";
        EXPECT_EQ(QuorvaneThumb::png(dir.write("nested.quorvane", nested)), std::nullopt) << before;
    }
}
