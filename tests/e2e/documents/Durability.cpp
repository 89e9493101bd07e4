// Kills a process in the middle of replacing a large document, again and again, and checks after
// every kill that the destination holds exactly the old or the new text: never a mixture, never a
// truncation; and that the private folders the killed runs leave do not survive the next save.
// Usage: documents-durability FOLDER [ROUNDS]
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "documents/Documents.h"

using quorvane::Documents;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Distinct texts of different lengths, so a mixture or a cut shows in either comparison.
std::string makeText(char fill, size_t size, const std::string& head) {
    std::string text = "{\"document\":{\"objects\":[],\"note\":\"" + head + "\"},\"pad\":\"";
    text.append(size, fill);
    text += "\"}";
    return text;
}

// Replaces in a child and answers how long it took, in microseconds, or -1 when it failed.
long timedReplace(const std::string& path, const std::string& text) {
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        try {
            Documents::coordinatedReplace(path, text);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "replace failed: %s\n", e.what());
            _exit(1);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return long(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
}

// Leftovers of killed runs: the private folders beside the document.
int leftoversIn(const std::string& folder) {
    int found = 0;
    DIR* d = opendir(folder.c_str());
    if (!d) return 0;
    while (dirent* e = readdir(d))
        if (std::string(e->d_name).rfind(".quorvane-save-", 0) == 0) ++found;
    closedir(d);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [ROUNDS]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 100;
    mkdir(folder.c_str(), 0755);
    const std::string path = folder + "/Large.quorvane";

    const std::string texts[2] = {makeText('o', 24u << 20, "old"), makeText('n', (24u << 20) + 4099, "new")};
    {
        std::ofstream(path, std::ios::binary) << texts[0];
    }
    long full = timedReplace(path, texts[1]);
    if (full < 0 || readAll(path) != texts[1]) {
        std::fprintf(stderr, "FAILED: an unkilled replace did not complete\n");
        return 1;
    }
    std::printf("one replace of %zu bytes takes %.1f ms\n", texts[1].size(), double(full) / 1000.0);

    const unsigned seed = unsigned(std::chrono::system_clock::now().time_since_epoch().count());
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> moment(0, full + full / 3);
    std::printf("seed %u\n", seed);

    int current = 1, keptOld = 0, tookNew = 0, leftovers = 0;
    for (int round = 0; round < rounds; ++round) {
        const int next = 1 - current;
        pid_t child = fork();
        if (child < 0) {
            std::perror("fork");
            return 1;
        }
        if (child == 0) {
            try {
                Documents::coordinatedReplace(path, texts[next]);
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "FAILED: round %d: the replace itself failed\n", round);
            return 1;
        }

        std::string now = readAll(path);
        if (now == texts[current]) {
            ++keptOld;
        } else if (now == texts[next]) {
            ++tookNew;
            current = next;
        } else {
            std::fprintf(stderr, "FAILED: round %d: the file holds %zu bytes that are neither text\n", round, now.size());
            return 1;
        }
        // Each killed run may leave its own folder; every run clears the ones it finds before it makes one.
        int left = leftoversIn(folder);
        if (left > 0) ++leftovers;
        if (left > 1) {
            std::fprintf(stderr, "FAILED: round %d: %d private folders pile up beside the document\n", round, left);
            return 1;
        }
    }
    if (timedReplace(path, texts[current]) < 0 || leftoversIn(folder) != 0) {
        std::fprintf(stderr, "FAILED: %d private folders survived the save after the kills\n", leftoversIn(folder));
        return 1;
    }
    std::printf("%d kills: %d left the old text, %d found the new one; %d left a private folder behind, "
                "none survived the next save\n",
                rounds, keptOld, tookNew, leftovers);
    unlink(path.c_str());
    rmdir(folder.c_str());
    return 0;
}
