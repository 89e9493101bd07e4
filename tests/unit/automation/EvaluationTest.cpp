/*
 * Checks the text and data steps of evaluating a client's expression, without a page or a server:
 * the outcomes are written by hand as ScriptResult values. One group of tests covers the scripts
 * that are built around an expression, and another how an outcome is read to see whether the
 * evaluator was missing or the script never ran. The rest covers how outcomes become protocol
 * answers. The groups meet in the evaluator's name, which the scripts call and the error texts
 * mention, and in the install answer, which one script gives and evaluatorMissing recognizes.
 */
#include <gtest/gtest.h>

#include "automation/Evaluation.h"

using namespace quorvane;

namespace {

// An outcome that has a value and no error. The other two forms are written out in the tables: an
// error text without a value, and neither of the two when the script gave nothing.
ScriptResult page(Json value) { return {std::move(value), std::nullopt}; }

// An outcome of the engine, asked for by value or not, and the whole answer it gives.
struct AnswerCase {
    const char* name;
    ScriptResult outcome;
    // Decides the form of an object's answer, its content or a handle; numbers, texts and booleans
    // carry their value either way.
    bool byValue;
    // Compared whole, so a member too many fails a case just as a missing one does.
    Json answer;
};

}  // namespace

TEST(Evaluation, EveryOutcomeMapsToItsAnswer) {
    // The outcomes are bare values or descriptors with threw, type, json and description. In a
    // descriptor json is text still to be parsed: "3" becomes the number 3, and the broken "{"
    // becomes null instead of an error. A bare null or array is neither a descriptor nor a simple
    // value and answers as undefined. Threw counts when it is the boolean true, so "yes" is no
    // exception. An object by reference gets the id "obj" and, if it has no description, "Object";
    // a function gets a null value and no id.
    AnswerCase cases[] = {
        {"platform error", {std::nullopt, std::string("JavaScript exception")}, false,
         {{"result", {{"type", "undefined"}}},
          {"exceptionDetails", {{"text", "JavaScript exception"}, {"exception", {{"description", "JavaScript exception"}}}}}}},
        {"no value", {std::nullopt, std::nullopt}, false, {{"result", {{"type", "undefined"}}}}},
        {"a number as itself", page(3), false, {{"result", {{"type", "number"}, {"value", 3}}}}},
        {"a fraction as itself", page(0.5), true, {{"result", {{"type", "number"}, {"value", 0.5}}}}},
        {"a text as itself", page("hi\n"), false, {{"result", {{"type", "string"}, {"value", "hi\n"}}}}},
        {"an empty text", page(""), true, {{"result", {{"type", "string"}, {"value", ""}}}}},
        {"a boolean as itself", page(false), false, {{"result", {{"type", "boolean"}, {"value", false}}}}},
        {"a bare null", page(nullptr), false, {{"result", {{"type", "undefined"}}}}},
        {"an array", page(Json::array({1})), true, {{"result", {{"type", "undefined"}}}}},
        {"thrown Error",
         page({{"threw", true}, {"text", "x"}, {"description", "Error: x\n@eval"}}), false,
         {{"result", {{"type", "object"}, {"subtype", "error"}, {"description", "Error: x\n@eval"}}},
          {"exceptionDetails", {{"text", "x"}, {"exception", {{"description", "Error: x\n@eval"}}}}}}},
        {"thrown without members", page({{"threw", true}}), true,
         {{"result", {{"type", "object"}, {"subtype", "error"}, {"description", ""}}},
          {"exceptionDetails", {{"text", ""}, {"exception", {{"description", ""}}}}}}},
        {"number", page({{"threw", false}, {"type", "number"}, {"json", "3"}, {"description", "3"}}), false,
         {{"result", {{"type", "number"}, {"value", 3}}}}},
        {"string by value", page({{"threw", false}, {"type", "string"}, {"json", "\"hi\""}, {"description", "hi"}}), true,
         {{"result", {{"type", "string"}, {"value", "hi"}}}}},
        {"undefined", page({{"threw", false}, {"type", "undefined"}, {"json", "null"}, {"description", "undefined"}}),
         false, {{"result", {{"type", "undefined"}}}}},
        {"null by reference", page({{"threw", false}, {"type", "object"}, {"json", "null"}, {"description", "null"}}),
         false, {{"result", {{"type", "object"}, {"description", "null"}, {"objectId", "obj"}}}}},
        {"null by value", page({{"threw", false}, {"type", "object"}, {"json", "null"}, {"description", "null"}}), true,
         {{"result", {{"type", "object"}, {"value", nullptr}}}}},
        {"object by reference", page({{"threw", false}, {"type", "object"}, {"json", "{\"a\":1}"}, {"description", "Object"}}),
         false, {{"result", {{"type", "object"}, {"description", "Object"}, {"objectId", "obj"}}}}},
        {"object without description", page({{"threw", false}, {"type", "object"}, {"json", "{}"}}), false,
         {{"result", {{"type", "object"}, {"description", "Object"}, {"objectId", "obj"}}}}},
        {"object by value", page({{"threw", false}, {"type", "object"}, {"json", "{\"a\":[1,2]}"}, {"description", "Object"}}),
         true, {{"result", {{"type", "object"}, {"value", {{"a", {1, 2}}}}}}}},
        {"function", page({{"threw", false}, {"type", "function"}, {"json", "null"}, {"description", "function f() {}"}}),
         false, {{"result", {{"type", "function"}, {"value", nullptr}}}}},
        {"unparseable json", page({{"threw", false}, {"type", "number"}, {"json", "{"}}), false,
         {{"result", {{"type", "number"}, {"value", nullptr}}}}},
        {"no type", page({{"threw", false}, {"json", "5"}}), false, {{"result", {{"type", "undefined"}}}}},
        {"threw not a boolean", page({{"threw", "yes"}, {"type", "boolean"}, {"json", "true"}}), false,
         {{"result", {{"type", "boolean"}, {"value", true}}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(evaluation::answer(c.outcome, c.byValue), c.answer) << c.name;
}

TEST(Evaluation, TheDirectScriptCallsTheNamedEvaluatorWithTheExpressionQuotedOrAsksForIt) {
    // Holds characters that are awkward inside a script literal: a quote, a backslash, a line
    // break, a closing script tag, a line separator and a letter beyond ASCII.
    const std::string expression = "a\"b\\c\n</script>\u2028\u00e9";
    std::string script = evaluation::directScript("__quorvaneEvaluateAB", expression);
    // Typeof on an undeclared name does not throw, so a page without the evaluator answers with
    // the install object instead of a ReferenceError. The expected text is quoted with jsString
    // too, so this pins where the expression goes and not the quoting itself.
    EXPECT_EQ(script, "(typeof __quorvaneEvaluateAB === \"function\" ? __quorvaneEvaluateAB(" + jsString(expression) +
                          ", false) : { install: true })");
}

// The answer must be an object whose install member is the boolean true. The text "install", a
// missing value and an error do not count, nor does an ordinary descriptor.
TEST(Evaluation, OnlyTheInstallAnswerSaysTheEvaluatorIsMissing) {
    struct Case {
        const char* name;
        ScriptResult outcome;
        bool missing;
    } cases[] = {
        {"install", page({{"install", true}}), true},
        {"install false", page({{"install", false}}), false},
        {"install not a boolean", page({{"install", "yes"}}), false},
        {"a descriptor", page({{"threw", false}, {"type", "object"}, {"json", "{}"}}), false},
        {"a text", page("install"), false},
        {"no value", {std::nullopt, std::nullopt}, false},
        {"an error", {std::nullopt, std::string("failed")}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(evaluation::evaluatorMissing(c.outcome), c.missing) << c.name;
}

// A text that passes is put between parentheses, so it must mean the same there as on its own.
// Alone, {a: 1} is a block that yields 1, but in parentheses it is an object; a function
// declaration would no longer declare its name. When that is in doubt the answer is no script,
// even for valid expressions such as a regular expression literal or an accented name.
TEST(Evaluation, OnlyTextsThatSurelyReadAsOneExpressionRunWithoutTheEvaluatorsCompile) {
    // The text "a) + (b" balances against the added parentheses and would compile although it is
    // no expression, and "1 // note" would comment out what follows it. Brackets inside quoted
    // texts do not count, so the fourth case passes. Keywords match as whole words: async_ready is
    // accepted, async function is not.
    struct Case {
        const char* expression;
        bool direct;
    } cases[] = {
        {"1+2", true},
        {"  document.title", true},
        {"({a: 1}).a", true},
        {"\"a)\" + ')' + \"\\\"(\"", true},
        {"f(x, [1, {b: 2}])", true},
        {"x ? y : z", true},
        {"async_ready", true},
        {"{a: 1}", false},           // a block, not an object
        {"function f() {}", false},  // a declaration
        {"class A {}", false},
        {"async function f() {}", false},
        {"let x = 1", false},
        {"var x = 1", false},
        {"throw new Error()", false},
        {"1; 2", false},
        {"1 // note", false},
        {"/a)/.test(s)", false},
        {"`${a})`", false},
        {"a\n(b)", false},
        {"a) + (b", false},
        {"(a", false},
        {"[1)", false},
        {"\"open", false},
        {"\"a\\", false},
        {"x <!-- y", false},
        {"\\u0061", false},
        {"caf\xc3\xa9", false},
        {"#x in y", false},
        {"", false},
        {"   ", false},
    };
    for (const auto& c : cases) {
        auto script = evaluation::expressionScript("__quorvaneEvaluateAB", c.expression);
        EXPECT_EQ(script.has_value(), c.direct) << c.expression;
        if (script) {
            // The text goes in unchanged, leading blanks included. The inner parentheses keep it a
            // single argument, and the try hands what the expression throws to the evaluator, so
            // it does not come back as an engine error.
            EXPECT_EQ(*script, std::string("try { __quorvaneEvaluateAB.d((") + c.expression +
                                   ")) } catch (e) { __quorvaneEvaluateAB.t(e) }");
        }
    }
}

// Running an expression twice would repeat its side effects, so a retry is right when the outcome
// proves that none of it ran.
TEST(Evaluation, AnExpressionScriptIsRetriedOnlyWhenNothingOfItRan) {
    const std::string name = "__quorvaneEvaluateAB";
    // A SyntaxError reported by the engine means that the script did not compile. A missing
    // variable counts when it is the evaluator itself; if it is x, the expression had already
    // started. A syntax error thrown while running, as by JSON.parse, is caught by the script and
    // arrives as a value, so it is no ground for a retry.
    struct Case {
        const char* name;
        ScriptResult outcome;
        bool didNotRun;
    } cases[] = {
        {"did not compile", {std::nullopt, std::string("about:blank:1: SyntaxError: Unexpected token ')'")}, true},
        {"no evaluator", {std::nullopt, "http://x/:1:9: ReferenceError: Can't find variable: " + name}, true},
        {"another missing name", {std::nullopt, std::string("about:blank:1:9: ReferenceError: Can't find variable: x")}, false},
        {"the page went away", {std::nullopt, std::string("The page was closed")}, false},
        {"an answer", page(3), false},
        {"a thrown syntax error, caught", page({{"threw", true}, {"text", "SyntaxError: JSON Parse error"}}), false},
    };
    for (const auto& c : cases) EXPECT_EQ(evaluation::expressionScriptDidNotRun(c.outcome, name), c.didNotRun) << c.name;
}

TEST(Evaluation, AProgramsOwnValueAnswersAsTheSessionProtocolDoes) {
    // The engine reports a node as an error text, and the flag tells that the script did run but
    // its value could not be copied. Without the flag, this outcome would look like a failure.
    ScriptResult node{std::nullopt, std::string("Unsupported result type")};
    node.valueNotCopied = true;
    struct Case {
        const char* name;
        ScriptResult outcome;
        bool byValue;
        Json result;
        bool threw;
    } cases[] = {
        {"a node by value is an empty object", node, true, {{"type", "object"}, {"value", Json::object()}}, false},
        {"a node by reference is an object", node, false, {{"type", "object"}, {"className", "Object"}, {"description", "Object"}}, false},
        {"a thrown error keeps its name", {std::nullopt, std::string("http://x/:3:1: TypeError: x is not a function")}, false,
         {{"type", "object"}, {"subtype", "error"}, {"className", "TypeError"}, {"description", "TypeError: x is not a function"}}, true},
        {"no value is undefined", {std::nullopt, std::nullopt}, true, {{"type", "undefined"}}, false},
        {"an array by value", page(Json::array({1, 2})), true, {{"type", "object"}, {"value", Json::array({1, 2})}}, false},
        {"an array by reference", page(Json::array({1, 2})), false,
         {{"type", "object"}, {"className", "Array"}, {"description", "Array(2)"}, {"subtype", "array"}}, false},
    };
    for (const auto& c : cases) {
        Json answer = evaluation::scriptAnswer(c.outcome, c.byValue);
        EXPECT_EQ(answer["result"], c.result) << c.name;
        // The exception's content is not compared here, just whether there is one; its shape is
        // checked for the page socket below.
        EXPECT_EQ(answer.contains("exceptionDetails"), c.threw) << c.name;
    }
}

// On the page socket, in the evaluator's own shapes: an object by reference is "obj", a throw is
// its text and description without the engine's place.
TEST(Evaluation, AProgramsOwnValueAnswersOnThePageSocketAsTheEvaluatorDoes) {
    // The address in the third-last colon-separated form has a port of its own, so the place must
    // be cut after :3:1 and not at the first colon. The text then loses the class name, leaving "x
    // is not a function", while the description keeps it. In "plain: words" the part before the
    // colon is no error class, so text and description both stay whole.
    AnswerCase cases[] = {
        {"an object by reference", page(Json::object({{"a", 1}})), false,
         {{"result", {{"type", "object"}, {"description", "Object"}, {"objectId", "obj"}}}}},
        {"an object by value", page(Json::object({{"a", 1}})), true, {{"result", {{"type", "object"}, {"value", {{"a", 1}}}}}}},
        {"a number", page(1), false, {{"result", {{"type", "number"}, {"value", 1}}}}},
        {"a thrown error", {std::nullopt, std::string("http://127.0.0.1:8000/a.html:3:1: TypeError: x is not a function")}, false,
         {{"result", {{"type", "object"}, {"subtype", "error"}, {"description", "TypeError: x is not a function"}}},
          {"exceptionDetails", {{"text", "x is not a function"}, {"exception", {{"description", "TypeError: x is not a function"}}}}}}},
        {"a thrown text", {std::nullopt, std::string("about:blank:1:14: plain: words")}, false,
         {{"result", {{"type", "object"}, {"subtype", "error"}, {"description", "plain: words"}}},
          {"exceptionDetails", {{"text", "plain: words"}, {"exception", {{"description", "plain: words"}}}}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(evaluation::socketScriptAnswer(c.outcome, c.byValue), c.answer) << c.name;
}
