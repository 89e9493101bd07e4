#include "automation/Evaluation.h"
#include "scripts/automation/EvaluateOnce.js.h"
#include "scripts/automation/Evaluator.js.h"

#include <glib.h>

#include <algorithm>
#include <string_view>

namespace quorvane::evaluation {

namespace {

// The evaluator, made with the world's runtime named `runtime` where the document has one.
std::string evaluatorOf(const std::string& runtime) {
    return "(" + std::string(scripts::automation::Evaluator) + ")(typeof " + runtime + " === \"object\" && " + runtime +
           " !== null ? " + runtime + " : null)";
}

}  // namespace

// For a document that has no evaluator yet; the caller leaves one there with the script of
// documentStartScript.
std::string wrapper(const std::string& runtime) {
    return "return await (" + std::string(scripts::automation::EvaluateOnce) + ")(" + evaluatorOf(runtime) + ", expr, wait);";
}

std::string documentStartScript(const std::string& name, const std::string& runtime) {
    // A script-level constant: the page can call it only by its name, and cannot list it.
    return "const " + name + " = " + evaluatorOf(runtime) + ";";
}

std::string directScript(const std::string& name, const std::string& expression) {
    // `name` is pasted in as code and must be a plain identifier, while the expression travels as
    // a string literal. typeof does not throw on an undeclared name, so a new document yields the
    // install marker. Passing false means a promise is described, not awaited.
    return "(typeof " + name + " === \"function\" ? " + name + "(" + jsString(expression) +
           ", false) : { install: true })";
}

namespace {

// Words that begin a statement or a declaration: text that starts with one means something else
// (or nothing) as an expression.
bool startsWithStatementWord(std::string_view text) {
    static const std::string_view words[] = {"async",  "await", "break", "class",    "const",  "continue", "debugger",
                                             "do",     "export", "for",  "function", "if",     "import",   "let",
                                             "return", "switch", "throw", "try",     "var",    "while",    "with",
                                             "yield"};
    size_t end = 0;
    while (end < text.size() && (g_ascii_isalnum(text[end]) || text[end] == '_' || text[end] == '$')) ++end;
    std::string_view first = text.substr(0, end);
    for (std::string_view word : words)
        if (first == word) return true;
    return false;
}

// Whether `expression` is read the same as a parenthesized expression as it is as a script, on a
// scan that knows only quoted texts: one line of plain ASCII with no comment, regular expression,
// template, statement separator or escape outside quotes, every bracket closed in order, not
// starting with a block or a statement word. Anything else is left to the evaluator.
bool readsAsOneExpression(const std::string& expression) {
    size_t start = expression.find_first_not_of(" \t");
    if (start == std::string::npos) return false;
    std::string_view text(expression);
    text.remove_prefix(start);
    if (text[0] == '{' || startsWithStatementWord(text)) return false;
    if (text.find("<!") != std::string_view::npos || text.find("-->") != std::string_view::npos) return false;
    std::string closers;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || byte < 0x20 || c == '/' || c == '`' || c == ';' || c == '#' || c == '\\') return false;
        if (c == '"' || c == '\'') {
            // A quoted text runs to its unescaped closing quote, on this line.
            for (++i;; ++i) {
                if (i >= text.size()) return false;
                auto inner = static_cast<unsigned char>(text[i]);
                if (inner < 0x20 || inner >= 0x80) return false;
                if (text[i] == '\\') {
                    if (++i >= text.size() || static_cast<unsigned char>(text[i]) < 0x20) return false;
                } else if (text[i] == c) {
                    break;
                }
            }
        } else if (c == '(' || c == '[' || c == '{') {
            closers.push_back(c == '(' ? ')' : c == '[' ? ']' : '}');
        } else if (c == ')' || c == ']' || c == '}') {
            if (closers.empty() || closers.back() != c) return false;
            closers.pop_back();
        }
    }
    return closers.empty();
}

// Past white space and comments.
size_t significant(std::string_view text, size_t at) {
    while (at < text.size()) {
        if (g_ascii_isspace(text[at])) {
            ++at;
        } else if (text.compare(at, 2, "//") == 0) {
            at = text.find('\n', at);
        } else if (text.compare(at, 2, "/*") == 0) {
            size_t end = text.find("*/", at + 2);
            at = end == std::string_view::npos ? end : end + 2;
        } else {
            break;
        }
    }
    return std::min(at, text.size());
}

bool wordAt(std::string_view text, size_t at, std::string_view word) {
    if (text.compare(at, word.size(), word) != 0) return false;
    size_t end = at + word.size();
    return end >= text.size() || !(g_ascii_isalnum(text[end]) || text[end] == '_' || text[end] == '$');
}

// Whether a script whose text is `text` is one expression statement, meaning as a script what it
// means in parentheses: it compiles both ways (so its brackets match, and nothing in it can close
// the parentheses early), and it begins with none of the tokens that make a statement of what
// would otherwise be an expression.
bool oneExpression(std::string_view text, const Compiles& compiles) {
    size_t start = significant(text, 0);
    if (start >= text.size() || text[start] == '{') return false;
    if (wordAt(text, start, "function") || wordAt(text, start, "class") || wordAt(text, start, "let")) return false;
    if (wordAt(text, start, "async")) {
        size_t next = start + 5;
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) ++next;
        if (wordAt(text, next, "function")) return false;
    }
    std::string own(text);
    return compiles(own) && compiles("(" + own + "\n)");
}

}  // namespace

std::optional<Program> splitProgram(const std::string& program, const Compiles& compiles) {
    // Longer programs than this go as a script of their own: each try compiles what comes before.
    constexpr size_t kLongest = 1 << 20;
    constexpr int kTries = 16;
    if (program.size() > kLongest) return std::nullopt;
    std::string_view text(program);
    // A last semicolon changes nothing of the value, wherever it is.
    while (!text.empty() && (g_ascii_isspace(text.back()) || text.back() == ';')) text.remove_suffix(1);
    if (oneExpression(text, compiles)) return Program{"", std::string(text)};
    int tries = 0;
    for (size_t at = text.rfind(';'); at != std::string_view::npos && tries < kTries;
         at = at == 0 ? std::string_view::npos : text.rfind(';', at - 1)) {
        // The statements before must end where this semicolon does: not in a comment of its line,
        // which would run on into the expression in the whole program.
        size_t line = text.rfind('\n', at);
        std::string_view head = text.substr(line == std::string_view::npos ? 0 : line + 1, at - (line == std::string_view::npos ? 0 : line + 1));
        if (head.find("//") != std::string_view::npos || head.find("<!--") != std::string_view::npos ||
            head.find("-->") != std::string_view::npos)
            continue;
        ++tries;
        std::string_view last = text.substr(at + 1);
        if (!oneExpression(last, compiles)) continue;
        std::string statements(text.substr(0, at + 1));
        if (!compiles(statements)) continue;
        return Program{std::move(statements), std::string(last)};
    }
    return std::nullopt;
}

bool readsAsOneValue(const std::string& text, const Compiles& compiles) {
    // In parentheses and in brackets alike: text that closes one early cannot close the other.
    return compiles("(" + text + "\n)") && compiles("[" + text + "\n]");
}

namespace {

// The engine's text of a script's error is "place: Name: message": the name, and the text
// without the place.
std::pair<std::string, std::string> scriptError(std::string e) {
    // The place ends at the first ":LINE:COLUMN: ".
    for (size_t at = e.find(": "); at != std::string::npos; at = e.find(": ", at + 1)) {
        size_t i = at, digits = 0;
        while (i > 0 && g_ascii_isdigit(e[i - 1])) --i, ++digits;
        if (!digits || i == 0 || e[i - 1] != ':') continue;
        size_t j = i - 1, more = 0;
        while (j > 0 && g_ascii_isdigit(e[j - 1])) --j, ++more;
        if (!more || j == 0 || e[j - 1] != ':') continue;
        e = e.substr(at + 2);
        break;
    }
    for (size_t at = e.find("Error: "); at != std::string::npos; at = e.find("Error: ", at + 1)) {
        size_t start = at;
        while (start > 0 && g_ascii_isalpha(e[start - 1])) --start;
        if (start == 0 || e[start - 1] == ' ') return {e.substr(start, at + 5 - start), e.substr(start)};
    }
    return {"Error", e};
}

}  // namespace

Json socketScriptAnswer(const ScriptResult& outcome, bool byValue) {
    if (outcome.error) {
        auto [name, description] = scriptError(*outcome.error);
        std::string text = description.rfind(name + ": ", 0) == 0 ? description.substr(name.size() + 2) : description;
        return {{"result", {{"type", "object"}, {"subtype", "error"}, {"description", description}}},
                {"exceptionDetails", {{"text", text}, {"exception", {{"description", description}}}}}};
    }
    Json out = scriptAnswer(outcome, byValue);
    Json& result = out["result"];
    // As the evaluator answers: an object by reference is the page socket's one "obj".
    if (!byValue && result.value("type", "") == "object" && result.value("subtype", "") != "null")
        result = {{"type", "object"}, {"description", result.value("description", "Object")}, {"objectId", "obj"}};
    else if (result.value("type", "") != "object")
        result.erase("description");
    return out;
}

std::string programScript(const std::string& name, const Program& program) {
    return program.statements + "\n;" + checkedExpressionScript(name, program.expression);
}

Json scriptAnswer(const ScriptResult& outcome, bool byValue) {
    // A program ending in a loop whose value is a node: it ran; a browser gives such an object by
    // value as an empty one.
    if (outcome.valueNotCopied) {
        if (byValue) return {{"result", {{"type", "object"}, {"value", Json::object()}}}};
        return {{"result", {{"type", "object"}, {"className", "Object"}, {"description", "Object"}}}};
    }
    if (outcome.error) {
        auto [name, e] = scriptError(*outcome.error);
        Json exception = {{"type", "object"}, {"subtype", "error"}, {"className", name}, {"description", e}};
        return {{"result", exception},
                {"exceptionDetails",
                 {{"exceptionId", 0}, {"text", "Uncaught"}, {"lineNumber", 0}, {"columnNumber", 0}, {"exception", exception}}}};
    }
    if (!outcome.value) return {{"result", {{"type", "undefined"}}}};
    const Json& v = *outcome.value;
    if (v.is_null()) return {{"result", {{"type", "object"}, {"subtype", "null"}, {"value", nullptr}}}};
    if (v.is_string()) return {{"result", {{"type", "string"}, {"value", v}}}};
    if (v.is_boolean()) return {{"result", {{"type", "boolean"}, {"value", v}}}};
    if (v.is_number()) return {{"result", {{"type", "number"}, {"value", v}, {"description", v.dump()}}}};
    Json result = {{"type", "object"}, {"className", v.is_array() ? "Array" : "Object"},
                   {"description", v.is_array() ? "Array(" + std::to_string(v.size()) + ")" : "Object"}};
    if (v.is_array()) result["subtype"] = "array";
    if (byValue) result = {{"type", "object"}, {"value", v}};
    return {{"result", result}};
}

std::optional<std::string> expressionScript(const std::string& name, const std::string& expression) {
    if (!readsAsOneExpression(expression)) return std::nullopt;
    // Without an evaluator, "name.d" throws before the expression runs, and so does the handler.
    return "try { " + name + ".d((" + expression + ")) } catch (e) { " + name + ".t(e) }";
}

std::string checkedExpressionScript(const std::string& name, const std::string& expression) {
    return "try { " + name + ".d((" + expression + "\n)) } catch (e) { " + name + ".t(e) }";
}

bool expressionScriptDidNotRun(const ScriptResult& outcome, const std::string& name) {
    if (!outcome.error) return false;
    // The engine puts the script's place before the error's name. Anything the expression throws
    // is caught inside the script, so only its compile or a missing evaluator fails it this way.
    const std::string& error = *outcome.error;
    return error.find("SyntaxError: ") != std::string::npos ||
           (error.find("ReferenceError: ") != std::string::npos && error.find(name) != std::string::npos);
}

bool evaluatorMissing(const ScriptResult& outcome) {
    // The page's own {install: true} cannot be mistaken for the marker: the evaluator wraps
    // objects, so that value arrives as text inside "json" and has no "install" member at the top.
    if (outcome.error || !outcome.value || !outcome.value->is_object()) return false;
    auto install = outcome.value->find("install");
    return install != outcome.value->end() && install->is_boolean() && install->get<bool>();
}

namespace {

// A missing key and a value that is not a string both give the fallback, so a misshapen answer
// does not throw here.
std::string textMember(const Json& object, const char* key, const std::string& fallback) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

}  // namespace

Json answer(const ScriptResult& outcome, bool byValue) {
    // The script call itself failed, so there is no description from the evaluator, and the one
    // error text fills both places.
    if (outcome.error) {
        const std::string& e = *outcome.error;
        return {{"result", {{"type", "undefined"}}}, {"exceptionDetails", {{"text", e}, {"exception", {{"description", e}}}}}};
    }
    if (!outcome.value) return {{"result", {{"type", "undefined"}}}};
    const Json& w = *outcome.value;
    // Strings, booleans and finite numbers come back bare from the evaluator, and their type is
    // read from the JSON value itself.
    if (w.is_string()) return {{"result", {{"type", "string"}, {"value", w}}}};
    if (w.is_boolean()) return {{"result", {{"type", "boolean"}, {"value", w}}}};
    if (w.is_number()) return {{"result", {{"type", "number"}, {"value", w}}}};
    if (!w.is_object()) return {{"result", {{"type", "undefined"}}}};

    auto threw = w.find("threw");
    // Tested before "type", because a thrown answer has no such member and would otherwise read as
    // undefined.
    if (threw != w.end() && threw->is_boolean() && threw->get<bool>()) {
        std::string d = textMember(w, "description", "");
        std::string t = textMember(w, "text", "");
        return {{"result", {{"type", "object"}, {"subtype", "error"}, {"description", d}}},
                {"exceptionDetails", {{"text", t}, {"exception", {{"description", d}}}}}};
    }

    std::string type = textMember(w, "type", "undefined");
    // Without byValue an object is only described. By value, {a: 1} arrives with json {"a":1} and
    // that parsed object becomes the value.
    if (!byValue && type == "object") {
        return {{"result", {{"type", "object"}, {"description", textMember(w, "description", "Object")}, {"objectId", "obj"}}}};
    }
    Json result = {{"type", type}};
    if (type != "undefined") {
        // The value was serialised in the page, so it is parsed here under a limit. Text that does
        // not parse gives null and keeps the type.
        auto value = parseJsonLimited(textMember(w, "json", "null"));
        result["value"] = value ? std::move(*value) : Json(nullptr);
    }
    return {{"result", result}};
}

}  // namespace quorvane::evaluation
