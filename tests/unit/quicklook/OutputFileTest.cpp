/*
 * Checks what QuickLookOutput::write leaves on disk for a new path, an existing file, a symbolic
 * link and a write that fails part way. Each test works in its own TempDir and compares the bytes,
 * the inode or the size afterwards with what was there before.
 */
#include "quicklook/OutputFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "quicklook/QuickLookFixtures.h"

using namespace quicklook_fixtures;

namespace {

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads by explicit offset, so the descriptor's own position neither matters nor moves. The text
// gathered so far gives the next offset, and the loop ends at end of file or on an error.
std::string readFd(int fd) {
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(out.size()))) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    return out;
}

}  // namespace

TEST(OutputFile, AMissingFileAppearsWhole) {
    TempDir dir;
    const Bytes png = makePng(5, 5);
    const std::filesystem::path out = dir / "thumb.png";
    ASSERT_TRUE(QuickLookOutput::write(out, png));
    EXPECT_EQ(contents(out), asText(png));
    // A parent directory that does not exist and a target that is itself a directory must both be
    // reported as failures.
    EXPECT_FALSE(QuickLookOutput::write(std::filesystem::path(dir.path()) / "missing" / "thumb.png", png));
    EXPECT_FALSE(QuickLookOutput::write(dir.path(), png));
}

TEST(OutputFile, AnExistingFileIsWrittenInPlaceAndReadsBackThroughAnOpenDescriptor) {
    // A host that made the file and kept it open, as tumbler does, reads the
    // image through that descriptor; the old, longer contents are gone.
    TempDir dir;
    const Bytes png = makePng(5, 5);
    // Three times the image's length, so a write that did not shorten the file would leave z bytes
    // after the image.
    const auto out = dir.write("tumbler-AbC123.png", std::string(png.size() * 3, 'z'));
    const int held = open(out.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    struct stat before;
    ASSERT_EQ(fstat(held, &before), 0);

    ASSERT_TRUE(QuickLookOutput::write(out, png));
    EXPECT_EQ(readFd(held), asText(png));
    struct stat after;
    ASSERT_EQ(stat(out.c_str(), &after), 0);
    // The same inode means the file was not swapped for a new one, which would leave the held
    // descriptor on the old contents.
    EXPECT_EQ(after.st_ino, before.st_ino);
    close(held);
}

TEST(OutputFile, ASymbolicLinkIsReplacedNotFollowed) {
    TempDir dir;
    const auto target = dir.write("elsewhere.png", "keep me");
    const std::filesystem::path out = dir / "thumb.png";
    std::filesystem::create_symlink(target, out);
    ASSERT_TRUE(QuickLookOutput::write(out, asBytes("image")));
    EXPECT_FALSE(std::filesystem::is_symlink(out));
    EXPECT_EQ(contents(out), "image");
    EXPECT_EQ(contents(target), "keep me");
}

TEST(OutputFile, AFailedWriteLeavesTheExistingFileEmpty) {
    TempDir dir;
    const auto out = dir.write("tumbler-XyZ789.png", "");
    // In a child: a file size limit below the image's makes the write fail part way.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Crossing the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // the write return an error that can be reported.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The status is turned round: 0 means the write reported its failure. _exit skips the exit
        // handlers and stdio buffers copied from the test process.
        _exit(QuickLookOutput::write(out, Bytes(1000, 7)) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not report its failure";
    EXPECT_EQ(std::filesystem::file_size(out), 0u);
}
