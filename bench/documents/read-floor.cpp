// The plainest open there is: read(2) of the whole file into one buffer, timed from open(2) to
// the last byte in memory. Prints one line of JSON with the seconds of each round.
// Usage: documents-read-floor FILE ROUNDS
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE ROUNDS\n", argv[0]);
        return 2;
    }
    const int rounds = std::atoi(argv[2]);
    std::printf("{\"seconds\": [");
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const int fd = open(argv[1], O_RDONLY);
        struct stat info {};
        if (fd < 0 || fstat(fd, &info) != 0) return std::perror("read-floor"), 1;
        char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(info.st_size)));
        off_t got = 0;
        while (got < info.st_size) {
            const ssize_t n = read(fd, buffer + got, static_cast<size_t>(info.st_size - got));
            if (n <= 0) return std::perror("read-floor"), 1;
            got += n;
        }
        close(fd);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s%.4f", i ? ", " : "", seconds);
        std::free(buffer);
    }
    std::printf("]}\n");
    return 0;
}
