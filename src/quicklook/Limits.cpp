/*
 * Caps the process's own resources through setrlimit and weighs a document by its stat size; both
 * report a refusal on standard error and leave it to the caller to stop.
 */
#include "quicklook/Limits.h"

#include <sys/stat.h>

#include <cstdio>

namespace QuickLookLimits {

namespace {

bool lower(int resource, rlim_t wanted) {
    rlimit current{};
    if (getrlimit(resource, &current) != 0)
        return false;
    // Soft and hard limit both become the smaller of the present hard limit and `wanted`: a hard
    // limit of 5 seconds with 10 wanted gives 5.
    const rlim_t value = current.rlim_max == RLIM_INFINITY || current.rlim_max > wanted ? wanted : current.rlim_max;
    const rlimit limit{value, value};
    return setrlimit(resource, &limit) == 0;
}

}  // namespace

bool apply(const char* program) {
    const bool space = lower(RLIMIT_AS, addressSpaceBytes);
    const bool time = lower(RLIMIT_CPU, processorSeconds);
    if (!space || !time)
        std::fprintf(stderr, "%s: cannot limit its own memory and time\n", program);
    return space && time;
}

bool admits(const char* program, const std::filesystem::path& path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || static_cast<std::uint64_t>(status.st_size) <= maxDocumentBytes)
        return true;
    std::fprintf(stderr, "%s: INPUT is larger than %llu MiB\n", program,
                 static_cast<unsigned long long>(maxDocumentBytes >> 20));
    return false;
}

}  // namespace QuickLookLimits
