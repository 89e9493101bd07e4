#pragma once
#include <string>

#include "platform/Json.h"
#include "platform/WebView.h"

namespace quorvane {

class AppContext;

// The channel from the page to the application: the page script injected at document start
// of the top frame, and the handler of the page's posts to "native".
namespace Bridge {

// The page script. `secret` stays in the script's closure and goes with every post, since the
// engine does not tell the handler which frame posted: a sub-frame never has it.
std::string pageScript(const std::string& version, bool dev, const std::string& secret);
using quorvane::jsString;
// Answers one post exactly once, on the main thread. `message` is {"secret", "body"}.
void handle(const Json& message, AppContext& app, const ReplyFn& reply);

// The largest text "clipboardWrite" takes, in UTF-8 bytes.
constexpr size_t kClipboardLimit = 63'999'999;
// How long after a key or button press the page may read the clipboard, in seconds.
constexpr double kClipboardReadWindow = 3.0;

}  // namespace Bridge

}  // namespace quorvane
