// The accessibility tree of one subtree, as a browser's accessibility domain gives it: every node
// that a user of assistive technology would meet (rendered, not hidden from them, not
// presentational), in the order they meet them (shadow trees and slots as rendered), with its
// computed role and accessible name. A query ({role, name}) keeps the elements that match; a
// whole tree ({tree: true}) keeps every node with its children, its text and its states. Roles
// follow the element's explicit role, else its native one; names follow the order of the
// accessible-name computation (labelled-by, label, native label, content, tooltip). The engine
// offers no such tree to the app, so this is the app's own.
//
// It runs in a script world of the app's own, which no page script reaches, and takes every
// built-in it calls as it starts: what it reads of the page is the document itself. Nodes come
// back as their places in the document (child indexes, "s" for a shadow root), as the runtime
// names them.
(function (root, query) {
  "use strict";
  const g = globalThis;
  const apply = Reflect.apply, rawDesc = Reflect.getOwnPropertyDescriptor, getProto = Reflect.getPrototypeOf;
  const getter = (proto, k) => {
    for (let t = proto; t; t = getProto(t)) { const d = rawDesc(t, k); if (d) return d.get || d.value; }
    return undefined;
  };
  const NodeP = g.Node.prototype, ElementP = g.Element.prototype;
  const nodeType = getter(NodeP, "nodeType"), firstChild = getter(NodeP, "firstChild"), nextSibling = getter(NodeP, "nextSibling");
  const textData = getter(g.CharacterData.prototype, "data"), getRootNode = NodeP.getRootNode;
  const localName = getter(ElementP, "localName"), shadowRootOf = getter(ElementP, "shadowRoot");
  const getAttribute = ElementP.getAttribute, hasAttribute = ElementP.hasAttribute;
  const checkVisibility = ElementP.checkVisibility, closest = ElementP.closest;
  const assignedNodes = g.HTMLSlotElement.prototype.assignedNodes;
  const byId = g.Document.prototype.getElementById, byIdInShadow = g.DocumentFragment.prototype.getElementById;
  const computed = g.getComputedStyle, styleValue = g.CSSStyleDeclaration.prototype.getPropertyValue;
  const titleOf = getter(g.Document.prototype, "title");
  const labelsOf = (e) => { const f = getter(getProto(e), "labels"); return f ? apply(f, e, []) : null; };
  const valueOf = (e) => { const f = getter(getProto(e), "value"); return f ? apply(f, e, []) : ""; };
  const selectedOf = getter(g.HTMLSelectElement.prototype, "selectedOptions");
  const optionText = getter(g.HTMLOptionElement.prototype, "text");
  const replace = String.prototype.replace, split = String.prototype.split, toLower = String.prototype.toLowerCase;
  const isArray = Array.isArray, MapC = Map, mapGet = Map.prototype.get, mapSet = Map.prototype.set, SetC = Set;
  const setHas = Set.prototype.has;

  // --- reading the document -------------------------------------------------------------------
  const attr = (e, k) => apply(getAttribute, e, [k]);
  const has = (e, k) => apply(hasAttribute, e, [k]);
  const name = (e) => apply(localName, e, []);
  const isElement = (n) => apply(nodeType, n, []) === 1;
  const children = (n) => {
    const out = [];
    for (let c = apply(firstChild, n, []); c; c = apply(nextSibling, c, [])) out[out.length] = c;
    return out;
  };
  const style = (e, pseudo) => computed(e, pseudo || null);
  const css = (s, k) => apply(styleValue, s, [k]);
  // Whitespace as the name computation counts it: the ASCII kinds, never a no-break space.
  const collapse = (s) => apply(replace, s, [/[ \t\n\r\f]+/g, " "]);
  const trim = (s) => apply(replace, s, [/^[ \t\n\r\f]+|[ \t\n\r\f]+$/g, ""]);
  const lower = (s) => apply(toLower, s, []);
  const words = (s) => { const out = []; const all = apply(split, trim(s), [/[ \t\n\r\f]+/]); for (let i = 0; i < all.length; i++) if (all[i]) out[out.length] = all[i]; return out; };

  // --- roles --------------------------------------------------------------------------------
  const kRoles = new SetC(["alert", "alertdialog", "application", "article", "banner", "blockquote", "button",
    "caption", "cell", "checkbox", "code", "columnheader", "combobox", "comment", "complementary", "contentinfo",
    "definition", "deletion", "dialog", "directory", "document", "emphasis", "feed", "figure", "form", "generic",
    "grid", "gridcell", "group", "heading", "image", "img", "insertion", "link", "list", "listbox", "listitem", "log",
    "main", "mark", "marquee", "math", "menu", "menubar", "menuitem", "menuitemcheckbox", "menuitemradio", "meter",
    "navigation", "none", "note", "option", "paragraph", "presentation", "progressbar", "radio", "radiogroup",
    "region", "row", "rowgroup", "rowheader", "scrollbar", "search", "searchbox", "separator", "slider",
    "spinbutton", "status", "strong", "subscript", "suggestion", "superscript", "switch", "tab", "table",
    "tablist", "tabpanel", "term", "textbox", "time", "timer", "toolbar", "tooltip", "tree", "treegrid",
    "treeitem"]);
  const kSynonyms = new MapC([["img", "image"], ["presentation", "none"], ["directory", "list"]]);
  // What a role takes its name from besides the author's label: its content, and whether a
  // tooltip may name it.
  const kFromContent = new SetC(["button", "cell", "checkbox", "columnheader", "gridcell", "heading", "link",
    "menuitem", "menuitemcheckbox", "menuitemradio", "option", "radio", "rowheader", "switch", "tab", "tooltip",
    "treeitem", "term", "math", "DisclosureTriangle", "LineBreak", "sectionhead"]);
  const kNoTooltip = new SetC(["generic", "paragraph", "code", "deletion", "emphasis", "insertion", "strong",
    "subscript", "superscript", "caption", "mark", "time", "none", "LabelText", "Legend", "Figcaption",
    "listitem", "list", "row", "rowgroup", "table"]);
  const kGlobal = ["aria-label", "aria-labelledby", "aria-describedby", "aria-details", "aria-live", "aria-owns",
    "aria-controls", "aria-flowto", "aria-keyshortcuts", "aria-roledescription", "aria-errormessage"];
  const kSectioning = "article,aside,main,nav,section";
  const kFixed = new MapC([["article", "article"], ["aside", "complementary"], ["blockquote", "blockquote"],
    ["button", "button"], ["caption", "caption"], ["code", "code"], ["del", "deletion"], ["ins", "insertion"],
    ["em", "emphasis"], ["strong", "strong"], ["sub", "subscript"], ["sup", "superscript"], ["mark", "mark"],
    ["time", "time"], ["dfn", "term"], ["dt", "term"], ["dd", "definition"], ["dl", "DescriptionList"],
    ["details", "group"], ["summary", "DisclosureTriangle"], ["dialog", "dialog"], ["fieldset", "group"],
    ["figure", "figure"], ["figcaption", "Figcaption"], ["form", "form"], ["h1", "heading"], ["h2", "heading"],
    ["h3", "heading"], ["h4", "heading"], ["h5", "heading"], ["h6", "heading"], ["hr", "separator"],
    ["iframe", "Iframe"], ["img", "image"], ["svg", "image"], ["label", "LabelText"], ["legend", "Legend"],
    ["li", "listitem"], ["main", "main"], ["math", "math"], ["menu", "list"], ["ol", "list"], ["ul", "list"],
    ["meter", "meter"], ["nav", "navigation"], ["optgroup", "group"], ["option", "option"], ["output", "status"],
    ["p", "paragraph"], ["progress", "progressbar"], ["search", "search"], ["table", "table"],
    ["thead", "rowgroup"], ["tbody", "rowgroup"], ["tfoot", "rowgroup"], ["tr", "row"], ["td", "cell"],
    ["textarea", "textbox"], ["abbr", "Abbr"], ["address", "group"], ["br", "LineBreak"], ["canvas", "Canvas"],
    ["video", "Video"], ["audio", "Audio"], ["hgroup", "group"]]);
  const kInputs = new MapC([["button", "button"], ["submit", "button"], ["reset", "button"], ["image", "button"],
    ["file", "button"], ["checkbox", "checkbox"], ["radio", "radio"], ["range", "slider"], ["number", "spinbutton"],
    ["search", "searchbox"], ["color", "ColorWell"], ["date", "Date"], ["datetime-local", "DateTime"],
    ["month", "DateTime"], ["week", "DateTime"], ["time", "InputTime"]]);
  const inputType = (e) => {
    const t = attr(e, "type");
    return t === null ? "text" : lower(trim(t));
  };
  const focusable = (e) => {
    if (has(e, "tabindex")) return true;
    const n = name(e);
    if (n === "a" || n === "area") return has(e, "href");
    return (n === "button" || n === "input" || n === "select" || n === "textarea") && !has(e, "disabled");
  };
  const nativeRole = (e) => {
    const n = name(e);
    const fixed = apply(mapGet, kFixed, [n]);
    if (n === "img" && attr(e, "alt") === "") return "none";
    if (fixed) return fixed;
    if (n === "a" || n === "area") return has(e, "href") ? "link" : "generic";
    if (n === "input") {
      const t = inputType(e);
      if (t === "hidden") return "none";
      const r = apply(mapGet, kInputs, [t]);
      if (r) return r;
      return has(e, "list") ? "combobox" : "textbox";
    }
    if (n === "select") {
      const size = attr(e, "size");
      return has(e, "multiple") || (size !== null && +size > 1) ? "listbox" : "combobox";
    }
    if (n === "th") return lower(attr(e, "scope") || "") === "row" ? "rowheader" : "columnheader";
    if (n === "header" || n === "footer")
      return apply(closest, e, [kSectioning]) ? (n === "header" ? "sectionheader" : "sectionfooter")
                                              : n === "header" ? "banner" : "contentinfo";
    if (n === "section") return has(e, "aria-label") || has(e, "aria-labelledby") || has(e, "title") ? "region" : "generic";
    return "generic";
  };
  // Author roles that hold only in their context (or, for a region, with a name).
  const kContext = new MapC([["option", "select,datalist,[role=listbox],[role=combobox]"],
    ["listitem", "ul,ol,menu,[role=list],[role=directory],[role=group]"]]);
  const authorRole = (e, role) => {
    const context = apply(mapGet, kContext, [role]);
    if (context && !apply(closest, e, [context])) return "generic";
    if (role === "region" && !has(e, "aria-label") && !has(e, "aria-labelledby") && !has(e, "title")) return "generic";
    return role;
  };
  const roleOf = (e) => {
    const explicit = attr(e, "role");
    if (explicit !== null) {
      const tokens = words(lower(explicit));
      for (let i = 0; i < tokens.length; i++) {
        if (!apply(setHas, kRoles, [tokens[i]])) continue;
        const role = apply(mapGet, kSynonyms, [tokens[i]]) || tokens[i];
        if (role !== "none") return authorRole(e, role);
        // Presentation gives way where a user could still meet the element.
        if (focusable(e)) break;
        let global = false;
        for (let k = 0; k < kGlobal.length; k++) global = global || has(e, kGlobal[k]);
        if (global) break;
        return "none";
      }
    }
    return nativeRole(e);
  };

  // --- hiding -------------------------------------------------------------------------------
  // Not rendered at all: nothing below it is in the tree either.
  const pruned = (e, s) => css(s, "display") === "none" || attr(e, "aria-hidden") === "true" || has(e, "inert");
  // Rendered but not shown (its own visibility, or content skipped as a closed details' is).
  const unseen = (e, s) => css(s, "visibility") !== "visible" ||
    (css(s, "display") !== "contents" && checkVisibility && !apply(checkVisibility, e, []) && !apply(closest, e, ["select"]));

  // --- names --------------------------------------------------------------------------------
  const referenced = (e, ids) => {
    const scope = apply(getRootNode, e, []), out = [], list = words(ids);
    for (let i = 0; i < list.length; i++) {
      const found = apply(nodeType, scope, []) === 9 ? apply(byId, scope, [list[i]]) : apply(byIdInShadow, scope, [list[i]]);
      if (found) out[out.length] = found;
    }
    return out;
  };
  const labelledBy = (e, state) => {
    const ids = attr(e, "aria-labelledby");
    if (ids === null || state.inLabelledBy) return "";
    const refs = referenced(e, ids);
    let out = "";
    for (let i = 0; i < refs.length; i++) {
      // A referenced element is named as a descendant is: by its own label first.
      const t = trim(collapse(textOf(refs[i], { root: null, inLabelledBy: true, control: state.control })));
      if (t) out += (out ? " " : "") + t;
    }
    return out;
  };
  const ariaLabel = (e) => {
    const v = attr(e, "aria-label");
    return v !== null && trim(v) ? collapse(v) : "";
  };
  const generated = (e, pseudo) => {
    const content = css(style(e, pseudo), "content");
    if (!content || content === "none" || content === "normal") return "";
    let out = "";
    for (let i = 0; i < content.length; i++) {
      if (content[i] !== "\"") continue;
      let j = i + 1, piece = "";
      for (; j < content.length && content[j] !== "\""; j++) piece += content[j] === "\\" ? content[++j] : content[j];
      out += piece;
      i = j;
    }
    return out;
  };
  // The flat tree's children: a shadow root's in place of the host's, a slot's assigned nodes.
  const flatChildren = (n) => {
    if (isElement(n)) {
      const shadow = apply(shadowRootOf, n, []);
      if (shadow) return children(shadow);
      if (name(n) === "slot") { const assigned = apply(assignedNodes, n, []); if (assigned.length) return assigned; }
    }
    return children(n);
  };
  const isTextControl = (e, role) => role === "textbox" || role === "searchbox" || (role === "combobox" && name(e) === "input");
  // An element's text as part of another's name (or its own, from content).
  const textOf = (n, state) => {
    const type = apply(nodeType, n, []);
    if (type === 3) return apply(textData, n, []);
    if (type !== 1) return "";
    const e = n, s = style(e);
    if (!state.inLabelledBy && (pruned(e, s) || css(s, "visibility") !== "visible")) return "";
    const role = roleOf(e);
    if (e !== state.root) {
      const by = labelledBy(e, state);
      if (by) return by;
      const label = ariaLabel(e);
      if (label) return label;
      // A control inside a label or a button says its value, except the one being named.
      if (e === state.control) return "";
      if (isTextControl(e, role)) return valueOf(e);
      if (name(e) === "select") {
        const chosen = apply(selectedOf, e, []);
        let out = "";
        for (let i = 0; i < chosen.length; i++) out += (out ? " " : "") + apply(optionText, chosen[i], []);
        return out;
      }
      if (role === "slider" || role === "spinbutton") return attr(e, "aria-valuetext") || valueOf(e);
      const alt = nativeLabel(e, role, state);
      if (alt) return alt;
    }
    if (name(e) === "br") return " ";
    let out = generated(e, "::before");
    const kids = flatChildren(e);
    for (let i = 0; i < kids.length; i++) {
      const k = kids[i];
      const t = textOf(k, state);
      if (!t) continue;
      const inline = !isElement(k) || (() => { const d = css(style(k), "display"); return d === "inline" || d === "contents"; })();
      out += inline ? t : " " + t + " ";
    }
    out += generated(e, "::after");
    if (e !== state.root && !trim(out)) return attr(e, "title") || "";
    return out;
  };
  const contentOf = (e, state) => {
    let out = "";
    const kids = children(e);
    for (let i = 0; i < kids.length; i++) out += textOf(kids[i], { root: kids[i], control: state.control });
    return trim(collapse(out));
  };
  // What the host language names an element with, before its content.
  const nativeLabel = (e, role, state) => {
    const n = name(e);
    if (n === "img" || n === "area" || (n === "input" && inputType(e) === "image")) {
      const alt = attr(e, "alt");
      if (alt !== null && trim(alt)) return collapse(alt);
      if (n === "input") return attr(e, "value") || "Submit";
      return "";
    }
    if (n === "input") {
      const t = inputType(e);
      if (t === "submit" || t === "reset" || t === "button") {
        const v = attr(e, "value");
        if (v !== null) return collapse(v);
        return t === "submit" ? "Submit" : t === "reset" ? "Reset" : "";
      }
      if (t === "file") return "Choose File";
    }
    const labels = labelsOf(e);
    if (labels && labels.length) {
      let out = "";
      for (let i = 0; i < labels.length; i++) {
        const t = trim(collapse(textOf(labels[i], { root: labels[i], control: e })));
        if (t) out += (out ? " " : "") + t;
      }
      if (out) return out;
    }
    const captioned = n === "fieldset" ? "legend" : n === "table" ? "caption" : n === "svg" ? "title" : "";
    if (captioned) {
      const kids = children(e);
      for (let i = 0; i < kids.length; i++)
        if (isElement(kids[i]) && name(kids[i]) === captioned) return contentOf(kids[i], state);
    }
    return "";
  };
  const nameOf = (e, role) => {
    const state = { root: e, control: null };
    const by = labelledBy(e, state);
    if (by) return by;
    const label = ariaLabel(e);
    if (label) return label;
    const native = nativeLabel(e, role, state);
    if (native) return native;
    if (apply(setHas, kFromContent, [role]) || (role === "row" && apply(closest, e, ["[role=grid],[role=treegrid]"]))) {
      const text = trim(collapse(textOf(e, state)));
      if (text) return text;
    }
    if (name(e) === "input" || name(e) === "textarea") {
      const title = attr(e, "title");
      if (title) return collapse(title);
      const hint = attr(e, "placeholder") || attr(e, "aria-placeholder");
      if (hint) return collapse(hint);
      return "";
    }
    if (apply(setHas, kNoTooltip, [role])) return "";
    const title = attr(e, "title");
    return title ? collapse(title) : "";
  };

  // A label of a checkbox or radio button is part of that control, not a node of its own.
  const controlOf = getter(g.HTMLLabelElement.prototype, "control");
  const labelsChoice = (e) => {
    if (name(e) !== "label") return false;
    const c = apply(controlOf, e, []);
    if (!c || name(c) !== "input") return false;
    const t = inputType(c);
    return t === "checkbox" || t === "radio";
  };

  // --- states, for the whole tree -----------------------------------------------------------
  const activeOf = getter(g.Document.prototype, "activeElement"), ownerOf = getter(NodeP, "ownerDocument");
  const checkedOf = getter(g.HTMLInputElement.prototype, "checked"), selectedFlag = getter(g.HTMLOptionElement.prototype, "selected");
  const editableOf = (e) => {
    const v = attr(e, "contenteditable");
    if (v === null) return null;
    const t = lower(trim(v));
    return t === "plaintext-only" ? "plaintext" : t === "false" ? null : "richtext";
  };
  const kOrientation = new MapC([["menu", "vertical"], ["listbox", "vertical"], ["tree", "vertical"],
    ["scrollbar", "vertical"], ["menubar", "horizontal"], ["tablist", "horizontal"], ["slider", "horizontal"],
    ["separator", "horizontal"], ["toolbar", "horizontal"], ["radiogroup", undefined], ["treegrid", undefined]]);
  const kChecked = new SetC(["checkbox", "radio", "switch", "menuitemcheckbox", "menuitemradio"]);
  const kSelectable = new SetC(["option", "tab", "row", "gridcell", "treeitem", "columnheader", "rowheader"]);
  const kRequirable = new SetC(["combobox", "listbox", "tree", "treegrid", "grid", "spinbutton", "radiogroup"]);
  const kSelecting = new SetC(["listbox", "tree", "treegrid", "grid"]);
  // A live region's politeness and whether it is read whole, by role.
  const kLive = new MapC([["alert", ["assertive", true]], ["status", ["polite", true]], ["log", ["polite", false]],
    ["timer", ["off", false]], ["marquee", ["off", false]]]);
  const matches = ElementP.matches;
  const modal = (e) => { try { return apply(matches, e, [":modal"]); } catch (_) { return false; } };
  const number = (v) => (v === null || v === "" || !(+v === +v) ? undefined : +v);
  // The element's states and properties, as [name, kind, value].
  const statesOf = (e, role, edit) => {
    const out = [], n = name(e);
    const add = (k, kind, v) => { if (v !== undefined && v !== null) out[out.length] = [k, kind, v]; };
    const aria = (k) => attr(e, "aria-" + k);
    add("focusable", "booleanOrUndefined", focusable(e) || edit !== null || n === "option" || n === "dialog" || n === "summary" || undefined);
    if (apply(activeOf, apply(ownerOf, e, []), []) === e) add("focused", "booleanOrUndefined", true);
    if (edit !== null) add("editable", "token", edit);
    else if (isTextControl(e, role) && (n === "input" || n === "textarea")) add("editable", "token", "plaintext");
    if (role === "textbox")
      add("multiline", "boolean", n === "textarea" || (n !== "input" && (edit !== null || aria("multiline") === "true")));
    const field = role === "textbox";
    if (has(e, "readonly") && (n === "input" || n === "textarea") || aria("readonly") === "true") add("readonly", "boolean", true);
    else if (field) add("readonly", "boolean", false);
    if ((has(e, "disabled") && (n === "input" || n === "button" || n === "select" || n === "textarea" || n === "option")) ||
        aria("disabled") === "true") add("disabled", "boolean", true);
    if ((has(e, "required") && (n === "input" || n === "select" || n === "textarea")) || aria("required") === "true")
      add("required", "boolean", true);
    else if (field || (apply(setHas, kRequirable, [role]) && !(n === "select" && role === "combobox"))) add("required", "boolean", false);
    if (role === "heading") add("level", "integer", number(aria("level")) || (n[0] === "h" && +n[1]) || 2);
    if (role === "treeitem") add("level", "integer", number(aria("level")) || 1);
    if (apply(setHas, kChecked, [role])) {
      const native = n === "input" ? (apply(checkedOf, e, []) ? "true" : "false") : null;
      const said = aria("checked");
      add("checked", "tristate", native || (said === "true" || said === "mixed" ? said : "false"));
    }
    if (role === "button" && aria("pressed") !== null) add("pressed", "tristate", aria("pressed"));
    if (apply(setHas, kSelectable, [role]))
      add("selected", "booleanOrUndefined", n === "option" ? !!apply(selectedFlag, e, []) : aria("selected") === "true");
    if (aria("expanded") !== null) add("expanded", "booleanOrUndefined", aria("expanded") === "true");
    else if (n === "details") add("expanded", "booleanOrUndefined", has(e, "open"));
    else if (n === "select" && role === "combobox") add("expanded", "booleanOrUndefined", false);
    else if (n === "summary" && apply(closest, e, ["details"])) add("expanded", "booleanOrUndefined", has(apply(closest, e, ["details"]), "open"));
    const popup = aria("haspopup");
    if (popup !== null && popup !== "false") add("haspopup", "token", popup === "true" ? "menu" : popup);
    else if (n === "select" && role === "combobox") add("haspopup", "token", "menu");
    else if (role === "combobox") add("haspopup", "token", "listbox");
    const orientation = aria("orientation");
    add("orientation", "token", orientation !== null ? orientation : apply(mapGet, kOrientation, [role]));
    add("autocomplete", "token", aria("autocomplete") || undefined);
    if (aria("multiselectable") === "true" || (n === "select" && has(e, "multiple"))) add("multiselectable", "booleanOrUndefined", true);
    else if (apply(setHas, kSelecting, [role])) add("multiselectable", "booleanOrUndefined", false);
    add("keyshortcuts", "string", aria("keyshortcuts") || undefined);
    if (role !== "generic") add("roledescription", "string", aria("roledescription") || undefined);
    add("invalid", "token", aria("invalid") !== null && aria("invalid") !== "false" ? aria("invalid") : undefined);
    const region = apply(mapGet, kLive, [role]);
    const live = aria("live") || (region && region[0]);
    if (live) {
      add("atomic", "booleanOrUndefined", aria("atomic") !== null ? aria("atomic") === "true" : region ? region[1] : false);
      add("live", "token", live);
      add("relevant", "token", aria("relevant") || "additions text");
    }
    if (aria("busy") === "true") add("busy", "booleanOrUndefined", true);
    if (role === "dialog" || role === "alertdialog") add("modal", "boolean", aria("modal") === "true" || modal(e));
    else if (aria("modal") === "true") add("modal", "booleanOrUndefined", true);
    if (role === "slider" || role === "scrollbar" || role === "spinbutton") {
      // A range's bounds; a spin button without them has none (0 and 0), as in Chromium.
      const bound = (k, fallback) => {
        const v = number(aria("value" + k));
        if (v !== undefined) return v;
        const own = n === "input" ? number(attr(e, k)) : undefined;
        return own !== undefined ? own : role === "spinbutton" ? 0 : fallback;
      };
      add("valuemin", "number", bound("min", 0));
      add("valuemax", "number", bound("max", 100));
      add("valuetext", "string", aria("valuetext") || (n === "input" ? valueOf(e) : ""));
    }
    return out;
  };
  const described = (e) => {
    const ids = attr(e, "aria-describedby");
    if (ids !== null) {
      const refs = referenced(e, ids);
      let out = "";
      for (let i = 0; i < refs.length; i++) {
        const t = trim(collapse(textOf(refs[i], { root: null, inLabelledBy: true, control: null })));
        if (t) out += (out ? " " : "") + t;
      }
      if (out) return out;
    }
    const d = attr(e, "aria-description");
    return d !== null && trim(d) ? collapse(d) : undefined;
  };
  // A text node's words as rendered: runs of white space are one, and none starts or ends a
  // line of its block.
  const blockish = (n) => {
    if (!n) return true;
    if (!isElement(n)) return false;
    if (name(n) === "br") return true;
    const d = css(style(n), "display");
    return !(d === "inline" || d === "contents" || d === "inline-block" || d === "inline-flex" || d === "inline-grid");
  };
  const staticText = (t) => {
    let text = collapse(apply(textData, t, []));
    if (text === " ") return "";
    const before = apply(getter(NodeP, "previousSibling"), t, []), after = apply(nextSibling, t, []);
    if (blockish(before)) text = apply(replace, text, [/^ /, ""]);
    if (blockish(after)) text = apply(replace, text, [/ $/, ""]);
    return text;
  };

  // --- the walk -----------------------------------------------------------------------------
  const tree = query.tree === true;
  const wanted = query.role, wantedName = query.name;
  const found = [];
  const keep = (n, path, role, computedName) => {
    if (wanted !== undefined && wanted !== role) return;
    const named = computedName === undefined ? nameOf(n, role) : computedName;
    if (wantedName !== undefined && wantedName !== named) return;
    found[found.length] = { path, role, name: named };
  };
  // A node of the whole tree under `parent` (an index), with what the protocol tells of it.
  const add = (parent, node) => {
    node.children = [];
    const index = found.length;
    found[index] = node;
    if (parent >= 0) { const kids = found[parent].children; kids[kids.length] = index; }
    return index;
  };
  const textNodes = (parent, text) => {
    const at = add(parent, { path: null, role: "StaticText", name: text });
    add(at, { path: null, role: "InlineTextBox", name: text });
  };
  const step = (path, s) => { const out = []; for (let i = 0; i < path.length; i++) out[i] = path[i]; out[path.length] = s; return out; };
  // Each light-DOM child's place under its host, for the nodes a slot shows.
  const places = new MapC();
  const placeIn = (host, n) => {
    let index = apply(mapGet, places, [host]);
    if (!index) {
      index = new MapC();
      const kids = children(host);
      for (let i = 0; i < kids.length; i++) apply(mapSet, index, [kids[i], i]);
      apply(mapSet, places, [host, index]);
    }
    return apply(mapGet, index, [n]);
  };
  // `at` is the whole tree's node that the walk's nodes go under; `context` what it knows of
  // their ancestors: shown, inside a rich editable, inside an editable text box.
  const walk = (n, path, scope, at, context) => {
    const type = apply(nodeType, n, []);
    if (type === 9) {
      const title = trim(collapse(apply(titleOf, n, []) || ""));
      if (tree) at = add(at, { path, role: "RootWebArea", name: title,
        states: [["focusable", "booleanOrUndefined", true], ["url", "string", apply(getter(g.Document.prototype, "URL"), n, [])]] });
      else keep(n, path, "RootWebArea", title);
    } else if (type === 1) {
      const s = style(n);
      if (pruned(n, s)) return;
      const tag = name(n);
      const shown = !unseen(n, s);
      if (tree && (tag === "html" || tag === "body")) {
        at = add(at, { path, role: tag === "html" ? "none" : "generic", name: "", ignored: true });
      } else if (shown && !labelsChoice(n)) {
        const role = roleOf(n);
        if (role !== "none" && !tree) keep(n, path, role);
        if (role !== "none" && tree && !(context.textbox && role === "image")) {
          const own = editableOf(n);
          const edit = own !== null ? own : context.rich ? "richtext" : null;
          const node = { path, role, name: nameOf(n, role), states: statesOf(n, role, edit) };
          let description = described(n);
          // A tooltip that did not name the element describes it.
          const title = attr(n, "title");
          if (description === undefined && title !== null && trim(collapse(title)) && node.name !== collapse(title))
            description = trim(collapse(title));
          if (description !== undefined) node.description = description;
          if (isTextControl(n, role) && (tag === "input" || tag === "textarea")) node.value = valueOf(n);
          else if (role === "combobox" && tag === "select") node.value = (() => { const o = apply(selectedOf, n, []); return o.length ? apply(optionText, o[0], []) : ""; })();
          else if (role === "slider" || role === "spinbutton" || role === "scrollbar" || role === "progressbar" || role === "meter")
            node.value = number(tag === "input" || tag === "progress" || tag === "meter" ? valueOf(n) : attr(n, "aria-valuenow")) ??
              (role === "slider" || role === "scrollbar" ? 50 : undefined);
          else if (isTextControl(n, role) || edit !== null && own !== null) node.value = "";
          if (node.value === undefined) delete node.value;
          at = add(at, node);
          // A native text field shows its value in an inner block of its own.
          if ((tag === "input" || tag === "textarea") && isTextControl(n, role) && node.value) {
            textNodes(add(at, { path: null, role: "generic", name: "" }), node.value);
            return;
          }
          if (own !== null) context = { shown, rich: own === "richtext", textbox: role === "textbox", value: at };
          else if (role === "textbox" && context.value === undefined) context = { shown, rich: context.rich, textbox: true, value: at };
        }
      }
      if (tag === "iframe" || tag === "frame") return;
      // The words of a checkbox's or radio button's label are that control's name, not text of their own.
      const speaks = shown && !labelsChoice(n);
      if (tree && speaks !== context.shown) context = { shown: speaks, rich: context.rich, textbox: context.textbox, value: context.value };
      const shadow = apply(shadowRootOf, n, []);
      if (shadow) {
        const inner = { host: n, path, outer: scope }, kids = children(shadow), where = step(path, "s");
        for (let i = 0; i < kids.length; i++) walk(kids[i], step(where, i), inner, at, context);
        return;
      }
      if (tag === "slot" && scope) {
        const assigned = apply(assignedNodes, n, []);
        if (assigned.length) {
          for (let i = 0; i < assigned.length; i++)
            walk(assigned[i], step(scope.path, placeIn(scope.host, assigned[i])), scope.outer, at, context);
          return;
        }
      }
    } else if (type === 3) {
      if (!tree || !context.shown) return;
      const text = staticText(n);
      if (!text) return;
      const at2 = add(at, { path, role: "StaticText", name: text, states: context.rich ? [["editable", "token", "richtext"]] : [] });
      add(at2, { path: null, role: "InlineTextBox", name: text });
      // An editable text box's value is its text.
      if (context.value !== undefined && found[context.value].value !== undefined) found[context.value].value += text;
      return;
    } else if (type !== 11) {
      return;
    }
    const kids = children(n);
    for (let i = 0; i < kids.length; i++) walk(kids[i], step(path, i), scope, at, context);
  };
  if (!isArray(query.path)) return { nodes: found };
  walk(root, query.path, null, -1, { shown: true, rich: false, textbox: false, value: undefined });
  // An empty value is no value.
  for (let i = 0; i < found.length; i++) if (found[i].value === "") delete found[i].value;
  return { nodes: found };
})
