/*
 * Exercises PrivateFolder on real directories: making fresh 0700 folders, choosing the base they
 * go in, deleting trees and tightening folders that already exist. The link tests keep a file in a
 * separate victim folder and check that it survives each removal. Modes are read back from the
 * disk rather than taken from return values.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include "fakes/TempDir.h"
#include "platform/PrivateFolder.h"

using namespace quorvane;
using namespace quorvane::fakes;

namespace {

// lstat reports on a link itself, not on its target; if it fails, the zeroed struct makes the
// result 0, which matches no mode expected here.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Sets an environment variable for one scope.
struct ScopedEnv {
    std::string name, saved;
    bool had;
    // A null value unsets the variable for the scope. The old value is copied before the change,
    // as the pointer from g_getenv may not stay valid after it.
    ScopedEnv(const char* n, const char* value) : name(n), had(g_getenv(n) != nullptr) {
        if (had) saved = g_getenv(n);
        if (value) g_setenv(n, value, TRUE);
        else g_unsetenv(n);
    }
    ~ScopedEnv() {
        if (had) g_setenv(name.c_str(), saved.c_str(), TRUE);
        else g_unsetenv(name.c_str());
    }
};

}  // namespace

TEST(PrivateFolder, EachFolderIsNewAndClosedUnderTheUsersOwnRuntimeFolder) {
    // XDG_RUNTIME_DIR must be set when this test starts, since a std::string cannot be built from
    // null.
    const std::string runtime = g_getenv("XDG_RUNTIME_DIR");
    int error = 0;
    auto first = PrivateFolder::make("quorvane-test-", error);
    auto second = PrivateFolder::make("quorvane-test-", error);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(first->rfind(runtime + "/quorvane-test-", 0), 0u) << *first;
    EXPECT_EQ(modeOf(*first), 0700u);
    EXPECT_TRUE(PrivateFolder::isPrivate(*first));
    EXPECT_TRUE(PrivateFolder::remove(*first));
    EXPECT_TRUE(PrivateFolder::remove(*second));
    EXPECT_FALSE(g_file_test(first->c_str(), G_FILE_TEST_EXISTS));

    // A runtime folder that others may enter, or none at all, gives way to the cache folder.
    TempDir open("open-runtime");
    ::chmod(open.path().c_str(), 0755);
    // The cast gives both list elements the type const char*, which the deduced initializer list
    // needs.
    for (const char* value : {open.path().c_str(), static_cast<const char*>(nullptr)}) {
        ScopedEnv env("XDG_RUNTIME_DIR", value);
        EXPECT_EQ(PrivateFolder::base(), g_get_user_cache_dir());
    }
}

TEST(PrivateFolder, RemovingNeverFollowsALinkPlantedInTheTreeOrInItsPlace) {
    TempDir victim("victim");
    const std::string kept = victim.write("kept.txt", "the user's");
    int error = 0;
    auto folder = PrivateFolder::make("quorvane-test-", error);
    ASSERT_TRUE(folder);
    ASSERT_EQ(g_mkdir_with_parents((*folder + "/a/b").c_str(), 0700), 0);
    std::ofstream(*folder + "/a/b/copy.quorvane") << "{}";
    // One link leads to a folder and sits deeper in the tree, the other leads to a file at the
    // top, so both kinds are met during the walk.
    ASSERT_EQ(::symlink(victim.path().c_str(), (*folder + "/a/to-folder").c_str()), 0);
    ASSERT_EQ(::symlink(kept.c_str(), (*folder + "/to-file").c_str()), 0);
    EXPECT_TRUE(PrivateFolder::remove(*folder));
    EXPECT_FALSE(g_file_test(folder->c_str(), G_FILE_TEST_EXISTS));
    EXPECT_TRUE(g_file_test(kept.c_str(), G_FILE_TEST_IS_REGULAR));

    // The folder itself swapped for a link to one of the user's folders: only the link goes.
    ASSERT_EQ(::symlink(victim.path().c_str(), folder->c_str()), 0);
    EXPECT_FALSE(PrivateFolder::isPrivate(*folder));
    EXPECT_TRUE(PrivateFolder::remove(*folder));
    EXPECT_FALSE(g_file_test(folder->c_str(), G_FILE_TEST_EXISTS));
    EXPECT_TRUE(g_file_test(kept.c_str(), G_FILE_TEST_IS_REGULAR));
}

TEST(PrivateFolder, EnsureMakesTheAppsFoldersClosedAndClosesOnesOfOursThatAreOpen) {
    TempDir root("ensure");
    const std::string fresh = root / "data/Quorvane/web";
    EXPECT_TRUE(PrivateFolder::ensure(fresh));
    EXPECT_EQ(modeOf(fresh), 0700u);
    // The folders made on the way down must be closed too, not just the last one.
    EXPECT_EQ(modeOf(root / "data/Quorvane"), 0700u);

    const std::string open = root / "cache";
    // The umask can narrow the mode given to mkdir, so the chmod that follows makes sure the
    // folder really starts at 0755.
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    ::chmod(open.c_str(), 0755);
    EXPECT_TRUE(PrivateFolder::ensure(open));
    EXPECT_EQ(modeOf(open), 0700u);

    // A link in the folder's place is not ours to change.
    const std::string link = root / "link";
    ASSERT_EQ(::symlink(open.c_str(), link.c_str()), 0);
    // The target is already 0700 by now, so only the link itself can be the reason for refusal.
    EXPECT_FALSE(PrivateFolder::ensure(link));
}
