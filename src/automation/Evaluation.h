#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/Json.h"
#include "platform/WebView.h"

namespace quorvane::evaluation {

// The async function body that runs a client's expression in the page with an evaluator of its
// own. Its locals "expr" and "wait" come in as named arguments. `runtime` names the page world's
// runtime, whose serializer the evaluator uses.
std::string wrapper(const std::string& runtime);

// The script that leaves the evaluator under `name` in each new document as it starts, before
// the page's own scripts run (and could replace what it works with), after the runtime's.
std::string documentStartScript(const std::string& name, const std::string& runtime);

// The script that runs `expression` (not awaited) through the evaluator named `name`, or answers
// {"install": true} when this document has none yet.
std::string directScript(const std::string& name, const std::string& expression);

// A script that runs `expression` as it stands inside a call of the evaluator's describer, with
// no second compile through eval, when the text surely reads as one expression; none otherwise.
// It fails as a whole (and nothing of it has run) when it does not compile or the document has no
// evaluator yet: the caller then takes the direct script.
std::optional<std::string> expressionScript(const std::string& name, const std::string& expression);

// The engine's own check that a text compiles as a script; it runs nothing.
using Compiles = std::function<bool(const std::string&)>;

// A client's program as a script runs it: the statements before its last one, to run as they
// stand (their declarations stay, as a script's do), and that last one, an expression whose value
// is the answer. None when the last statement is no expression (the program then runs as a
// script of its own, and only the engine's copy of its value comes back).
struct Program {
    std::string statements;
    std::string expression;
};
std::optional<Program> splitProgram(const std::string& program, const Compiles& compiles);

// Whether `text` is one expression (a function's declaration), so that it can be compiled in
// parentheses inside a larger script without changing what the rest of that script means.
bool readsAsOneValue(const std::string& text, const Compiles& compiles);

// The session answer of a program that ran as a script of its own, from the engine's copy of its
// value or its error text.
Json scriptAnswer(const ScriptResult& outcome, bool byValue);

// The page socket's answer of the same: its error as the evaluator describes a throw, an object
// by reference as "obj".
Json socketScriptAnswer(const ScriptResult& outcome, bool byValue);

// A program's statements as they stand (their declarations stay, as a script's do), then its last
// expression described by the evaluator named `name`, which must be in the document already:
// one script, so relative imports resolve against the document.
std::string programScript(const std::string& name, const Program& program);

// The same for an expression the engine's parser found to be one (evaluation::splitProgram):
// any text, compiled with the script, so relative imports resolve against the document.
std::string checkedExpressionScript(const std::string& name, const std::string& expression);

// Whether an expression script's failure is one of those two, so that running the expression
// another way cannot run it twice.
bool expressionScriptDidNotRun(const ScriptResult& outcome, const std::string& name);

// Whether a direct script found no evaluator in the page.
bool evaluatorMissing(const ScriptResult& outcome);

// The evaluation answer ("result" and, when something was thrown, "exceptionDetails") for what
// the wrapper call gave back: a text, boolean or number as itself, anything else described.
Json answer(const ScriptResult& outcome, bool byValue);

}  // namespace quorvane::evaluation
