#pragma once
#include <cstdint>
#include <string>

#include "platform/Json.h"
#include "platform/WebView.h"

namespace quorvane::remote {

// Every answer of the in-page runtime comes back as its JSON text (read it with `answerOf`): the
// engine hands a text over as it is, where an object is rebuilt in the app's own script context
// and turned into JSON text there before it can be read.
//
// The async function body that runs one operation of the in-page runtime; its locals are
// "name" and "secret" (where the world keeps its table), "op" and "p" (the operation's params).
// Each world's table of remote objects lives in that world only; in the page's own world it is
// reached through a name the page cannot know and answers only to the secret.
const std::string& runtimeBody();
// The same call for a world whose runtime is installed: a few lines instead of the whole
// runtime, so a round trip does not parse it again. Answers {"install": true} when the world
// has none yet; the call is then made again with `runtimeBody`.
const std::string& runtimeCallBody();

// The script that runs an evaluation or a call ("evaluate", "call") through the world's runtime
// at once, with no function to build: the answer; {"later": id} when the value is a thenable
// to await (then run "settle" with that id, the operation and its byValue and group); or
// {"install": true} when the world has no runtime yet.
std::string runNowScript(const std::string& name, const std::string& secret, const std::string& op, const Json& p);

// A runtime answer as the JSON it carries; an answer that is already a value stays as it is, and
// a text that does not read as JSON is an error.
ScriptResult answerOf(ScriptResult outcome);

// The page-world script, run at document start, that installs the table before any page script
// and reports every console call to the message handler `handler`.
std::string consoleHook(const std::string& name, const std::string& secret, const std::string& handler,
                        const std::string& world = "");

// Makes every "objectId" in a runtime answer the client's: the context id, ":", the world's id.
void qualify(Json& value, int64_t contextId);
// The world's own id of a client's objectId for that context, or empty when it is another's.
std::string localId(const std::string& objectId, int64_t contextId);
// The context a client's objectId belongs to, or 0 when it is malformed.
int64_t contextOf(const std::string& objectId);

}  // namespace quorvane::remote
