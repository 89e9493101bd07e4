// Request bytes from any local process reach the head reader: split, parse and judge them,
// then build every answer that depends on them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "automation/HttpHead.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorvane;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The reader sees the bytes in pieces; the first byte picks where the first piece ends.
    size_t cut = size ? data[0] % (size + 1) : 0;
    HeadSplit first = splitHead(bytes.substr(0, cut));
    HeadSplit split = splitHead(bytes);
    if (first.status == HeadSplit::complete && split.status != HeadSplit::complete) __builtin_trap();
    if (split.status != HeadSplit::complete) return 0;
    HttpHead head = HttpHead::parse(split.head);
    (void)judge(head);
    for (const auto& [name, value] : head.headers) (void)isLocal(value);
    std::string url = newTargetURL(head.path).value_or("about:blank");
    if (!isLoadableURL(url)) url = "about:blank";
    (void)discoveryResponse(discoveryBody(head.path, 9222, url));
    return 0;
}
