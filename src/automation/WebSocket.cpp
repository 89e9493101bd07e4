/*
 * Implements the server side of a WebSocket connection on plain strings, with no socket of its
 * own. upgradeResponse answers the handshake, Decoder::feed turns incoming bytes into events,
 * decodeCommand reads a message's text as a command, and frame packs what goes back. The Decoder
 * carries unfinished frames and message fragments from one feed to the next, so input may be split
 * at any byte.
 */
#include "automation/WebSocket.h"

#include <cmath>

#include <glib.h>

#include "automation/Base64Text.h"

namespace quorvane::websocket {

std::string acceptValue(std::string_view key) {
    static const char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    GChecksum* sha = g_checksum_new(G_CHECKSUM_SHA1);
    g_checksum_update(sha, reinterpret_cast<const guchar*>(key.data()), static_cast<gssize>(key.size()));
    // The size without the terminating NUL is hashed; with it the digest would differ and the
    // client would reject the handshake.
    g_checksum_update(sha, reinterpret_cast<const guchar*>(kGuid), sizeof kGuid - 1);
    guint8 digest[20];
    gsize length = sizeof digest;
    g_checksum_get_digest(sha, digest, &length);
    g_checksum_free(sha);
    return base64(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string upgradeResponse(std::string_view key) {
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
           acceptValue(key) + "\r\n\r\n";
}

std::string frame(uint8_t opcode, std::string_view payload) {
    std::string out;
    uint64_t size = payload.size();
    // Ten bytes is the largest header written here: two fixed bytes and an eight-byte length.
    out.reserve(payload.size() + 10);
    out.push_back(static_cast<char>(0x80 | (opcode & 0x0f)));
    // The shortest length form is chosen, with longer lengths in big-endian order. A payload of
    // 300 bytes is written as 126, 0x01, 0x2C.
    if (size <= 125) {
        out.push_back(static_cast<char>(size));
    } else if (size <= 0xffff) {
        out.push_back(static_cast<char>(126));
        out.push_back(static_cast<char>(size >> 8));
        out.push_back(static_cast<char>(size & 0xff));
    } else {
        out.push_back(static_cast<char>(127));
        for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((size >> shift) & 0xff));
    }
    out.append(payload);
    return out;
}

// Appends the bytes and takes out as many complete frames as there are. An incomplete frame stays
// in buf_ with start_ still at its first byte, so its header is parsed again on the next call.
std::vector<Event> Decoder::feed(std::string_view bytes) {
    std::vector<Event> events;
    if (finished_) return events;
    buf_.append(bytes);
    // start_ has to return to zero along with the emptied buffer, or buffered() would subtract
    // past zero.
    auto fail = [&](uint16_t status) {
        events.push_back({Event::fail, {}, status});
        finished_ = true;
        buf_.clear();
        frag_.clear();
        start_ = 0;
    };
    while (!finished_) {
        size_t have = buf_.size() - start_;
        if (have < 2) break;
        const auto* p = reinterpret_cast<const unsigned char*>(buf_.data() + start_);
        bool fin = p[0] & 0x80;
        uint8_t opcode = p[0] & 0x0f;
        bool masked = p[1] & 0x80;
        uint64_t length = p[1] & 0x7f;
        size_t header = 2;
        if (length == 127) {
            if (have < 10) break;
            length = 0;
            for (int i = 2; i < 10; ++i) length = (length << 8) | p[i];
            header = 10;
            // A 64-bit length must have its top bit clear.
            if (length >> 63) {
                fail(protocolError);
                break;
            }
        } else if (length == 126) {
            if (have < 4) break;
            length = (uint64_t(p[2]) << 8) | p[3];
            header = 4;
        }
        // Refused as soon as the header says so: nothing of an oversized frame is kept.
        bool isData = opcode == continuation || opcode == text || opcode == binary;
        // The first test bounds `length` before it enters the sum. Only data frames count towards
        // the message size, because control frames may arrive between its fragments.
        if (length > limit_ || (isData && frag_.size() + length > limit_)) {
            fail(tooBig);
            break;
        }
        size_t keyAt = header;
        size_t payloadAt = header + (masked ? 4 : 0);
        // Waits for the whole frame, mask key included, before anything is consumed.
        if (have < payloadAt + length) break;
        std::string payload(reinterpret_cast<const char*>(p + payloadAt), static_cast<size_t>(length));
        if (masked) {
            const unsigned char* key = p + keyAt;
            // Unmasking repeats the four key bytes over the payload: byte 5 is combined with key
            // byte 1.
            for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ key[i % 4]);
        }
        start_ += payloadAt + static_cast<size_t>(length);

        if (isData) {
            frag_.append(payload);
            // Fragments gather in frag_ until a frame with the final bit arrives. An unfragmented
            // message takes the same path in one step.
            if (fin) {
                events.push_back({Event::message, std::move(frag_), 0});
                frag_.clear();
            }
        } else if (opcode == ping) {
            // A ping is reported at once and leaves frag_ alone, so a message in progress
            // continues after it. Opcodes without a branch here, pong among them, are consumed
            // without an event.
            events.push_back({Event::ping, std::move(payload), 0});
        } else if (opcode == close) {
            // Whatever follows the close in the buffer is dropped, and later feeds return no
            // events.
            events.push_back({Event::close, payload.substr(0, 2), 0});
            finished_ = true;
            buf_.clear();
            frag_.clear();
            start_ = 0;
        }
    }
    // Erasing moves the remaining bytes, so it is done once after the loop and not for each frame.
    if (start_ > 0) {
        buf_.erase(0, start_);
        start_ = 0;
    }
    return events;
}

std::optional<Command> decodeCommand(std::string_view message) {
    auto decoded = parseJsonLimited(message, kMaxMessage);
    if (!decoded || !decoded->is_object()) return std::nullopt;
    const Json& parsed = *decoded;
    auto id = parsed.find("id");
    auto method = parsed.find("method");
    if (id == parsed.end() || method == parsed.end() || !method->is_string()) return std::nullopt;
    Command out;
    // Tested first because is_number_integer holds for unsigned numbers too, and one above
    // INT64_MAX would not fit the id.
    if (id->is_number_unsigned()) {
        uint64_t u = id->get<uint64_t>();
        if (u > uint64_t(INT64_MAX)) return std::nullopt;
        out.id = static_cast<int64_t>(u);
    } else if (id->is_number_integer()) {
        out.id = id->get<int64_t>();
    } else if (id->is_number_float()) {
        // 7.0 is accepted as 7 and 7.5 is refused. The bound is 2^53, up to which a double holds
        // every integer.
        double d = id->get<double>();
        // Integral values only, and only those a reply can carry back exactly.
        if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9007199254740992.0) return std::nullopt;
        out.id = static_cast<int64_t>(d);
    } else {
        return std::nullopt;
    }
    out.method = method->get<std::string>();
    auto params = parsed.find("params");
    // Params of another type are ignored, not refused, and leave the empty object in place.
    if (params != parsed.end() && params->is_object()) out.params = *params;
    auto session = parsed.find("sessionId");
    if (session != parsed.end() && session->is_string()) out.sessionId = session->get<std::string>();
    return out;
}

}  // namespace quorvane::websocket
