/*
 * Turns the JSON parameters of a print command into a PrintRequest, or into no value and an error
 * text. printRequestFrom first reads the numbers and booleans over the defaults, then checks the
 * values against each other, and last hands the page list to parsePageRanges. The checks stop at
 * the first failure, so `error` describes that one problem. Nothing is kept between calls.
 */
#include "automation/PrintToPDF.h"

#include <climits>
#include <cmath>

#include <glib.h>

namespace quorvane {

namespace {

// A page number as the ranges give it: 1 or more, digits only.
std::optional<int> pageNumber(const std::string& text) {
    // Nine digits at most keep std::stoi from throwing: 999999999 fits an int, a longer number may
    // not. The digit test below also refuses signs and inner spaces, so "1 2" is no page.
    if (text.empty() || text.size() > 9) return std::nullopt;
    for (char c : text)
        if (!g_ascii_isdigit(c)) return std::nullopt;
    int n = std::stoi(text);
    if (n < 1) return std::nullopt;
    return n;
}

std::string trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    // Text of nothing but spaces and tabs ends here, because npos is no valid start for substr.
    if (start == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// A number parameter: absent gives the fallback; present, it must be a finite number.
bool number(const Json& params, const char* key, double& out, std::string& error) {
    auto it = params.find(key);
    // `out` is left untouched for an absent or null member, so the caller must put the default in
    // it beforehand.
    if (it == params.end() || it->is_null()) return true;
    if (!it->is_number() || !std::isfinite(it->get<double>())) {
        error = std::string(key) + " must be a number";
        return false;
    }
    out = it->get<double>();
    return true;
}

// Follows the same contract as number: `out` keeps its value when the member is absent or null. A
// wrong type is an error here, whereas boolParam reads it as false.
bool flag(const Json& params, const char* key, bool& out, std::string& error) {
    auto it = params.find(key);
    if (it == params.end() || it->is_null()) return true;
    if (!it->is_boolean()) {
        error = std::string(key) + " must be a boolean";
        return false;
    }
    out = it->get<bool>();
    return true;
}

}  // namespace

// Cuts the text at commas and reads each part as one page or as two ends around a dash. No value
// means an error; an empty vector means all pages. Ranges keep the order given and are neither
// sorted nor merged: "3, 1-4" gives (2,2) and (0,3).
std::optional<std::vector<std::pair<int, int>>> parsePageRanges(const std::string& text, std::string& error) {
    std::vector<std::pair<int, int>> ranges;
    if (trimmed(text).empty()) return ranges;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        // A part with nothing in it is not skipped: in "1,,2" or "1," it reaches pageNumber empty
        // and the whole text is refused.
        std::string part = trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // The first dash is the one that splits, so "1-2-3" leaves "2-3" as the end, which
        // pageNumber refuses.
        size_t dash = part.find('-');
        std::optional<int> first, last;
        if (dash == std::string::npos) {
            first = last = pageNumber(part);
        } else {
            std::string from = trimmed(part.substr(0, dash)), to = trimmed(part.substr(dash + 1));
            first = from.empty() ? std::optional<int>(1) : pageNumber(from);
            last = to.empty() ? std::optional<int>(INT_MAX) : pageNumber(to);
            // Without this a lone "-" would take both defaults and mean every page.
            if (from.empty() && to.empty()) first.reset();
        }
        if (!first || !last) {
            error = "Page range syntax error: \"" + part + "\" (pages are numbered from 1, as in \"1-5, 8, 11-13\")";
            return std::nullopt;
        }
        if (*first > *last) {
            error = "Page range is invalid (start > end): \"" + part + "\"";
            return std::nullopt;
        }
        // INT_MAX marks an open end and must not be decreased. pageNumber takes nine digits at
        // most and so never yields it. "2-5" becomes (1,4) and "4-" becomes (3, INT_MAX).
        ranges.emplace_back(*first - 1, *last == INT_MAX ? INT_MAX : *last - 1);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return ranges;
}

std::optional<PrintRequest> printRequestFrom(const Json& params, std::string& error) {
    PrintRequest r;
    // The protocol's own defaults: US Letter with one-centimetre margins.
    r.marginTop = r.marginBottom = r.marginLeft = r.marginRight = 0.4;
    // These two are read just to be refused below when true; a client that sends false passes.
    bool headerFooter = false, cssPageSize = false;
    // The || chain ends at the first bad parameter, which keeps its error text from being
    // overwritten by a later one.
    if (!number(params, "paperWidth", r.paperWidth, error) || !number(params, "paperHeight", r.paperHeight, error) ||
        !number(params, "marginTop", r.marginTop, error) || !number(params, "marginBottom", r.marginBottom, error) ||
        !number(params, "marginLeft", r.marginLeft, error) || !number(params, "marginRight", r.marginRight, error) ||
        !number(params, "scale", r.scale, error) || !flag(params, "landscape", r.landscape, error) ||
        !flag(params, "printBackground", r.printBackground, error) ||
        !flag(params, "displayHeaderFooter", headerFooter, error) ||
        !flag(params, "preferCSSPageSize", cssPageSize, error))
        return std::nullopt;
    if (r.paperWidth <= 0 || r.paperHeight <= 0) {
        error = "paperWidth and paperHeight must be positive (inches)";
        return std::nullopt;
    }
    if (r.marginTop < 0 || r.marginBottom < 0 || r.marginLeft < 0 || r.marginRight < 0) {
        error = "margins must not be negative (inches)";
        return std::nullopt;
    }
    // Equality is refused too: on paper 8.5 wide, margins of 4 and 4.5 leave a width of zero.
    if (r.marginLeft + r.marginRight >= r.paperWidth || r.marginTop + r.marginBottom >= r.paperHeight) {
        error = "invalid print parameters: content area is empty";
        return std::nullopt;
    }
    if (r.scale < 0.1 || r.scale > 2) {
        error = "scale is outside [0.1 - 2] range";
        return std::nullopt;
    }
    if (headerFooter) {
        error = "displayHeaderFooter is not available: this application prints no headers or footers";
        return std::nullopt;
    }
    if (cssPageSize) {
        error = "preferCSSPageSize is not available: give the paper size as paperWidth and paperHeight";
        return std::nullopt;
    }
    auto ranges = params.find("pageRanges");
    if (ranges != params.end() && !ranges->is_null()) {
        if (!ranges->is_string()) {
            error = "pageRanges must be a string";
            return std::nullopt;
        }
        // parsePageRanges has already filled `error` when it gives nothing.
        auto parsed = parsePageRanges(ranges->get<std::string>(), error);
        if (!parsed) return std::nullopt;
        r.pageRanges = std::move(*parsed);
    }
    return r;
}

}  // namespace quorvane
