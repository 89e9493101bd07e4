// The Runtime domain: evaluations on the page socket through the document's evaluator, and in a
// session the remote-object methods of the in-page runtime, per execution context.
#include "automation/CDPRemoteObjects.h"
#include "automation/CDPServer.h"
#include "automation/CDPSessions.h"
#include "automation/Evaluation.h"
#include "automation/Params.h"
#include "app/AppContext.h"

namespace quorvane {

const Domain<CDPServer::Handler>& CDPServer::runtimeDomain() {
    static const Domain<Handler> methods = {
        {"Runtime.enable", &CDPServer::enable},
        {"Runtime.evaluate", &CDPServer::runtimeEvaluate},
    };
    return methods;
}

const Domain<CDPSessions::Handler>& CDPSessions::runtimeDomain() {
    static const Domain<Handler> methods = {
        {"Runtime.enable", &CDPSessions::enable},
        {"Runtime.runIfWaitingForDebugger", &CDPSessions::runIfWaiting},
        {"Runtime.evaluate", &CDPSessions::evaluate},
        {"Runtime.callFunctionOn", &CDPSessions::callFunctionOn},
        {"Runtime.getProperties", &CDPSessions::getProperties},
        {"Runtime.releaseObject", &CDPSessions::releaseObject},
        {"Runtime.releaseObjectGroup", &CDPSessions::releaseObjectGroup},
        {"Runtime.discardConsoleEntries", &CDPSessions::discardConsoleEntries},
        {"Runtime.addBinding", &CDPSessions::addBinding},
        {"Runtime.removeBinding", &CDPSessions::removeBinding},
    };
    return methods;
}

// --- page socket ----------------------------------------------------------------------------

namespace {

// The engine's check, with the latest answers kept: clients send the same few programs over and over.
std::optional<evaluation::Program> programOf(WebView& web, const std::string& expression) {
    static std::map<std::string, std::optional<evaluation::Program>> known;
    if (auto it = known.find(expression); it != known.end()) return it->second;
    auto program = evaluation::splitProgram(expression, [&web](const std::string& s) { return web.compiles(s); });
    if (known.size() >= 64) known.clear();
    known.emplace(expression, program);
    return program;
}

// The functions a call's text arguments would make through the page's Function constructor,
// compiled with the call's script (the runtime hands them out while the call runs); null where
// an argument is no function's text.
std::string readyFunctions(const Json& params, WebView& web) {
    constexpr size_t kLongest = 256 * 1024;
    std::string out = "[";
    if (auto list = params.find("arguments"); list != params.end() && list->is_array()) {
        for (const auto& a : *list) {
            const Json* value = a.is_object() && a.contains("value") ? &a["value"] : nullptr;
            const std::string* text = value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
            bool function = text && text->size() < kLongest &&
                            (text->find("=>") != std::string::npos || text->find("function") != std::string::npos) &&
                            evaluation::readsAsOneValue(*text, [&web](const std::string& s) { return web.compiles(s); });
            out += (out.size() > 1 ? ", " : "") + (function ? "function () { return (" + *text + "\n); }" : std::string("null"));
        }
    }
    return out + "]";
}

// Nothing here can prove that an expression has no side effects, so a client that asks for none
// gets the engine's refusal for a possible one, and its expression does not run.
std::string expressionOf(const Json& params) {
    if (boolParam(params, "throwOnSideEffect")) return "throw new EvalError(\"Possible side-effect in debug-evaluate\")";
    return stringParam(params, "expression");
}

}  // namespace

void CDPServer::runtimeEvaluate(WS& ws, int64_t id, const Json& params) {
    std::string expression = expressionOf(params);
    bool awaitPromise = boolParam(params, "awaitPromise");
    bool byValue = boolParam(params, "returnByValue");
    replyLater(ws, id, [this, expression, awaitPromise, byValue](std::function<void(Json)> done) {
        evaluate(expression, awaitPromise, byValue, std::move(done));
    });
}

// An expression that is not awaited goes straight to the document's evaluator: one short script,
// with no function to build and no arguments to pass, and when it surely reads as one expression
// not even the evaluator's own compile of it. The first in each document goes through the
// wrapper, which leaves the evaluator there.
void CDPServer::evaluate(const std::string& expression, bool awaitPromise, bool byValue, std::function<void(Json)> done) {
    if (!app_.web()) return;
    if (awaitPromise) return evaluateInWrapper(expression, true, byValue, std::move(done));
    auto alive = lifetime_.guard();
    auto script = evaluation::expressionScript(evaluatorName_, expression);
    if (!script) {
        auto program = programOf(*app_.web(), expression);
        // Text that does not compile is the evaluator's to report: nothing of it runs either way.
        if (program ? !program->statements.empty() : app_.web()->compiles(expression))
            return evaluateProgram(expression, program, byValue, std::move(done));
        if (program) script = evaluation::checkedExpressionScript(evaluatorName_, program->expression);
    }
    if (script) {
        app_.web()->evaluate(*script, [this, alive, expression, byValue, done = std::move(done)](const ScriptResult& outcome) {
            if (!alive) return;
            if (!evaluation::expressionScriptDidNotRun(outcome, evaluatorName_)) return done(evaluation::answer(outcome, byValue));
            if (app_.web()) evaluateDirectly(expression, byValue, done);
        });
        return;
    }
    evaluateDirectly(expression, byValue, std::move(done));
}

// A program of several statements runs as a script, as in a session: its declarations stay for
// later evaluations and relative imports resolve against the document. The evaluator that
// describes its value is made first where the document has none (where it has, that script
// fails on the name taken and runs nothing), so the program runs once whatever happens.
void CDPServer::evaluateProgram(const std::string& expression, const std::optional<evaluation::Program>& program,
                                bool byValue, std::function<void(Json)> done) {
    bool described = program.has_value();
    if (described) app_.web()->evaluate(evaluatorScript(), [](const ScriptResult&) {});
    std::string script = described ? evaluation::programScript(evaluatorName_, *program) : expression;
    app_.web()->evaluate(script, lifetime_.bind([described, byValue, done = std::move(done)](const ScriptResult& outcome) {
        // What the statements threw, and a program whose last statement is no expression, are
        // the engine's own answers.
        done(described && !outcome.error ? evaluation::answer(outcome, byValue) : evaluation::socketScriptAnswer(outcome, byValue));
    }));
}

void CDPServer::evaluateDirectly(const std::string& expression, bool byValue, std::function<void(Json)> done) {
    auto alive = lifetime_.guard();
    app_.web()->evaluate(evaluation::directScript(evaluatorName_, expression),
                         [this, alive, expression, byValue, done = std::move(done)](const ScriptResult& outcome) {
                             if (!alive) return;
                             if (!evaluation::evaluatorMissing(outcome)) return done(evaluation::answer(outcome, byValue));
                             if (app_.web()) evaluateInWrapper(expression, false, byValue, done);
                         });
}

void CDPServer::evaluateInWrapper(const std::string& expression, bool awaitPromise, bool byValue,
                                  std::function<void(Json)> done) {
    if (awaitPromise && sessions_) {
        auto program = programOf(*app_.web(), expression);
        std::string thunk = program ? "() => (" + program->expression + "\n)" : "";
        std::string statements = program ? program->statements : "";
        // The statements run before the runtime is asked: its evaluator must be there already.
        if (!statements.empty())
            app_.web()->evaluate(evaluatorScript(), [](const ScriptResult&) {});
        sessions_->awaitForSocket(expression, evaluatorName_, thunk, statements,
                                  lifetime_.bind([this, expression, byValue, done](const ScriptResult& outcome) {
                                      if (!evaluation::evaluatorMissing(outcome))
                                          return done(evaluation::answer(outcome, byValue));
                                      if (app_.web()) callWrapper(expression, true, byValue, done);
                                  }));
        return;
    }
    if (app_.web()) callWrapper(expression, awaitPromise, byValue, std::move(done));
}

// The document has no evaluator yet: the engine's function call makes it and runs the expression.
void CDPServer::callWrapper(const std::string& expression, bool awaitPromise, bool byValue,
                            std::function<void(Json)> done) {
    auto alive = lifetime_.guard();
    app_.web()->evaluate(evaluatorScript(), [](const ScriptResult&) {});
    app_.web()->callAsync(evaluation::wrapper(sessions_->tableName()), {{"expr", expression}, {"wait", awaitPromise}},
                          [alive, byValue, done = std::move(done)](const ScriptResult& outcome) {
                              if (alive) done(evaluation::answer(outcome, byValue));
                          });
}

// --- session --------------------------------------------------------------------------------

void CDPSessions::runIfWaiting(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json&) {
    auto it = sessions_.find(sid);
    if (it != sessions_.end()) it->second->waiting = false;
    reply(ws, id, sid, Json::object());
}


// The program runs as a script, as the engine's own entry runs it: its declarations stay for later
// evaluations, relative imports resolve against the document, and the page's policy on eval does
// not apply.
void CDPSessions::evaluate(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    ensureContexts();
    bool named = false;
    const Context* c = chosenContext(contexts_, params, "contextId", named);
    if (!c) return fail(ws, id, sid, "Cannot find context with specified id");
    WebView* web = server_.webView();
    if (!web) return fail(ws, id, sid, "the page is gone");
    std::string expression = expressionOf(params);
    bool byValue = boolParam(params, "returnByValue");
    auto program = programOf(*web, expression);
    if (!program) {
        // Its last statement is no expression: only the engine's copy of its value comes back.
        Done done = later(ws, id, sid);
        web->evaluateInWorld(c->world, expression, lifetime_.bind([done, byValue](const ScriptResult& outcome) {
            done(evaluation::scriptAnswer(outcome, byValue), "");
        }));
        return;
    }
    Json p = {{"byValue", byValue}, {"wait", boolParam(params, "awaitPromise")}, {"group", stringParam(params, "objectGroup")}};
    if (boolParam(params, "generatePreview")) p["preview"] = true;
    run(*c, "evaluate", std::move(p), later(ws, id, sid), "() => (" + program->expression + "\n)", program->statements);
}

void CDPSessions::callFunctionOn(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    ensureContexts();
    const Context* c = nullptr;
    std::string declaration = stringParam(params, "functionDeclaration");
    WebView* web = server_.webView();
    if (!web) return fail(ws, id, sid, "the page is gone");
    // Compiled in parentheses inside the script that calls it: only when it is one expression.
    if (!evaluation::readsAsOneValue(declaration, [web](const std::string& s) { return web->compiles(s); }))
        return reply(ws, id, sid, evaluation::scriptAnswer({std::nullopt, std::string("SyntaxError: Unexpected token")}, false));
    Json call = {{"byValue", boolParam(params, "returnByValue")},
                 {"wait", boolParam(params, "awaitPromise")},
                 {"group", stringParam(params, "objectGroup")}};
    if (boolParam(params, "generatePreview")) call["preview"] = true;
    if (params.contains("objectId")) {
        std::string error;
        auto object = objectOf(params, error);
        if (!object) return fail(ws, id, sid, error);
        c = object->first;
        call["thisId"] = object->second;
    } else {
        bool named = false;
        c = chosenContext(contexts_, params, "executionContextId", named);
        if (!named) return fail(ws, id, sid, "Either ObjectId or executionContextId or uniqueContextId must be specified");
        if (!c) return fail(ws, id, sid, "Cannot find context with specified id");
    }
    Json args = Json::array();
    if (auto list = params.find("arguments"); list != params.end() && list->is_array()) {
        for (const auto& a : *list) {
            if (!a.is_object()) return fail(ws, id, sid, "Invalid call argument");
            if (auto object = a.find("objectId"); object != a.end()) {
                std::string local = object->is_string() ? remote::localId(object->get<std::string>(), c->id) : "";
                if (local.empty())
                    return fail(ws, id, sid, "Argument should belong to the same JavaScript world as target object");
                args.push_back({{"id", local}});
            } else if (a.contains("unserializableValue")) {
                args.push_back({{"unserializableValue", a["unserializableValue"]}});
            } else if (a.contains("value")) {
                args.push_back({{"value", a["value"]}});
            } else {
                args.push_back(Json::object());
            }
        }
    }
    call["args"] = std::move(args);
    run(*c, "call", std::move(call), later(ws, id, sid), "(" + declaration + "\n), " + readyFunctions(params, *web));
}

void CDPSessions::getProperties(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    std::string error;
    auto object = objectOf(params, error);
    if (!object) return fail(ws, id, sid, error);
    run(*object->first, "props",
        {{"id", object->second},
         {"own", boolParam(params, "ownProperties")},
         {"accessorOnly", boolParam(params, "accessorPropertiesOnly")},
         {"group", stringParam(params, "objectGroup")}},
        later(ws, id, sid));
}

void CDPSessions::releaseObject(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    std::string error;
    auto object = objectOf(params, error);
    // An object of a document that is gone was released with it.
    if (!object) return reply(ws, id, sid, Json::object());
    Done done = later(ws, id, sid);
    run(*object->first, "release", {{"id", object->second}},
        [done](const std::optional<Json>&, const std::string&) { done(Json::object(), ""); });
}

void CDPSessions::releaseObjectGroup(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    runEverywhere("releaseGroup", {{"group", stringParam(params, "objectGroup")}}, later(ws, id, sid));
}

// The console calls the runtimes keep for a later Runtime.enable are let go.
void CDPSessions::discardConsoleEntries(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json&) {
    runEverywhere("discard", Json::object(), later(ws, id, sid));
}

void CDPSessions::runEverywhere(const std::string& op, const Json& args, Done done) {
    if (contexts_.empty()) return done(Json::object(), "");
    auto left = std::make_shared<size_t>(contexts_.size());
    for (const auto& c : contexts_)
        run(c, op, args, [done, left](const std::optional<Json>&, const std::string&) {
            if (--*left == 0) done(Json::object(), "");
        });
}

}  // namespace quorvane
