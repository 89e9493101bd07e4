#pragma once
#include <cstdint>
#include <string>

#include "platform/Json.h"
#include "platform/WebView.h"

namespace quorvane::remote {

// Each world's runtime lives in that world only, in a script-level constant named `name`: the page
// cannot list it, and nothing the runtime hands to page code carries its name or the secret that
// marks its messages to the app. Every answer comes back as its JSON text (read it with
// `answerOf`), made by the runtime's own serializer.
//
// The script that runs one operation ("evaluate", "call", "props", ...) with its params: the
// answer; {"later": id} when an evaluation's or call's value is a thenable to await (the answer
// then comes as the runtime's message {"settled": id, "text": ...}); or {"install": true} when
// the world has no runtime yet.
// `code`, when given, is the client's code as an expression of the script (compiled with it, by
// the engine's own entry that the page's policy on eval does not stop), handed to the operation.
std::string callScript(const std::string& name, const std::string& op, const Json& p, const std::string& code = "");

// A runtime answer as the JSON it carries; an answer that is already a value stays as it is, and
// a text that does not read as JSON is an error.
ScriptResult answerOf(ScriptResult outcome);

// The script, run in each world at document start (and once in a current document that has no
// runtime), that makes the world's runtime before any page script runs and reports every console
// call to the message handler `handler`.
std::string worldScript(const std::string& name, const std::string& secret, const std::string& handler,
                        const std::string& world = "");

// The same for a child frame's world, made through the frame model: the script's value is the
// function that makes the runtime with the frame's poster.
std::string frameWorldScript(const std::string& name, const std::string& secret, const std::string& world);

// The script that defines the binding `binding` through the runtime under `name`.
std::string bindingScript(const std::string& name, const std::string& binding);

// Makes every "objectId" in a runtime answer the client's: the context id, ":", the world's id.
void qualify(Json& value, int64_t contextId);
// The world's own id of a client's objectId for that context, or empty when it is another's.
std::string localId(const std::string& objectId, int64_t contextId);
// The context a client's objectId belongs to, or 0 when it is malformed.
int64_t contextOf(const std::string& objectId);

}  // namespace quorvane::remote
