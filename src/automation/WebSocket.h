#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Json.h"

namespace quorvane::websocket {

// A frame or a reassembled message above this closes the connection with 1009.
constexpr uint64_t kMaxMessage = 256ull * 1024 * 1024;

enum Opcode : uint8_t { continuation = 0, text = 1, binary = 2, close = 8, ping = 9, pong = 10 };
enum CloseStatus : uint16_t { protocolError = 1002, tooBig = 1009 };

// The Sec-WebSocket-Accept value for a client's key.
std::string acceptValue(std::string_view key);
// The whole 101 answer to an upgrade request.
std::string upgradeResponse(std::string_view key);
// One unmasked final frame.
std::string frame(uint8_t opcode, std::string_view payload);

// What the byte stream from a client amounts to, in order.
struct Event {
    enum Kind { message, ping, close, fail } kind;
    // message: the reassembled payload; ping: its payload; close: the first two bytes of the
    // client's payload, to be echoed.
    std::string payload;
    // fail: the status to close with.
    uint16_t status = 0;
};

// Splits a client's bytes into frames and reassembles fragmented messages. After a close or a
// failure it takes nothing more.
class Decoder {
public:
    explicit Decoder(uint64_t limit = kMaxMessage) : limit_(limit) {}
    std::vector<Event> feed(std::string_view bytes);
    bool finished() const { return finished_; }
    size_t buffered() const { return buf_.size() - start_; }

private:
    std::string buf_;
    size_t start_ = 0;  // the consumed prefix of buf_, dropped once per feed
    std::string frag_;
    bool finished_ = false;
    uint64_t limit_;
};

// A protocol command: an integral "id", a string "method", object "params" (else empty).
struct Command {
    int64_t id = 0;
    std::string method;
    Json params = Json::object();
    // The flat session the command is for; none for the connection itself.
    std::optional<std::string> sessionId;
};
std::optional<Command> decodeCommand(std::string_view message);

}  // namespace quorvane::websocket
