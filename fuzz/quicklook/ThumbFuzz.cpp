// A whole document in, as the thumbnailer would read it: find the PNG, decode
// it, and hold every classifier to the plain walk on the way.

#include <cstdlib>

#include "quicklook/thumb/QuorvaneThumb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> document(data, size);
    const auto plain = QuorvaneThumb::scanPlain(document);
    for (auto kind : QuorvaneThumb::availableScanKinds())
        if (QuorvaneThumb::scanWith(kind, document) != plain)
            std::abort();
    if (auto png = QuorvaneThumb::pngFromDocument(document))
        QuorvaneThumb::image(*png, 256);
    return 0;
}
