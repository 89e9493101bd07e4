/*
 * Keeps byte strings in memory under random handles and gives them out piece by piece in Base64.
 * open stores the bytes, read answers from the stream's position and moves it on, and close drops
 * the entry. Reaching the end does not remove a stream, so a client can go back with an offset
 * until it closes the handle.
 */
#include "automation/ProtocolStreams.h"

#include <algorithm>

#include <glib.h>

#include "automation/Base64Text.h"

namespace quorvane {

std::string ProtocolStreams::open(std::string bytes) {
    gchar* uuid = g_uuid_string_random();
    std::string handle = uuid;
    g_free(uuid);
    streams_[handle] = Stream{std::move(bytes), 0};
    return handle;
}

std::optional<Json> ProtocolStreams::read(const Json& params, std::string& error) {
    auto handle = params.find("handle");
    // A missing or non-string handle takes the same path as an unknown one.
    auto it = handle != params.end() && handle->is_string() ? streams_.find(handle->get<std::string>()) : streams_.end();
    if (it == streams_.end()) {
        error = "Invalid stream handle";
        return std::nullopt;
    }
    Stream& stream = it->second;
    size_t size = kChunk;
    if (auto s = params.find("size"); s != params.end() && !s->is_null()) {
        if (!s->is_number_integer() || s->get<int64_t>() <= 0) {
            error = "size must be a positive integer";
            return std::nullopt;
        }
        size = static_cast<size_t>(std::min<int64_t>(s->get<int64_t>(), static_cast<int64_t>(kMaxChunk)));
    }
    if (auto o = params.find("offset"); o != params.end() && !o->is_null()) {
        if (!o->is_number_integer() || o->get<int64_t>() < 0) {
            error = "offset must be a non-negative integer";
            return std::nullopt;
        }
        // An offset beyond the end is pulled back to the end, so the subtraction below cannot wrap
        // and the answer is empty data with eof true. The new position stays for later reads.
        stream.position = static_cast<size_t>(std::min<int64_t>(o->get<int64_t>(), static_cast<int64_t>(stream.bytes.size())));
    }
    size_t length = std::min(size, stream.bytes.size() - stream.position);
    std::string encoded = base64(std::string_view(stream.bytes).substr(stream.position, length));
    stream.position += length;
    // eof comes with the chunk that reaches the end: ten bytes read by four give 4, 4, then 2 with
    // eof true.
    return Json{{"base64Encoded", true}, {"data", std::move(encoded)}, {"eof", stream.position >= stream.bytes.size()}};
}

bool ProtocolStreams::close(const std::string& handle) { return streams_.erase(handle) > 0; }

}  // namespace quorvane
