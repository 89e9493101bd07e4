#pragma once
#include "platform/Json.h"
#include "platform/WebView.h"

namespace quorvane::evaluation {

// The async function body that runs a client's expression in the page. Its locals "expr" and
// "wait" come in as named arguments.
extern const char* const kWrapper;

// The evaluation answer ("result" and, when something was thrown, "exceptionDetails") for what
// the wrapper call gave back: a text, boolean or number as itself, anything else described.
Json answer(const ScriptResult& outcome, bool byValue);

}  // namespace quorvane::evaluation
