#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/TempDir.h"
#include "platform/AtomicReplace.h"
#include "platform/Files.h"

using namespace quorvane;

namespace {

// What the file system answers to chmod, as some network and FUSE file systems do: an errno, or
// 0 to let the call through. The core's calls land here, ahead of the C library's.
int chmodRefusal = 0;

}  // namespace

extern "C" int fchmod(int fd, mode_t mode) noexcept {
    if (chmodRefusal) {
        errno = chmodRefusal;
        return -1;
    }
    return int(::syscall(SYS_fchmod, fd, mode));
}

namespace {

class AtomicReplaceTest : public ::testing::Test {
protected:
    ~AtomicReplaceTest() override {
        replaceFault = nullptr;
        chmodRefusal = 0;
    }

    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
        // directory_iterator gives no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }
    static unsigned mode(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }

    fakes::TempDir dir{"atomic-replace"};
};

}  // namespace

// The two entry points are one path: the throwing one for documents, the answering one for
// settings and gate logs; both keep the old file's permission bits.
TEST_F(AtomicReplaceTest, BothEntryPointsReplaceTheBytesAndKeepThePermissionBits) {
    std::string a = dir.write("a.json", "old"), b = dir.write("b.json", "old");
    ASSERT_EQ(::chmod(a.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(b.c_str(), 0640), 0);
    replaceAtomically(a, "new a");
    EXPECT_TRUE(writeFileAtomically(b, "new b"));
    EXPECT_EQ(readWholeFile(a), "new a");
    EXPECT_EQ(readWholeFile(b), "new b");
    EXPECT_EQ(mode(a), 0600u);
    EXPECT_EQ(mode(b), 0640u);
    EXPECT_EQ(listing(), (std::vector<std::string>{"a.json", "b.json"})) << "no staging folder is left";
}

// Large texts are written in pieces sent to the disk one after another: every byte lands in
// its place whatever the text's length against the piece size.
TEST_F(AtomicReplaceTest, ALargeTextLandsByteForByteWhateverItsLength) {
    std::string file = dir.write("big.quorvane", std::string(1000, 'o'));
    // One byte short of 32 MiB, exactly 32 MiB, and 41 MiB plus 7 bytes.
    for (size_t size : {(size_t(32) << 20) - 1, size_t(32) << 20, (size_t(41) << 20) + 7}) {
        std::string text(size, '\0');
        // Neighbouring bytes differ, so a shift by one shows: i = 0 gives 0, and i = 1 gives
        // 2654435761 >> 13 = 324027, whose low byte is 187.
        for (size_t i = 0; i < size; ++i) text[i] = char((i * 2654435761u) >> 13);
        replaceAtomically(file, text);
        std::string back = readWholeFile(file).value_or("");
        ASSERT_EQ(back.size(), size);
        // Compared as a bool so that a failure prints an offset, not megabytes of text; the size
        // check above keeps mismatch within both strings.
        EXPECT_TRUE(back == text) << "the first difference at "
                                  << std::mismatch(back.begin(), back.end(), text.begin()).first - back.begin();
    }
    EXPECT_EQ(listing(), std::vector<std::string>{"big.quorvane"});
}

TEST_F(AtomicReplaceTest, ANewFileGetsTheUsualModeLessTheUmask) {
    // The umask belongs to the whole process, so it is fixed for one write and then put back; 0666
    // less 022 gives the 0644 expected below.
    mode_t mask = ::umask(022);
    EXPECT_TRUE(writeFileAtomically(dir / "fresh.json", "{}"));
    ::umask(mask);
    EXPECT_EQ(readWholeFile(dir / "fresh.json"), "{}");
    EXPECT_EQ(mode(dir / "fresh.json"), 0644u);
}

TEST_F(AtomicReplaceTest, AFailureAtAnyStepLeavesTheOldFileAndNothingBehindForEitherEntryPoint) {
    const ReplaceStep steps[] = {ReplaceStep::folder, ReplaceStep::create, ReplaceStep::write, ReplaceStep::sync,
                                 ReplaceStep::rename};
    std::string file = dir.write("keep.json", "old bytes");
    for (ReplaceStep failing : steps) {
        // The hook answers an errno value for the chosen step and 0, which lets the step go on,
        // for the others.
        replaceFault = [failing](ReplaceStep step) { return step == failing ? EIO : 0; };
        EXPECT_FALSE(writeFileAtomically(file, "new bytes that never land")) << int(failing);
        EXPECT_THROW(replaceAtomically(file, "new bytes that never land"), ReplaceError) << int(failing);
        EXPECT_EQ(readWholeFile(file), "old bytes") << int(failing);
        EXPECT_EQ(listing(), std::vector<std::string>{"keep.json"}) << int(failing);
    }
}

TEST_F(AtomicReplaceTest, AFolderInTheWayOrAMissingFolderIsAnErrorAndChangesNothing) {
    ASSERT_TRUE(std::filesystem::create_directory(dir / "taken"));
    EXPECT_FALSE(writeFileAtomically(dir / "taken", "x"));
    EXPECT_FALSE(writeFileAtomically(dir / "missing/file.json", "x"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken"));
    EXPECT_EQ(listing(), std::vector<std::string>{"taken"});
}

// A file system that refuses chmod gives every new file the same mode. The save goes ahead, keeping
// what it allows, unless the copy would let in someone the old file kept out; any other error of
// chmod stops it as before.
TEST_F(AtomicReplaceTest, ARefusedChmodStopsTheReplaceOnlyWhenTheCopyWouldBeMoreOpen) {
    struct Case {
        int refusal;
        mode_t old;
        bool saves;
    } cases[] = {
        {EOPNOTSUPP, 0644, true},  // the copy gets 0644 as the old file had
        {EPERM, 0666, true},       // the copy is narrower: 0644
        {ENOSYS, 0755, true},      // an execute bit is lost, nobody gains anything
        {EPERM, 0600, false},      // a private file must not become readable by others
        {EOPNOTSUPP, 0640, false},
        {EIO, 0644, false},        // the disk failing is no file system without modes
    };
    const mode_t mask = ::umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(std::strerror(c.refusal)) + " over mode " + std::to_string(c.old));
        std::string file = dir.write("doc.quorvane", "old");
        ASSERT_EQ(::chmod(file.c_str(), c.old), 0);
        bool tagged = ::setxattr(file.c_str(), "user.quorvane.note", "kept", 4, 0) == 0;
        chmodRefusal = c.refusal;
        if (c.saves) {
            EXPECT_NO_THROW(replaceAtomically(file, "new"));
            EXPECT_EQ(readWholeFile(file), "new");
            EXPECT_EQ(mode(file), 0644u);
            char value[8] = {};
            if (tagged) {
                EXPECT_EQ(::getxattr(file.c_str(), "user.quorvane.note", value, sizeof value), 4) << "xattrs are kept";
            }
        } else {
            try {
                replaceAtomically(file, "new");
                ADD_FAILURE() << "the replace went ahead";
            } catch (const ReplaceError& e) {
                EXPECT_EQ(e.code, c.refusal);
                EXPECT_NE(std::string(e.what()).find("permissions"), std::string::npos) << e.what();
            }
            EXPECT_EQ(readWholeFile(file), "old");
            EXPECT_EQ(mode(file), unsigned(c.old));
        }
        chmodRefusal = 0;
        EXPECT_EQ(listing(), std::vector<std::string>{"doc.quorvane"}) << "no staging folder is left";
        ASSERT_EQ(::unlink(file.c_str()), 0);
    }
    ::umask(mask);
}
