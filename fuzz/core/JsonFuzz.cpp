// Every JSON text from outside goes through the limited reader: it must never crash, however deep
// the brackets, and whatever it accepts is nested within the limit and survives a dump and a re-read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Json.h"

namespace {
std::size_t depthOf(const quorvane::Json& value) {
    std::size_t deepest = 0;
    if (value.is_structured())
        for (const auto& member : value) deepest = std::max(deepest, depthOf(member));
    return value.is_structured() ? deepest + 1 : 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = quorvane::parseJsonLimited(text, 1 << 20, 64);
    if (!value) return 0;
    if (depthOf(*value) > 64) __builtin_trap();
    auto again = quorvane::parseJsonLimited(value->dump(), std::size_t(-1), 64);
    if (!again || *again != *value) __builtin_trap();
    return 0;
}
