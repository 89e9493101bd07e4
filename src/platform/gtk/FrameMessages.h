#pragma once

// The messages between the app and its web process extension of the frame model. Frames are
// named by the engine's frame id; 0 is the main frame.
namespace quorvane::frames {

// Web process to app, no reply.
constexpr const char* kNavigated = "quorvane.frames.navigated";  // (ttssb) frame, parent, name, url, loaded
constexpr const char* kDetached = "quorvane.frames.detached";    // (t) frame
constexpr const char* kLifecycle = "quorvane.frames.lifecycle";  // (ts) frame, "DOMContentLoaded" or "load"
constexpr const char* kPost = "quorvane.frames.post";            // (ts) frame, a runtime message as JSON
constexpr const char* kNavigating = "quorvane.frames.navigating";  // (ts) frame, the address its document is asked from

// App to web process; the reply's name is its kind, its parameter a text.
constexpr const char* kEvaluate = "quorvane.frames.evaluate";      // (tssb) frame, world, script, with poster
constexpr const char* kOwnedFrame = "quorvane.frames.owned-frame";  // (ts) frame, path: the child frame id or "0"
constexpr const char* kFrameOwner = "quorvane.frames.frame-owner";  // (t) frame: {"frame", "path"} of its owner
constexpr const char* kWithOwner = "quorvane.frames.with-owner";    // (tsts) frame, world, child, function: its value
constexpr const char* kInsertText = "quorvane.frames.insert-text";  // (s) text: whether a child frame had the focus
constexpr const char* kStartScripts = "quorvane.frames.start-scripts";  // (a(ssb)) world, source, with poster

constexpr const char* kValue = "value";  // JSON text
constexpr const char* kUndefined = "undefined";
constexpr const char* kFailed = "failed";  // the error's text

}  // namespace quorvane::frames
