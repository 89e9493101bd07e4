#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/Dispatch.h"
#include "platform/WebView.h"

namespace quorvane {

// An offered file's text handed to the page piece by piece as it is read: each piece goes in as a
// script argument of its own (never spliced into a JSON text), and at most two pieces are out
// of the app's hands at a time, read or on their way, so the app holds no more of a file than
// that however large it is. The engine's own body path carries 8 KB a message; these carry
// megabytes.
namespace OfferText {

inline constexpr size_t kPiece = 4 * 1024 * 1024;

// The page function each piece goes to, called as `(key, piece)`; the opener registers it.
inline constexpr const char* kReceiver = "return window[Symbol.for('quorvane.offerText')].get(k)(x);";

// The UTF-8 text of `bytes` as the page's decoder reads it: sequences that are not UTF-8 become
// U+FFFD, and so does a NUL (the engine's script arguments cannot carry one). `tail` receives the
// bytes of a character cut at the end, which belong to the next piece; with `last` none is kept.
std::string pieceText(const char* bytes, size_t size, bool last, std::string& tail);

// Reads `path` and calls the page's receiver for `key` with each piece of its text in order (a
// leading byte order mark left out, as the page's decoder does); `done` hears nothing when every
// piece is in the page, or the failure. `piece` is the bytes read at a time.
void push(Dispatch& dispatch, WebView& web, const std::string& path, const std::string& key,
          std::function<void(std::optional<std::string> failure)> done, size_t piece = kPiece);

}  // namespace OfferText

}  // namespace quorvane
