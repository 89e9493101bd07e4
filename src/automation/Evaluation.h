#pragma once
#include "platform/Json.h"
#include "platform/WebView.h"

namespace quorvane::evaluation {

// The async function body that runs a client's expression in the page. Its locals "expr",
// "wait" and "name" come in as named arguments; it leaves the evaluator on the page under `name`.
const std::string& wrapper();

// The script that runs `expression` (not awaited) through the evaluator named `name`, or answers
// {"install": true} when this document has none yet.
std::string directScript(const std::string& name, const std::string& expression);

// Whether a direct script found no evaluator in the page.
bool evaluatorMissing(const ScriptResult& outcome);

// The evaluation answer ("result" and, when something was thrown, "exceptionDetails") for what
// the wrapper call gave back: a text, boolean or number as itself, anything else described.
Json answer(const ScriptResult& outcome, bool byValue);

}  // namespace quorvane::evaluation
