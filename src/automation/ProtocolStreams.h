#pragma once
#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "platform/Json.h"

namespace quorvane {

// The IO domain's streams of one connection: bytes a command made (a PDF) that the client reads
// in chunks with IO.read and lets go of with IO.close. They go with the connection.
class ProtocolStreams {
public:
    // Keeps `bytes` and gives the handle that reads them.
    std::string open(std::string bytes);
    // IO.read's answer for `params` ({handle, offset?, size?}): the next chunk in Base64 and
    // whether it was the last; none with `error` said for an unknown handle or a bad offset or size.
    std::optional<Json> read(const Json& params, std::string& error);
    // False when there is no such stream.
    bool close(const std::string& handle);
    size_t count() const { return streams_.size(); }

    // A read that names no size gets this many bytes at most; a larger size is cut to kMaxChunk.
    static constexpr size_t kChunk = size_t(1) << 20;
    static constexpr size_t kMaxChunk = size_t(16) << 20;

private:
    struct Stream {
        std::string bytes;
        size_t position = 0;
    };
    std::map<std::string, Stream> streams_;
};

}  // namespace quorvane
