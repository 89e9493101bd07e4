// Bytes straight into the decoder, the way a document's decoded thumb reaches it.

#include "quicklook/thumb/QuorvaneThumb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QuorvaneThumb::image({data, size}, 128);
    return 0;
}
