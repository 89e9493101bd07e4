#pragma once
#include <functional>
#include <stdexcept>
#include <string>

namespace quorvane {

// Why a replace failed: `code` is the errno of the failing step, the text says what was being
// done in words a user can read.
class ReplaceError : public std::runtime_error {
public:
    ReplaceError(int code, const std::string& description) : std::runtime_error(description), code(code) {}
    const int code;
};

// The steps of a replace, in order. Tests make one fail through `replaceFault` to see that a
// failure at any point leaves the destination as it was and nothing behind.
enum class ReplaceStep { folder, create, write, sync, rename };

// When set, asked before each step; a non-zero answer makes that step fail with that errno
// (a write fails after half of the bytes went out, as a filling disk does).
extern std::function<int(ReplaceStep)> replaceFault;

}  // namespace quorvane
