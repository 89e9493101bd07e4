/*
 * Runs AppFiles against real files in a temporary folder: which URLs reach a file, what the answer
 * carries, and when it comes. The fixture lays out a web root and a folder beside it, and a
 * recording task stands in for the web engine's request. Work that start() does not finish within
 * the call waits in the fake dispatcher until runDue(), so a test can look at the state between
 * the two. Offers, which give the page one file from outside the root, follow their own rules for
 * fetching, reading and lapsing, timed by the same dispatcher's clock.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>
#include <glib/gstdio.h>

#include "fakes/FakePlatform.h"
#include "fakes/TempDir.h"
#include "hosting/AppFiles.h"
#include "platform/Files.h"

using namespace quorvane;
using quorvane::fakes::FakeDispatch;

namespace {

// A web root with a page, a script, an image, a file without extension, and a link out of it.
class AppFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = base + "/web";
        outside = base + "/outside";
        g_mkdir_with_parents((root + "/js").c_str(), 0755);
        g_mkdir_with_parents(outside.c_str(), 0755);
        write(root + "/quorvane3d.html", "<!doctype html>");
        write(root + "/js/APP.JS", "export {}");
        write(root + "/logo.png", "\x89PNG");
        write(root + "/LICENSE", "terms");
        // The length is given because the bytes begin with a NUL; built from the bare literal, the
        // string would be empty and so would the file.
        write(root + "/kernel.wasm", std::string("\0asm", 4));
        write(outside + "/secret.txt", "secret");
        // This link sits inside the root but leads out of it, so a check of the path's text alone
        // would let out/secret.txt through. The next link stays within the root and must keep
        // working.
        ASSERT_EQ(symlink(outside.c_str(), (root + "/out").c_str()), 0);
        ASSERT_EQ(symlink((root + "/quorvane3d.html").c_str(), (root + "/alias.html").c_str()), 0);
    }
    void TearDown() override { ASSERT_TRUE(temp.remove()) << base; }
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before the next line reads or links it.
    static void write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // A task that records its one answer.
    struct Task : SchemeTask {
        std::string requestURL;
        // Counts answers of both kinds, with or without a descriptor, so a double answer shows as
        // 2 and a stopped task as 0.
        int answers = 0;
        int status = 0;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        explicit Task(std::string u) : requestURL(std::move(u)) {}
        std::string url() const override { return requestURL; }
        void respond(int s, const std::vector<std::pair<std::string, std::string>>& h,
                     std::shared_ptr<const Bytes> b) override {
            ++answers;
            status = s;
            headers = h;
            body = b ? std::string(b->data(), b->size()) : "";
        }
        // Reads what the engine would stream, and closes the descriptor as the platform does.
        void respondWithFile(int s, const std::vector<std::pair<std::string, std::string>>& h, int fd,
                             uint64_t size) override {
            ++answers;
            ++streamed;
            status = s;
            headers = h;
            // The body is sized for the promised length and then cut to what was read, so a file
            // shorter than its announced size gives a shorter body, and a failed read an empty
            // one.
            body.assign(size, '\0');
            ssize_t n = ::pread(fd, body.data(), size, 0);
            body.resize(n > 0 ? static_cast<size_t>(n) : 0);
            ::close(fd);
        }
        // Counts only the answers given as a descriptor; comparing it with answers tells a
        // streamed file from one handed over in memory.
        int streamed = 0;
        // Names are matched exactly, case included. A missing header reads as empty text, which is
        // how the tests check that one was not sent.
        std::string header(const std::string& name) const {
            for (const auto& [n, v] : headers)
                if (n == name) return v;
            return "";
        }
    };

    // Starts a request and runs the work that is due, so the caller sees the finished answer
    // whether it came within start() or later. Tests that care about the moment of the answer call
    // start() themselves.
    std::shared_ptr<Task> fetch(AppFiles& files, const std::string& url) {
        auto task = std::make_shared<Task>(url);
        files.start(task);
        dispatch.runDue();
        return task;
    }

    // Must stay above base, which is initialised from its path; members are built in the order
    // they are declared.
    fakes::TempDir temp{"appfiles"};
    std::string base = temp.path(), root, outside;
    FakeDispatch dispatch;
};

}  // namespace

TEST_F(AppFilesTest, ResolvesPathsInsideTheRootOnly) {
    auto files = std::make_shared<AppFiles>(root, dispatch);
    struct Case {
        const char* url;
        const char* file;  // relative to the root, or nullptr for none
        const char* type;
    };
    // The host, query and fragment do not matter, and an empty path or a lone slash means the
    // start page, while "/." gets nothing. Extensions are matched in any case, and a link inside
    // the root resolves to its target's name. The climbing rows name a file that exists:
    // js/%2E%2E/%2E%2E/outside/secret.txt decodes to js/../../outside/secret.txt, which from the
    // root leads to the real secret. A refusal there is therefore not just a missing file.
    const Case cases[] = {
        {"quorvane-app://app/", "quorvane3d.html", "text/html"},
        {"quorvane-app://app", "quorvane3d.html", "text/html"},
        {"quorvane-app://elsewhere/quorvane3d.html?blank=1#top", "quorvane3d.html", "text/html"},
        {"quorvane-app://app/js/../quorvane3d.html", "quorvane3d.html", "text/html"},
        {"quorvane-app://app/js/APP.JS", "js/APP.JS", "text/javascript"},
        {"quorvane-app://app/kernel.wasm", "kernel.wasm", "application/wasm"},
        {"quorvane-app://app/logo.png", "logo.png", "image/png"},
        {"quorvane-app://app/LICENSE", "LICENSE", "application/octet-stream"},
        {"quorvane-app://app/alias.html", "quorvane3d.html", "text/html"},
        {"quorvane-app://app/..", nullptr, nullptr},
        {"quorvane-app://app/../outside/secret.txt", nullptr, nullptr},
        {"quorvane-app://app/%2e%2e/outside/secret.txt", nullptr, nullptr},
        {"quorvane-app://app/js/%2E%2E/%2E%2E/outside/secret.txt", nullptr, nullptr},
        {"quorvane-app://app/out/secret.txt", nullptr, nullptr},
        {"quorvane-app://app/.", nullptr, nullptr},
        {"quorvane-app://app/%ZZ", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto resolved = files->resolve(c.url);
        if (!c.file) {
            EXPECT_FALSE(resolved.file);
            continue;
        }
        ASSERT_TRUE(resolved.file);
        // The expectation starts from files->root() rather than the fixture's root, so it follows
        // whatever spelling of the root AppFiles keeps.
        EXPECT_EQ(*resolved.file, files->root() + "/" + c.file);
        EXPECT_EQ(resolved.contentType, c.type);
    }
}

TEST_F(AppFilesTest, ServesWholeFilesWithTheIsolationHeaders) {
    auto files = std::make_shared<AppFiles>(root, dispatch);
    auto page = fetch(*files, "quorvane-app://app/");
    EXPECT_EQ(page->answers, 1);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->body, "<!doctype html>");
    EXPECT_EQ(page->header("Content-Type"), "text/html");
    EXPECT_EQ(page->header("Content-Length"), "15");
    // This header and the next together make a page cross-origin isolated, which browsers require
    // before they offer shared memory to scripts.
    EXPECT_EQ(page->header("Cross-Origin-Opener-Policy"), "same-origin");
    EXPECT_EQ(page->header("Cross-Origin-Embedder-Policy"), "require-corp");
    EXPECT_EQ(files->activeCount(), 0u);
}

TEST_F(AppFilesTest, AnswersEverythingElseWith404AndNoHeaders) {
    auto files = std::make_shared<AppFiles>(root, dispatch);
    // In turn: a missing file, a folder, a file reached through the link out of the root, and an
    // offer path whose id was never given out. All look the same to the page.
    for (const char* url : {"quorvane-app://app/missing.js", "quorvane-app://app/js", "quorvane-app://app/out/secret.txt",
                            "quorvane-app://app/__open/NOPE/x.quorvane"}) {
        auto task = fetch(*files, url);
        EXPECT_EQ(task->answers, 1) << url;
        EXPECT_EQ(task->status, 404) << url;
        EXPECT_TRUE(task->headers.empty()) << url;
        EXPECT_EQ(task->body, "") << url;
    }
}

// The descriptors this process has open.
size_t openDescriptors() {
    size_t n = 0;
    // The listing holds a descriptor of its own, which is counted too. It adds one to each count
    // alike, so two counts can still be compared.
    GDir* dir = g_dir_open("/proc/self/fd", 0, nullptr);
    while (dir && g_dir_read_name(dir)) ++n;
    if (dir) g_dir_close(dir);
    return n;
}

TEST_F(AppFilesTest, AStoppedTaskGetsNoAnswerAndLeavesNoFileOpen) {
    // Files opened on the pool: a large one reached through a link, and an offered file.
    write(root + "/big.bin", std::string(200 * 1024, 'b'));
    ASSERT_EQ(symlink((root + "/big.bin").c_str(), (root + "/big-alias.bin").c_str()), 0);
    auto files = std::make_shared<AppFiles>(root, dispatch);
    // The offer is made while the list is built, before the first pass, so both URLs are ready
    // when the descriptors are first counted.
    for (std::string url : {std::string("quorvane-app://app/big-alias.bin"), "quorvane-app://app" + files->offer(outside + "/secret.txt")}) {
        SCOPED_TRACE(url);
        size_t before = openDescriptors();
        auto task = std::make_shared<Task>(url);
        files->start(task);
        EXPECT_EQ(files->activeCount(), 1u);
        // Stopped while the work is still queued. runDue() then runs whatever is left, which must
        // neither answer the task nor keep a descriptor.
        files->stop(task.get());
        dispatch.runDue();
        EXPECT_EQ(task->answers, 0);
        EXPECT_EQ(files->activeCount(), 0u);
        EXPECT_EQ(openDescriptors(), before);
    }
}

TEST_F(AppFilesTest, LargeFilesAndOffersAreStreamedWithTheirSize) {
    // The different ending exposes a body that was cut or filled wrongly near its end: 204800
    // bytes of 'b' plus 3 make a Content-Length of 204803.
    const std::string big = std::string(200 * 1024, 'b') + "end";
    write(root + "/big.bin", big);
    write(outside + "/large.quorvane", big);
    ASSERT_EQ(symlink((root + "/big.bin").c_str(), (root + "/big-alias.bin").c_str()), 0);
    auto files = std::make_shared<AppFiles>(root, dispatch);
    struct Case {
        std::string url;
        std::string body;
        bool atOnce;  // answered within the call
    };
    // A large root file named directly is answered within start(), but the same file through a
    // link waits for the dispatcher. Offers wait as well and are streamed whatever their size,
    // even the 6 bytes of "secret".
    const Case cases[] = {
        {"quorvane-app://app/big.bin", big, true},
        {"quorvane-app://app/big-alias.bin", big, false},
        {"quorvane-app://app" + files->offer(outside + "/large.quorvane"), big, false},
        {"quorvane-app://app" + files->offer(outside + "/secret.txt"), "secret", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto task = std::make_shared<Task>(c.url);
        files->start(task);
        EXPECT_EQ(task->answers, c.atOnce ? 1 : 0);
        dispatch.runDue();
        EXPECT_EQ(task->answers, 1);
        EXPECT_EQ(task->streamed, 1);
        EXPECT_EQ(task->status, 200);
        // Compared as a truth value so that a failure does not print two bodies of 200 KB.
        EXPECT_TRUE(task->body == c.body);
        EXPECT_EQ(task->header("Content-Length"), std::to_string(c.body.size()));
        EXPECT_EQ(files->activeCount(), 0u);
    }
}

// Small files are answered at once even through a link, as lib/APP.JS and alias.html show; only
// the large one goes out as a descriptor. No runDue() is called here, so an answer that was put
// off would count as 0.
TEST_F(AppFilesTest, RootFilesReachedWithoutLinksAndMissingOnesAreAnsweredWithinTheCall) {
    ASSERT_EQ(symlink((root + "/js").c_str(), (root + "/lib").c_str()), 0);
    write(root + "/big.bin", std::string(200 * 1024, 'b'));
    auto files = std::make_shared<AppFiles>(root, dispatch);
    struct Case {
        const char* url;
        int status;
        const char* body;  // nullptr: the large file, streamed
    };
    const Case cases[] = {
        {"quorvane-app://app/", 200, "<!doctype html>"},
        {"quorvane-app://app/js/APP.JS", 200, "export {}"},
        {"quorvane-app://app/lib/APP.JS", 200, "export {}"},
        {"quorvane-app://app/alias.html", 200, "<!doctype html>"},
        {"quorvane-app://app//js//APP.JS", 200, "export {}"},
        {"quorvane-app://app/js/../LICENSE", 200, "terms"},
        {"quorvane-app://app/out/secret.txt", 404, ""},
        {"quorvane-app://app/missing.js", 404, ""},
        {"quorvane-app://app/__open/NOPE/x.quorvane", 404, ""},
        {"quorvane-app://app/big.bin", 200, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto task = std::make_shared<Task>(c.url);
        files->start(task);
        EXPECT_EQ(task->answers, 1);
        EXPECT_EQ(task->status, c.status);
        EXPECT_EQ(task->streamed, c.body ? 0 : 1);
        if (c.body) EXPECT_EQ(task->body, c.body);
        else EXPECT_EQ(task->body.size(), 200u * 1024);
        EXPECT_EQ(files->activeCount(), 0u);
    }
}

TEST_F(AppFilesTest, AnOfferIsFetchableOnce) {
    auto files = std::make_shared<AppFiles>(root, dispatch);
    std::string path = files->offer(outside + "/secret.txt");
    ASSERT_EQ(path.rfind("/__open/", 0), 0u);
    // The path is "/__open/" (8 characters), an upper-case UUID (36) and then the file's name,
    // which therefore starts at 8 + 36 = 44.
    std::string id = path.substr(8, 36);
    EXPECT_TRUE(g_uuid_string_is_valid(id.c_str()));
    for (char c : id) EXPECT_FALSE(g_ascii_islower(c)) << id;
    EXPECT_EQ(path.substr(44), "/secret.txt");

    auto first = fetch(*files, "quorvane-app://app" + path);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->body, "secret");
    EXPECT_EQ(first->header("Content-Type"), "application/octet-stream");
    // An offer carries this header in place of the page's opener policy, which the next line
    // expects to be absent.
    EXPECT_EQ(first->header("Cross-Origin-Resource-Policy"), "same-origin");
    EXPECT_EQ(first->header("Cross-Origin-Opener-Policy"), "");

    auto second = fetch(*files, "quorvane-app://app" + path);
    EXPECT_EQ(second->status, 404);
}

TEST_F(AppFilesTest, AnOfferGivesItsTextOnceFetchedOrNot) {
    auto files = std::make_shared<AppFiles>(root, dispatch);
    std::string fetched = files->offer(outside + "/secret.txt");
    EXPECT_EQ(fetch(*files, "quorvane-app://app" + fetched)->status, 200);
    // Fetching uses up only the download; the offer still knows its file until takeText() removes
    // it. The other way round, as below, taking the text first also ends the fetch.
    EXPECT_EQ(files->offeredFile(fetched), outside + "/secret.txt");
    EXPECT_EQ(files->takeText(fetched), outside + "/secret.txt");
    EXPECT_EQ(files->takeText(fetched), std::nullopt);
    EXPECT_EQ(files->offeredFile(fetched), std::nullopt);

    std::string unread = files->offer(outside + "/secret.txt");
    EXPECT_EQ(files->takeText(unread), outside + "/secret.txt");
    EXPECT_EQ(fetch(*files, "quorvane-app://app" + unread)->status, 404);
    for (const char* other : {"/__open/NOPE/x.quorvane", "/__open/", "/elsewhere", ""})
        EXPECT_EQ(files->takeText(other), std::nullopt) << other;
}

TEST_F(AppFilesTest, OffersLapseOnlyWhenALaterOfferComes300SecondsOn) {
    auto files = std::make_shared<AppFiles>(root, dispatch);
    std::string kept = files->offer(outside + "/secret.txt");
    // Age alone does not end an offer: with no later offer to clear it away, it is still served
    // after 301 seconds.
    dispatch.advance(301);
    EXPECT_EQ(fetch(*files, "quorvane-app://app" + kept)->status, 200);

    std::string dropped = files->offer(outside + "/secret.txt");
    dispatch.advance(299);
    std::string recent = files->offer(root + "/LICENSE");
    // The two are dropped and recent, now 299 and 0 seconds old; kept, made 600 seconds ago, is no
    // longer counted.
    EXPECT_EQ(files->offeredCount(), 2u);
    dispatch.advance(2);
    // Made only for its effect on the others: dropped is now 301 seconds old and goes, recent is 2
    // seconds old and stays.
    files->offer(root + "/LICENSE");
    EXPECT_EQ(fetch(*files, "quorvane-app://app" + dropped)->status, 404);
    EXPECT_EQ(fetch(*files, "quorvane-app://app" + recent)->status, 200);
}

TEST_F(AppFilesTest, OfferNamesAreEncodedForAPath) {
    auto files = std::make_shared<AppFiles>(root, dispatch);
    // No such file is written, so an offer can be made without it. A bare '#' in the path would
    // start a fragment and cut the name short, hence %23.
    std::string path = files->offer(outside + "/my house #2.quorvane");
    EXPECT_EQ(path.substr(44), "/my%20house%20%232.quorvane");
}

TEST(AppFilesPaths, StandardizesLexically) {
    // Works on the text alone: ".." removes b, while ".", the doubled slash and the last slash
    // vanish. Climbing above the top stays at "/".
    EXPECT_EQ(standardizePath("/a/./b/../c//d/"), "/a/c/d");
    EXPECT_EQ(standardizePath("/../.."), "/");
    EXPECT_EQ(urlPath("quorvane-app://app/a%20b/c?x=1#y"), "/a b/c");
    // A URL without a path gives empty text, while a broken percent escape gives no value, so
    // callers can tell the two apart.
    EXPECT_EQ(urlPath("quorvane-app://app"), "");
    EXPECT_EQ(urlPath("quorvane-app://app/%"), std::nullopt);
}
