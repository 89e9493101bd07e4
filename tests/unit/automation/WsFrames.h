/*
 * Builds the bytes of single WebSocket frames as a client sends them, and cuts the bytes a server
 * has sent back into frames. Both directions work on plain strings, so a test can join, split or
 * damage the data before handing it on. The code shares nothing with the codec under test, so a
 * mistake there is not mirrored here.
 */
#pragma once
// Client-side frames for driving the server's codec in tests.
#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::testing {

// With fin false the frame is a fragment to be followed by continuation frames. A forceCode of 0
// or more replaces the length code that the size would give, which allows a long form for a short
// payload.
inline std::string clientFrame(uint8_t opcode, const std::string& payload, bool fin = true, bool masked = true,
                               int forceCode = -1) {
    std::string out;
    out.push_back(static_cast<char>((fin ? 0x80 : 0) | opcode));
    uint64_t n = payload.size();
    char mask = masked ? char(0x80) : 0;
    // Codes up to 125 are the length itself, while 126 and 127 announce two or eight bytes that
    // follow. 300 bytes give 126 and then 01 2c.
    int code = forceCode >= 0 ? forceCode : (n <= 125 ? int(n) : n <= 0xffff ? 126 : 127);
    out.push_back(static_cast<char>(mask | code));
    if (code == 126) {
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(n & 0xff));
    } else if (code == 127) {
        for (int s = 56; s >= 0; s -= 8) out.push_back(static_cast<char>((n >> s) & 0xff));
    }
    // A fixed key gives the same bytes on every run.
    const unsigned char key[4] = {0x37, 0xfa, 0x21, 0x3d};
    if (masked) out.append(reinterpret_cast<const char*>(key), 4);
    for (size_t i = 0; i < payload.size(); ++i)
        out.push_back(masked ? static_cast<char>(payload[i] ^ key[i % 4]) : payload[i]);
    return out;
}

inline std::string closeStatus(uint16_t status, const std::string& reason = "") {
    // The status goes first, high byte first: 1000 becomes 03 e8.
    return std::string{static_cast<char>(status >> 8), static_cast<char>(status & 0xff)} + reason;
}

}  // namespace quorvane::testing

namespace quorvane::testing {

// A server frame as it was sent: final bit, opcode, payload, and whether it was masked.
struct ServerFrame {
    bool fin;
    uint8_t opcode;
    bool masked;
    std::string payload;
};

// Takes every whole frame off the front of `bytes`.
inline std::vector<ServerFrame> takeFrames(std::string& bytes) {
    std::vector<ServerFrame> out;
    for (;;) {
        if (bytes.size() < 2) break;
        auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        uint64_t n = p[1] & 0x7f;
        size_t header = 2;
        if (n == 126) {
            // Wherever bytes are still lacking, the loop stops before anything is erased, so the
            // caller can append more and call again.
            if (bytes.size() < 4) break;
            n = (uint64_t(p[2]) << 8) | p[3];
            header = 4;
        } else if (n == 127) {
            if (bytes.size() < 10) break;
            n = 0;
            for (int i = 2; i < 10; ++i) n = (n << 8) | p[i];
            header = 10;
        }
        bool masked = p[1] & 0x80;
        size_t start = header + (masked ? 4 : 0);
        if (bytes.size() < start + n) break;
        // The payload is copied as it was sent, past the key if there is one, and is not unmasked.
        out.push_back({bool(p[0] & 0x80), uint8_t(p[0] & 0x0f), masked, bytes.substr(start, n)});
        bytes.erase(0, start + n);
    }
    return out;
}

}  // namespace quorvane::testing
