#pragma once

// Puts a finished image at a thumbnailer's OUTPUT path. Hosts read it back in
// two ways: some wait for a file to appear there, others make the file
// themselves, keep it open and read through that open file. So an existing
// regular file is written in place (one write, cut to its length), and only
// a missing one is written beside and renamed into place. A failure leaves
// no output: no file, or an empty one.

#include <cstdint>
#include <filesystem>
#include <span>

namespace QuickLookOutput {

bool write(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace QuickLookOutput
