// Hostile documents against the installed programs, each run as the desktop
// runs it, in a child with a memory limit: a thumbnail or a clean failure
// (a non-zero exit, nothing at OUTPUT), never a crash, a hang or a memory
// blow-up.
//
//   quicklook-hostile THUMBNAILER PREVIEW PEAK  (PEAK: quicklook-peak)

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "quicklook/Limits.h"
#include "quicklook/QuickLookFixtures.h"

using namespace quicklook_fixtures;

namespace {

std::string thumbnailer;
std::string previewer;
std::string peak;

// Enough for the largest legal picture; far less than a document that makes
// the decoder keep everything it inflates would take.
constexpr rlim_t memoryLimit = rlim_t{600} << 20;
constexpr auto timeLimit = std::chrono::seconds(60);

struct ChildRun {
    bool exited = false;
    int status = -1;  // exit code, or the signal
    bool timedOut = false;
    long maxRssKb = 0;
    bool runningWhenCut = false;
    double seconds = 0;
};

// Runs argv in a child under the memory limit; `meanwhile` is called with its
// pid while it runs and says whether it did what it meant to.
ChildRun runChild(const std::vector<std::string>& argv, const std::function<bool(pid_t)>& meanwhile = {}) {
    std::vector<std::string> full = {peak, std::to_string(memoryLimit)};
    full.insert(full.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (const auto& a : full)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t helper = -1;
    const int spawned = posix_spawn(&helper, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return {};
    }
    FILE* report = fdopen(out[0], "r");
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    int child = -1;
    if (std::fscanf(report, "pid %d", &child) == 1 && meanwhile)
        run.runningWhenCut = meanwhile(child);
    // The helper is asked to end the program if it outlives the time limit.
    std::thread watchdog([&, child] {
        while (std::chrono::steady_clock::now() - start < timeLimit) {
            if (kill(helper, 0) != 0 || waitpid(helper, nullptr, WNOHANG | __WNOTHREAD) != 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        run.timedOut = true;
        kill(child, SIGKILL);
    });
    char how[16] = {};
    int value = -1;
    long maxrss = 0;
    const bool read = std::fscanf(report, " %15s %d maxrss %ld", how, &value, &maxrss) == 3;
    fclose(report);
    int status = 0;
    waitpid(helper, &status, 0);
    watchdog.join();
    run.exited = read && std::string(how) == "exit";
    run.status = value;
    run.maxRssKb = maxrss;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

enum class Outcome { thumbnail, failure };

struct HostileCase {
    const char* name;
    Outcome outcome;
    // Puts the input at the path; called afresh before every run.
    std::function<void(const std::filesystem::path&)> make;
    // While the child runs (the shrink); empty for the others.
    std::function<bool(pid_t, const std::filesystem::path&)> meanwhile;
};

void writeFile(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::remove(path);
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

const Bytes& picture() {
    static const Bytes png = makePng(100, 50);
    return png;
}

// A text chunk that inflates to 8 MB, repeated until the document is about 2 MB.
Bytes textBomb() {
    Bytes data = asBytes(std::string("Comment\0\0", 9));
    const Bytes text = zlibOf(Bytes(std::size_t{8} << 20, 'x'));
    data.insert(data.end(), text.begin(), text.end());
    const Bytes one = chunk("zTXt", data);
    Bytes all;
    while (all.size() < (std::size_t{3} << 19))
        all.insert(all.end(), one.begin(), one.end());
    return afterHeader(picture(), all);
}

// A document mostly made of a hole, so the walk through it is long enough to
// be caught in the middle; its thumb is at the end.
void sparseDocument(const std::filesystem::path& path) {
    const std::string head = "{\"scene\":\"";
    const std::string tail = "\"," + documentWith(picture()).substr(1);
    std::filesystem::remove(path);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const off_t hole = off_t{256} << 20;
    if (fd < 0 || pwrite(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()) ||
        pwrite(fd, tail.data(), tail.size(), hole) != static_cast<ssize_t>(tail.size()))
        std::abort();
    close(fd);
}

// A document above the size the programs read at all, mostly a hole, its thumb at the very end.
void hugeSparseDocument(const std::filesystem::path& path) {
    const std::string tail = "\"," + documentWith(picture()).substr(1);
    std::filesystem::remove(path);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const off_t hole = off_t{4} << 30;
    if (fd < 0 || pwrite(fd, "{\"scene\":\"", 10, 0) != 10 ||
        pwrite(fd, tail.data(), tail.size(), hole) != static_cast<ssize_t>(tail.size()))
        std::abort();
    close(fd);
}

// Waits until the child has the document mapped, then does `then`.
bool whileMapped(pid_t child, const std::filesystem::path& path, const std::function<bool()>& then) {
    const std::string maps = "/proc/" + std::to_string(child) + "/maps";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(maps);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        // Only a live process lists its mappings, so `then` runs while the file is mapped.
        if (text.find(path.string()) != std::string::npos)
            return then();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

bool cutWhileMapped(pid_t child, const std::filesystem::path& path) {
    return whileMapped(child, path, [&] { return truncate(path.c_str(), 4096) == 0; });
}

// The limits the program put on itself before it read the document, as the kernel shows them.
bool limitedWhileMapped(pid_t child, const std::filesystem::path& path) {
    return whileMapped(child, path, [&] {
        std::ifstream in("/proc/" + std::to_string(child) + "/limits");
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        const auto row = [&](const std::string& name, rlim_t value) {
            const std::string v = std::to_string(value);
            return text.find(name + std::string(26 - name.size(), ' ') + v + std::string(21 - v.size(), ' ') + v) !=
                   std::string::npos;
        };
        return row("Max address space", QuickLookLimits::addressSpaceBytes) &&
               row("Max cpu time", QuickLookLimits::processorSeconds);
    });
}

std::vector<HostileCase> hostileCases() {
    auto document = [](Bytes png) {
        return [png](const std::filesystem::path& path) { writeFile(path, documentWith(png)); };
    };
    const Bytes overrun = {'I', 'I', 42, 0, 8, 0, 0, 0, 0xff, 0xff};
    const Bytes png = picture();
    const std::size_t imageData = 8 + 25 + 12;  // the first IDAT's payload starts past these
    return {
        {"a plain document (the harness itself)", Outcome::thumbnail, document(png), {}},
        {"EXIF whose 65535 entries overrun its 10 bytes", Outcome::thumbnail,
         document(afterHeader(png, chunk("eXIf", overrun))), {}},
        {"text chunks that inflate to 8 MB each", Outcome::thumbnail, document(textBomb()), {}},
        {"a document cut short while it is read", Outcome::failure, sparseDocument, cutWhileMapped},
        {"a long document, read under the programs' own limits", Outcome::thumbnail, sparseDocument,
         limitedWhileMapped},
        {"a sparse document of 4 GiB", Outcome::failure, hugeSparseDocument, {}},
        {"a FIFO with no writer", Outcome::failure,
         [](const std::filesystem::path& path) {
             std::filesystem::remove(path);
             mkfifo(path.c_str(), 0600);
         },
         {}},
        {"a PNG whose image data stops half way", Outcome::failure,
         document(withImageDataCut(png, (png.size() - imageData) / 2)), {}},
        {"half a PNG", Outcome::failure, document(Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2))), {}},
    };
}

struct Program {
    const char* name;
    bool outputExists;  // a host that makes OUTPUT itself first, as tumbler does
};

}  // namespace

TEST(HostileDocuments, EachGetsAThumbnailOrACleanFailure) {
    TempDir dir;
    const std::filesystem::path input = dir / "hostile.quorvane";
    const std::filesystem::path output = dir / "out.png";
    for (const auto& c : hostileCases()) {
        for (const Program program : {Program{"thumbnailer", false}, Program{"thumbnailer", true}, Program{"preview", false}}) {
            const std::string label = std::string(c.name) + ", " + program.name +
                                      (program.outputExists ? " into an existing file" : "");
            c.make(input);
            std::filesystem::remove(output);
            if (program.outputExists)
                writeFile(output, "");
            const bool isThumbnailer = std::string(program.name) == "thumbnailer";
            const std::vector<std::string> argv = isThumbnailer
                ? std::vector<std::string>{thumbnailer, "-s", "256", input.string(), output.string()}
                : std::vector<std::string>{previewer, input.string(), output.string()};
            std::function<bool(pid_t)> meanwhile;
            if (c.meanwhile)
                meanwhile = [&](pid_t pid) { return c.meanwhile(pid, input); };
            const ChildRun run = runChild(argv, meanwhile);
            std::printf("%-70s max RSS %6.1f MB, %.2f s\n", label.c_str(), run.maxRssKb / 1024.0, run.seconds);
            ASSERT_FALSE(run.timedOut) << label << ": still running after " << timeLimit.count() << " s";
            ASSERT_TRUE(run.exited) << label << ": killed by signal " << run.status;
            if (c.meanwhile) {
                EXPECT_TRUE(run.runningWhenCut) << label << ": not so while the file was mapped";
            }
            if (c.outcome == Outcome::failure) {
                EXPECT_NE(run.status, 0) << label;
                if (program.outputExists)
                    EXPECT_EQ(std::filesystem::file_size(output), 0u) << label;
                else
                    EXPECT_FALSE(std::filesystem::exists(output)) << label;
                continue;
            }
            EXPECT_EQ(run.status, 0) << label;
            int width = 0, height = 0;
            GdkPixbufFormat* format = gdk_pixbuf_get_file_info(output.c_str(), &width, &height);
            ASSERT_NE(format, nullptr) << label << ": no image at OUTPUT";
            EXPECT_EQ(width, isThumbnailer ? 256 : 100) << label;
            EXPECT_EQ(height, isThumbnailer ? 128 : 50) << label;
        }
    }
    std::filesystem::remove(input);
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: quicklook-hostile THUMBNAILER PREVIEW PEAK\n");
        return 2;
    }
    thumbnailer = argv[1];
    previewer = argv[2];
    peak = argv[3];
    return RUN_ALL_TESTS();
}
