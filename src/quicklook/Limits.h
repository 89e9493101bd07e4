#pragma once

// What the two desktop programs allow themselves. A file manager runs them on any file that
// arrives, so each caps its own address space and processor time before it reads a byte, and
// refuses a document larger than any picture in it could justify reading.

#include <cstdint>
#include <filesystem>

#include <sys/resource.h>

namespace QuickLookLimits {

inline constexpr std::uint64_t maxDocumentBytes = std::uint64_t{512} << 20;
inline constexpr rlim_t addressSpaceBytes = rlim_t{512} << 20;
inline constexpr rlim_t processorSeconds = 10;

// Lowers this process's soft and hard limits to the ones above (never raises one a caller set
// lower); false, said on standard error as `program`, when the system refused.
bool apply(const char* program);

// False, said on standard error, for a file above maxDocumentBytes; one that cannot be looked at
// is left to the reader.
bool admits(const char* program, const std::filesystem::path& path);

}  // namespace QuickLookLimits
