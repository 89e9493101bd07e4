// Frame bytes from a connected client: decode them in arbitrary pieces, then decode every
// message as a command. A small message limit lets the limit paths be reached.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "automation/WebSocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorvane::websocket;
    if (size < 2) return 0;
    Decoder decoder(data[0] & 1 ? 4096 : kMaxMessage);
    size_t piece = 1 + data[1] % 64;
    std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    for (size_t at = 0; at < bytes.size(); at += piece) {
        for (const auto& event : decoder.feed(bytes.substr(at, piece))) {
            if (event.kind == Event::message) (void)decodeCommand(event.payload);
            if (event.kind == Event::close && event.payload.size() > 2) __builtin_trap();
            if (event.kind == Event::fail && event.status != protocolError && event.status != tooBig) __builtin_trap();
        }
    }
    // Whatever it holds back is at most one frame's header and payload.
    if (decoder.buffered() > 14 + kMaxMessage) __builtin_trap();
    (void)frame(text, bytes.substr(0, 70000));
    return 0;
}
