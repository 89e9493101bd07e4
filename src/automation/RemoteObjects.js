// A world's runtime: its table of remote objects and the operations of the session methods. It
// is made by the world's first script, before the page runs, and must survive a page that
// replaces any built-in later: every built-in it uses is taken here, once; it reads properties
// of page objects only through saved functions and own descriptors (never a getter, toJSON or
// Symbol.toPrimitive of the page's), builds its own values without prototypes, and writes its
// answers with a serializer of its own. The secret that marks its messages to the app stays in
// this closure; the caller keeps the runtime in a script-level constant whose name the page
// cannot list.
(function (secret, handlerName, world, poster) {
  "use strict";
  const g = globalThis;
  const apply = Reflect.apply, construct = Reflect.construct, ProxyC = Proxy, ownKeys = Reflect.ownKeys, rawDesc = Reflect.getOwnPropertyDescriptor;
  const getProto = Reflect.getPrototypeOf, setProto = Reflect.setPrototypeOf, define = Reflect.defineProperty;
  const hasOwnRaw = Object.prototype.hasOwnProperty, objectToString = Object.prototype.toString;
  const objectIs = Object.is, freeze = Object.freeze;
  const MapC = Map, SetC = Set, ErrorC = Error;
  const mapGet = Map.prototype.get, mapSet = Map.prototype.set, mapDelete = Map.prototype.delete;
  const mapHas = Map.prototype.has;
  const setHas = Set.prototype.has, setAdd = Set.prototype.add, setDelete = Set.prototype.delete;
  const mapSize = rawDesc(Map.prototype, "size").get, setSize = rawDesc(Set.prototype, "size").get;
  const isArray = Array.isArray, parse = JSON.parse, Str = String, isFin = Number.isFinite;
  const numToString = Number.prototype.toString, charCodeAt = String.prototype.charCodeAt;
  const strSlice = String.prototype.slice, strIndexOf = String.prototype.indexOf, strLastIndexOf = String.prototype.lastIndexOf;
  const fnToString = Function.prototype.toString, hasInstance = Function.prototype[Symbol.hasInstance];
  const symbolToString = Symbol.prototype.toString, dateToString = Date.prototype.toString, dateNow = Date.now;
  const dateTime = Date.prototype.getTime, dateISO = Date.prototype.toISOString;
  const regexpSource = rawDesc(RegExp.prototype, "source").get, regexpFlags = rawDesc(RegExp.prototype, "flags").get;
  const typedLength = rawDesc(getProto(Uint8Array.prototype), "length").get, isView = ArrayBuffer.isView;
  const promiseThen = Promise.prototype.then, resolved = Promise.resolve(), random = Math.random, BigIntC = g.BigInt;
  const ctor = { __proto__: null, Node: g.Node, RegExp: g.RegExp, Date: g.Date, Map: g.Map, Set: g.Set,
    WeakMap: g.WeakMap, WeakSet: g.WeakSet, Error: g.Error, Promise: g.Promise, DataView: g.DataView,
    ArrayBuffer: g.ArrayBuffer };
  const handlers = g.webkit && g.webkit.messageHandlers;
  const handler = handlers && handlers[handlerName];
  // A child frame's runtime is handed the frame model's function instead, which only it holds.
  const postRaw = typeof poster === "function" ? poster : handler ? apply(Function.prototype.bind, handler.postMessage, [handler]) : null;

  // Values of its own: no prototype to find a page's getter, setter or toJSON on.
  const rec = (o) => { setProto(o, null); return o; };
  const list = () => rec([]);
  const push = (a, v) => { a[a.length] = v; };
  const hasOwn = (o, k) => apply(hasOwnRaw, o, [k]);
  const desc = (o, k) => { const d = rawDesc(o, k); if (d) setProto(d, null); return d; };
  // Every proxy the page makes is made through this world's Proxy, replaced before the page runs,
  // so that inspecting one never runs its traps: its target and handler are known, and whether
  // it was revoked. (A proxy made before this runtime is an ordinary object to it.)
  const proxies = new g.WeakMap(), weakGet = g.WeakMap.prototype.get, weakSet = g.WeakMap.prototype.set;
  const reflectGet = Reflect.get;
  const proxyOf = (v) => (v !== null && (typeof v === "object" || typeof v === "function") ? apply(weakGet, proxies, [v]) : undefined);
  (() => {
    const d = rawDesc(g, "Proxy");
    if (!d || !d.configurable || d.value !== ProxyC) return;
    const remember = (made, target, handler) => { apply(weakSet, proxies, [made, rec({ target, handler, revoked: false })]); return made; };
    const revocableC = ProxyC.revocable;
    const revocable = function revocable(target, handler) {
      const pair = apply(revocableC, ProxyC, [target, handler]);
      const entry = rec({ target, handler, revoked: false }), revoke = pair.revoke;
      apply(weakSet, proxies, [pair.proxy, entry]);
      define(pair, "revoke", rec({ value: function () { entry.target = entry.handler = null; entry.revoked = true; return apply(revoke, undefined, []); },
        writable: true, enumerable: true, configurable: true }));
      return pair;
    };
    const made = new ProxyC(ProxyC, rec({
      construct: (t, a, target) => remember(construct(t, a, target), a[0], a[1]),
      get: (t, k, receiver) => (k === "revocable" ? revocable : apply(reflectGet, undefined, [t, k, receiver])),
    }));
    define(g, "Proxy", rec({ value: made, writable: true, enumerable: false, configurable: true }));
  })();
  // A property's value if it is data, on the object or its prototypes; never runs a getter.
  const read = (o, k) => {
    for (let t = o; t !== null && (typeof t === "object" || typeof t === "function"); t = getProto(t)) {
      if (proxyOf(t)) return undefined;
      const d = desc(t, k);
      if (d) return hasOwn(d, "value") ? d.value : undefined;
    }
    return undefined;
  };
  const getter = (proto, k) => {
    for (let t = proto; t; t = getProto(t)) { const d = desc(t, k); if (d) return d.get || d.value; }
    return undefined;
  };
  const call = (f, self, args) => (f ? apply(f, self, args || []) : undefined);
  const missing = (text) => rec({ missingMark: missingMark, text });
  const missingMark = rec({});
  const isMissing = (e) => e !== null && typeof e === "object" && getProto(e) === null && hasOwn(e, "missingMark") &&
    e.missingMark === missingMark;
  const Node = ctor.Node && ctor.Node.prototype;
  const dom = Node ? rec({
    nodeType: getter(Node, "nodeType"), nodeName: getter(Node, "nodeName"), nodeValue: getter(Node, "nodeValue"),
    parentNode: getter(Node, "parentNode"), childNodes: getter(Node, "childNodes"), isConnected: getter(Node, "isConnected"),
    parentElement: getter(Node, "parentElement"), baseURI: getter(Node, "baseURI"),
    localName: g.Element && getter(g.Element.prototype, "localName"), id: g.Element && getter(g.Element.prototype, "id"),
    className: g.Element && getter(g.Element.prototype, "className"),
    shadowRoot: g.Element && getter(g.Element.prototype, "shadowRoot"),
    attributes: g.Element && getter(g.Element.prototype, "attributes"),
    host: g.ShadowRoot && getter(g.ShadowRoot.prototype, "host"),
    listLength: g.NodeList && getter(g.NodeList.prototype, "length"), item: g.NodeList && getter(g.NodeList.prototype, "item"),
    mapLength: g.NamedNodeMap && getter(g.NamedNodeMap.prototype, "length"),
    mapItem: g.NamedNodeMap && getter(g.NamedNodeMap.prototype, "item"),
    attrName: g.Attr && getter(g.Attr.prototype, "name"), attrValue: g.Attr && getter(g.Attr.prototype, "value"),
  }) : rec({});
  const token = apply(strSlice, apply(numToString, random(), [36]), [2, 10]);
  const objects = new MapC(), groups = new MapC();
  let next = 0;
  const kConsoleKept = 1000, kConsoleText = 10 * 1024 * 1024;

  // --- the serializer ---------------------------------------------------------------------
  const hex4 = (c) => { const h = apply(numToString, c, [16]); return apply(strSlice, "0000", [h.length]) + h; };
  // Most texts need no escape: the engine's own scan finds that (the pattern's "exec" is its own
  // property, so a page's RegExp.prototype.exec is never asked).
  const escaped = /["\\\u0000-\u001f\ud800-\udfff]/;
  define(escaped, "exec", rec({ value: RegExp.prototype.exec }));
  const regexpTest = RegExp.prototype.test;
  const quote = (s) => {
    if (!apply(regexpTest, escaped, [s])) return "\"" + s + "\"";
    let out = "\"", start = 0;
    for (let i = 0; i < s.length; i++) {
      const c = apply(charCodeAt, s, [i]);
      let escaped;
      if (c === 34) escaped = "\\\"";
      else if (c === 92) escaped = "\\\\";
      else if (c < 32) escaped = c === 10 ? "\\n" : c === 13 ? "\\r" : c === 9 ? "\\t" : "\\u" + hex4(c);
      else if (c >= 0xd800 && c <= 0xdfff) {
        const n = i + 1 < s.length ? apply(charCodeAt, s, [i + 1]) : 0;
        if (c <= 0xdbff && n >= 0xdc00 && n <= 0xdfff) { i++; continue; }
        escaped = "\\u" + hex4(c);
      } else continue;
      out += apply(strSlice, s, [start, i]) + escaped;
      start = i + 1;
    }
    return out + apply(strSlice, s, [start]) + "\"";
  };
  // JSON text of a value this runtime built (data properties only).
  const text = (v) => {
    const t = typeof v;
    if (t === "string") return quote(v);
    if (t === "number") return isFin(v) ? Str(v) : "null";
    if (t === "boolean") return v ? "true" : "false";
    if (v === null || t !== "object") return "null";
    if (isArray(v)) {
      let out = "[";
      for (let i = 0; i < v.length; i++) out += (i ? "," : "") + text(v[i]);
      return out + "]";
    }
    const keys = ownKeys(v);
    let out = "{", first = true;
    for (let i = 0; i < keys.length; i++) {
      const k = keys[i];
      if (typeof k !== "string") continue;
      const d = desc(v, k);
      if (!d || !hasOwn(d, "value") || d.value === undefined) continue;
      out += (first ? "" : ",") + quote(k) + ":" + text(d.value);
      first = false;
    }
    return out + "}";
  };
  // A page value by value, as the protocol's clients read it: own enumerable data properties,
  // functions as {}, nothing of the page's run (no toJSON, getters or conversions). What cannot
  // be written so (a symbol, a bigint) or never ends (a cycle; the global object, whose "window"
  // is itself) fails the answer with the browser's own words.
  // `plain` follows JSON.stringify's rules instead, as the page socket answers: functions and
  // symbols are left out (null in an array), a Date is its ISO text.
  const byValue = (v, seen, depth, plain) => {
    const t = typeof v;
    if (v === null || t === "string" || t === "boolean") return v;
    if (t === "number") return isFin(v) ? v : null;
    if (t === "undefined") return undefined;
    if (plain && (t === "function" || t === "symbol")) return undefined;
    if (t === "function" || proxyOf(v)) return rec({});
    if (t !== "object") throw missing("Object couldn't be returned by value");
    if (plain && is(v, ctor.Date)) { const ms = apply(dateTime, v, []); return ms - ms === 0 ? apply(dateISO, v, []) : null; }
    if (depth > 1000 || v === g || apply(setHas, seen, [v])) throw missing("Object reference chain is too long");
    apply(setAdd, seen, [v]);
    let out;
    if (isArray(v)) {
      out = list();
      const d = desc(v, "length"), length = d && typeof d.value === "number" ? d.value : 0;
      for (let i = 0; i < length; i++) {
        const e = desc(v, Str(i));
        const item = e && hasOwn(e, "value") ? byValue(e.value, seen, depth + 1, plain) : undefined;
        push(out, item === undefined ? null : item);
      }
    } else {
      out = rec({});
      const keys = ownKeys(v);
      for (let i = 0; i < keys.length; i++) {
        const k = keys[i];
        if (typeof k !== "string") continue;
        const d = desc(v, k);
        if (!d || !d.enumerable || !hasOwn(d, "value")) continue;
        const item = byValue(d.value, seen, depth + 1, plain);
        if (item !== undefined) out[k] = item;
      }
    }
    apply(setDelete, seen, [v]);
    return out;
  };

  // --- stacks -----------------------------------------------------------------------------
  // The engine's stack text, "name@url:line:column" a line, as the protocol's call frames. Only
  // the page's own frames: native ones are left out, and so are this runtime's under page code it
  // runs (`below`, its own stack then, found again at the end of the page's). The engine's column
  // of a call is where the callee's expression ends, the protocol's where the callee's name
  // starts: each frame's column goes back by the name of the function it called, where known.
  let below = null;
  const linesOf = (s) => {
    const out = list();
    for (let start = 0; ;) {
      const at = apply(strIndexOf, s, ["\n", start]);
      push(out, apply(strSlice, s, [start, at === -1 ? s.length : at]));
      if (at === -1) return out;
      start = at + 1;
    }
  };
  const stackLines = (e) => {
    const stack = e !== null && typeof e === "object" ? read(e, "stack") : undefined;
    return typeof stack === "string" && stack ? linesOf(stack) : list();
  };
  // The runtime's frames under the function that asks, for a call of page code it makes next.
  const ownBelow = () => {
    const mine = stackLines(new ErrorC()), out = list();
    for (let i = 2; i < mine.length; i++) push(out, mine[i]);
    return out;
  };
  const pageLines = (all, under) => {
    let end = all.length;
    if (under && under.length && under.length < all.length) {
      let same = true;
      for (let i = 0; same && i < under.length; i++) same = all[all.length - under.length + i] === under[i];
      if (same) end = all.length - under.length - 1;
    }
    const out = list();
    for (let i = 0; i < end; i++) push(out, all[i]);
    return out;
  };
  const nameOf = (name) => {
    if (name === "global code" || name === "eval code" || name === "module code") return "";
    return name;
  };
  const calledName = (name) => {
    let at = name.length;
    while (at > 0) {
      const c = apply(charCodeAt, name, [at - 1]);
      if (c === 46 || c === 32) break;
      at--;
    }
    return apply(strSlice, name, [at]);
  };
  const digits = (s) => {
    if (!s.length) return -1;
    let n = 0;
    for (let i = 0; i < s.length; i++) {
      const c = apply(charCodeAt, s, [i]);
      if (c < 48 || c > 57) return -1;
      n = n * 10 + (c - 48);
    }
    return n;
  };
  const frameOf = (text) => {
    const at = apply(strIndexOf, text, ["@"]);
    const name = at === -1 ? "" : apply(strSlice, text, [0, at]);
    let url = at === -1 ? text : apply(strSlice, text, [at + 1]), line = 0, column = 0;
    if (url === "[native code]") return rec({ name, native: true });
    const c2 = apply(strLastIndexOf, url, [":"]), c1 = c2 > 0 ? apply(strLastIndexOf, url, [":", c2 - 1]) : -1;
    const l = c1 > 0 ? digits(apply(strSlice, url, [c1 + 1, c2])) : -1, c = c1 > 0 ? digits(apply(strSlice, url, [c2 + 1])) : -1;
    if (l > 0 && c > 0) { line = l; column = c; url = apply(strSlice, url, [0, c1]); }
    return rec({ name, url, line, column });
  };
  // `callee` names what the first frame called (a console method), "" where it threw.
  const framesOf = (lines, callee) => {
    const out = list();
    let called = callee;
    for (let i = 0; i < lines.length; i++) {
      if (!lines[i]) continue;
      const f = frameOf(lines[i]);
      const back = called ? calledName(called).length : 0;
      called = f.name;
      if (f.native) continue;
      let column = f.column > 0 ? f.column - 1 : 0;
      if (back && column >= back) column -= back;
      push(out, rec({ functionName: nameOf(f.name), scriptId: "0", url: f.url,
        lineNumber: f.line > 0 ? f.line - 1 : 0, columnNumber: column }));
    }
    return out;
  };
  // `under` is the runtime's own stack under the page code that made `e` (`below` by default).
  const frames = (e, callee, skip, under) => {
    const all = stackLines(e), lines = list();
    for (let i = skip || 0; i < all.length; i++) push(lines, all[i]);
    return framesOf(pageLines(lines, under === undefined ? below : under), callee);
  };
  // The stack as the clients parse it: "    at name (url:line:column)" a frame, counted from 1.
  const stackText = (callFrames) => {
    let out = "";
    for (let i = 0; i < callFrames.length; i++) {
      const f = callFrames[i], where = (f.url || "<anonymous>") + ":" + (f.lineNumber + 1) + ":" + (f.columnNumber + 1);
      out += "\n    at " + (f.functionName ? f.functionName + " (" + where + ")" : where);
    }
    return out;
  };

  // --- describing values ------------------------------------------------------------------
  const is = (v, C) => { try { return typeof C === "function" && apply(hasInstance, C, [v]); } catch (_) { return false; } };
  const subtypeOf = (v) => {
    if (isArray(v)) return "array";
    if (is(v, ctor.Node)) return "node";
    if (is(v, ctor.RegExp)) return "regexp";
    if (is(v, ctor.Date)) return "date";
    if (is(v, ctor.Map)) return "map";
    if (is(v, ctor.Set)) return "set";
    if (is(v, ctor.WeakMap)) return "weakmap";
    if (is(v, ctor.WeakSet)) return "weakset";
    if (is(v, ctor.Error)) return "error";
    if (is(v, ctor.Promise)) return "promise";
    if (isView(v) && !is(v, ctor.DataView)) return "typedarray";
    if (is(v, ctor.ArrayBuffer)) return "arraybuffer";
    if (is(v, ctor.DataView)) return "dataview";
    return undefined;
  };
  const classOf = (v) => {
    try {
      const c = read(v, "constructor");
      const name = typeof c === "function" ? read(c, "name") : undefined;
      if (typeof name === "string" && name) return name;
    } catch (_) {}
    return "Object";
  };
  // Runs of white space as one dot, the ends trimmed: a class attribute as a selector's classes.
  const classes = (s) => {
    let out = "", gap = false;
    for (let i = 0; i < s.length; i++) {
      const c = apply(charCodeAt, s, [i]);
      if (c === 32 || (c >= 9 && c <= 13)) { gap = out !== ""; continue; }
      if (gap) { out += "."; gap = false; }
      out += apply(strSlice, s, [i, i + 1]);
    }
    return out;
  };
  const nodeText = (n) => {
    if (call(dom.nodeType, n) !== 1) return call(dom.nodeName, n);
    let d = call(dom.localName, n) || "";
    const id = call(dom.id, n);
    if (id) d += "#" + id;
    const cls = call(dom.className, n);
    const dotted = typeof cls === "string" ? classes(cls) : "";
    if (dotted) d += "." + dotted;
    return d;
  };
  const errorText = (v) => {
    const name = read(v, "name"), message = read(v, "message");
    const n = name === undefined ? "Error" : Str(typeof name === "string" ? name : "");
    const m = message === undefined ? "" : typeof message === "string" ? message : "";
    return !n ? m : !m ? n : n + ": " + m;
  };
  const describe = (v, type, sub, cls) => {
    try {
      if (type === "function") return apply(fnToString, v, []);
      if (type === "symbol") return apply(symbolToString, v, []);
      if (sub === "node") return nodeText(v);
      if (sub === "array") { const d = desc(v, "length"); return cls + "(" + (d ? d.value : 0) + ")"; }
      if (sub === "typedarray") return cls + "(" + apply(typedLength, v, []) + ")";
      if (sub === "error") return errorText(v) + stackText(frames(v, "", 0));
      if (sub === "date") return apply(dateToString, v, []);
      if (sub === "regexp") return "/" + apply(regexpSource, v, []) + "/" + apply(regexpFlags, v, []);
      if (sub === "map") return cls + "(" + apply(mapSize, v, []) + ")";
      if (sub === "set") return cls + "(" + apply(setSize, v, []) + ")";
    } catch (_) {}
    return cls;
  };
  // The console's arguments are kept for a client that asks later, the latest thousand only.
  const consoleKept = list();
  let consoleAt = 0;
  const keep = (v, group) => {
    const id = token + "." + (++next);
    apply(mapSet, objects, [id, v]);
    if (group === "console") {
      const old = consoleKept[consoleAt];
      if (old !== undefined) apply(mapDelete, objects, [old]);
      consoleKept[consoleAt] = id;
      consoleAt = (consoleAt + 1) % kConsoleKept;
      return id;
    }
    if (group) {
      let ids = apply(mapGet, groups, [group]);
      if (!ids) { ids = list(); apply(mapSet, groups, [group, ids]); }
      push(ids, id);
    }
    return id;
  };
  // An object's preview, as a browser's inspector gives it: its first own enumerable properties
  // (five, or a hundred indexes), a map's or set's first entries, each value in short; nothing of
  // the page's runs (a getter shows as an accessor, a proxy shows its target).
  const kPreviewProperties = 5, kPreviewIndexes = 100;
  const mapEntries = Map.prototype.entries, setValues = Set.prototype.values;
  const mapNext = getProto(new MapC().entries()).next, setNext = getProto(new SetC().values()).next;
  const strLength = (t) => t.length;
  const shortText = (v) => {
    const t = v === null ? "object" : typeof v;
    if (v === null) return rec({ type: t, value: "null", subtype: "null" });
    if (t === "string") return rec({ type: t, value: strLength(v) > 100 ? apply(strSlice, v, [0, 100]) + "\u2026" : v });
    if (t === "number") return rec({ type: t, value: objectIs(v, -0) ? "-0" : Str(v) });
    if (t === "bigint") return rec({ type: t, value: Str(v) + "n" });
    if (t === "symbol") return rec({ type: t, value: apply(symbolToString, v, []) });
    if (t === "function") return rec({ type: t, value: "" });
    if (t !== "object") return rec({ type: t, value: Str(v) });
    const proxy = proxyOf(v);
    const sub = proxy ? "proxy" : subtypeOf(v), cls = proxy ? "Object" : classOf(v);
    let text = proxy ? "Proxy" : describe(v, t, sub, cls);
    const line = apply(strIndexOf, text, ["\n"]);
    if (line !== -1) text = apply(strSlice, text, [0, line]);
    const out = rec({ type: t, value: text });
    if (sub) out.subtype = sub;
    return out;
  };
  const entryPreview = (v) => {
    if (v === null || typeof v !== "object") {
      const short = shortText(v), out = rec({ type: short.type, description: short.value, overflow: false, properties: list() });
      if (short.subtype) out.subtype = short.subtype;
      return out;
    }
    const proxy = proxyOf(v);
    const sub = proxy ? "proxy" : subtypeOf(v), cls = proxy ? "Object" : classOf(v);
    return previewOf(v, sub, proxy ? "Proxy" : describe(v, "object", sub, cls), false);
  };
  const previewOf = (v, sub, description, deep) => {
    const out = rec({ type: typeof v === "function" ? "function" : "object", description, overflow: false, properties: list() });
    if (sub) out.subtype = sub;
    const proxy = proxyOf(v);
    const target = proxy ? proxy.target : v;
    if (target === null || (typeof target !== "object" && typeof target !== "function") || proxyOf(target)) return out;
    const indexed = sub === "array" || sub === "typedarray";
    const most = indexed ? kPreviewIndexes : kPreviewProperties;
    try {
      if (sub === "map" || sub === "set") {
        push(out.properties, rec({ name: "size", type: "number", value: Str(apply(sub === "map" ? mapSize : setSize, target, [])) }));
        if (!deep) return out;
        const entries = list();
        const it = apply(sub === "map" ? mapEntries : setValues, target, []), next = sub === "map" ? mapNext : setNext;
        for (let step = apply(next, it, []); !step.done; step = apply(next, it, [])) {
          if (entries.length === kPreviewProperties) { out.overflow = true; break; }
          push(entries, sub === "map" ? rec({ key: entryPreview(step.value[0]), value: entryPreview(step.value[1]) })
            : rec({ value: entryPreview(step.value) }));
        }
        out.entries = entries;
        return out;
      }
      const keys = ownKeys(target);
      for (let i = 0; i < keys.length; i++) {
        const k = keys[i];
        if (typeof k !== "string" || (indexed && k === "length")) continue;
        const d = desc(target, k);
        if (!d || (!d.enumerable && !(sub === "error" && (k === "stack" || k === "message")))) continue;
        if (out.properties.length === most) { out.overflow = true; break; }
        const entry = hasOwn(d, "value") ? shortText(d.value) : rec({ type: "accessor" });
        entry.name = k;
        push(out.properties, entry);
      }
    } catch (_) {}
    return out;
  };
  const wrap = (v, wanted, group, withPreview) => {
    const type = typeof v;
    if (v === undefined) return rec({ type: "undefined" });
    if (v === null) return rec({ type: "object", subtype: "null", value: null });
    if (type === "number") {
      if (objectIs(v, -0) || !isFin(v)) {
        const t = objectIs(v, -0) ? "-0" : Str(v);
        return rec({ type, unserializableValue: t, description: t });
      }
      return rec({ type, value: v, description: Str(v) });
    }
    if (type === "bigint") return rec({ type, unserializableValue: Str(v) + "n", description: Str(v) + "n" });
    if (type === "string" || type === "boolean") return rec({ type, value: v });
    const proxy = proxyOf(v);
    const sub = proxy ? "proxy" : type === "object" ? subtypeOf(v) : undefined;
    const cls = type === "symbol" ? "Symbol" : proxy ? "Object" : classOf(v);
    if (wanted) return rec({ type, value: byValue(v, new SetC(), 0) });
    const description = !proxy ? describe(v, type, sub, cls)
      : proxy.revoked ? "Proxy" : "Proxy(" + (proxyOf(proxy.target) ? "Object" : classOf(proxy.target)) + ")";
    const out = rec({ type, objectId: keep(v, group), className: cls, description });
    if (sub) out.subtype = sub;
    if (withPreview && type === "object") out.preview = previewOf(v, sub, description, true);
    return out;
  };
  // An id this runtime never made is of a document that is gone, and its context with it.
  const get = (id) => {
    if (apply(mapHas, objects, [id])) return apply(mapGet, objects, [id]);
    const ours = typeof id === "string" && apply(strSlice, id, [0, token.length + 1]) === token + ".";
    throw missing(ours ? "Could not find object with given id" : "Cannot find context with specified id");
  };
  const unserializable = (t) => {
    if (t === "NaN") return NaN;
    if (t === "Infinity") return Infinity;
    if (t === "-Infinity") return -Infinity;
    if (t === "-0") return -0;
    const digits = typeof t === "string" && t.length > 1 && apply(strSlice, t, [-1]) === "n" ? apply(strSlice, t, [0, -1]) : "";
    let ok = digits !== "" && digits !== "-";
    for (let i = digits[0] === "-" ? 1 : 0; ok && i < digits.length; i++) {
      const c = apply(charCodeAt, digits, [i]);
      ok = c >= 48 && c <= 57;
    }
    if (ok) return BigIntC(digits);
    throw missing("Invalid unserializable value");
  };
  const argument = (a) => {
    if (a === null || typeof a !== "object") return undefined;
    if (hasOwn(a, "id")) return get(a.id);
    if (hasOwn(a, "unserializableValue")) return unserializable(a.unserializableValue);
    return hasOwn(a, "value") ? a.value : undefined;
  };
  const thrown = (e, group) => {
    const exception = wrap(e, false, group);
    let message = "Uncaught";
    try {
      const m = e !== null && (typeof e === "object" || typeof e === "function") ? read(e, "message") : undefined;
      if (m !== undefined) message = "Uncaught " + (typeof m === "string" ? m : "");
      else if (e === null || (typeof e !== "object" && typeof e !== "function")) message = "Uncaught " + Str(e);
      else message = "Uncaught " + (is(e, ctor.Error) ? errorText(e) : apply(objectToString, e, []));
    } catch (_) {}
    // Where it was thrown, from the engine's own line and column (counted from 1) of an error.
    const object = e !== null && typeof e === "object";
    const line = object ? read(e, "line") : undefined, column = object ? read(e, "column") : undefined;
    const details = rec({ exceptionId: next, text: message,
      lineNumber: typeof line === "number" && line > 0 ? line - 1 : 0,
      columnNumber: typeof column === "number" && column > 0 ? column - 1 : 0, exception });
    const callFrames = object ? frames(e, "", 0) : list();
    if (callFrames.length) details.stackTrace = rec({ callFrames });
    return rec({ result: exception, exceptionDetails: details });
  };
  // An evaluation or call up to its value: the answer, or the thenable still to be awaited. A
  // stale object id or bad argument is an error of the call; whatever the page throws is its own.
  const begin = (p, produce, strict) => {
    let v;
    try {
      v = produce();
      if (p.wait && v !== null && (typeof v === "object" || typeof v === "function") && typeof read(v, "then") === "function")
        return rec({ pending: v });
    } catch (e) {
      if (strict && isMissing(e)) throw e;
      return rec({ answer: thrown(e, p.group) });
    } finally {
      below = null;
    }
    return rec({ answer: rec({ result: wrap(v, p.byValue, p.group, p.preview) }) });
  };
  const finish = async (p, pending, strict) => {
    let v;
    try { v = await pending; } catch (e) {
      if (strict && isMissing(e)) throw e;
      return thrown(e, p.group);
    }
    return rec({ result: wrap(v, p.byValue, p.group, p.preview) });
  };
  // The client's code comes compiled as part of the script that runs the operation (the engine's
  // own entry, which the page's policy on eval does not stop): the expression as a function that
  // gives its value, the function to call as itself.
  // While a client's call runs, the page's Function constructor compiles what the client handed
  // it as a text argument, as a browser lets the code of its inspector's calls do: "return " and
  // that text give the function the script compiled beforehand (`ready`, one per argument).
  // Anything else goes to the engine's own, under the page's policy.
  const FunctionC = g.Function;
  const generating = (args, ready) => {
    const known = new MapC();
    for (let i = 0; i < args.length; i++)
      if (typeof args[i] === "string" && typeof ready[i] === "function") apply(mapSet, known, ["return " + args[i], ready[i]]);
    const compile = (t, a, target) => {
      if (a.length === 1 && typeof a[0] === "string" && apply(mapHas, known, [a[0]])) return apply(mapGet, known, [a[0]]);
      return target ? construct(t, a, target) : apply(t, undefined, a);
    };
    return new ProxyC(FunctionC, rec({ construct: compile, apply: (t, self, a) => compile(t, a) }));
  };
  const withGenerated = (stand, run) => {
    const before = desc(g, "Function");
    if (!before || !before.configurable || before.value !== FunctionC) return run();
    define(g, "Function", rec({ value: stand, writable: true, configurable: true, enumerable: false }));
    try { return run(); } finally { define(g, "Function", before); }
  };
  const calling = (p, fn, ready) => {
    if (typeof fn !== "function") throw missing("Given expression does not evaluate to a function");
    const self = hasOwn(p, "thisId") ? get(p.thisId) : undefined;
    const args = list();
    const given = hasOwn(p, "args") && isArray(p.args) ? p.args : list();
    for (let i = 0; i < given.length; i++) push(args, argument(given[i]));
    // Not a tail call: the engine would leave this frame out of the page's stack.
    const run = () => {
      below = ownBelow();
      const v = apply(fn, self, args);
      return v;
    };
    if (!isArray(ready) || !ready.length) return run;
    const stand = generating(args, ready);
    return () => withGenerated(stand, run);
  };
  const started = (op, p, code, ready) => {
    if (op === "call") return begin(p, calling(p, code, ready), true);
    if (typeof code !== "function") throw missing("no expression");
    return begin(p, () => {
      below = ownBelow();
      const v = code();
      return v;
    }, false);
  };

  // --- nodes ------------------------------------------------------------------------------
  const childAt = (n, i) => call(dom.item, call(dom.childNodes, n), [i]);
  const indexIn = (parent, n) => {
    const children = call(dom.childNodes, parent), count = call(dom.listLength, children);
    for (let i = 0; i < count; i++) if (call(dom.item, children, [i]) === n) return i;
    return -1;
  };
  const pathOf = (n) => {
    const steps = list();
    while (n && n !== document) {
      const parent = call(dom.parentNode, n);
      if (!parent) {
        const host = is(n, g.ShadowRoot) ? call(dom.host, n) : null;
        if (host) { push(steps, "s"); n = host; continue; }
        return null;
      }
      push(steps, indexIn(parent, n));
      n = parent;
    }
    if (n !== document) return null;
    const out = list();
    for (let i = steps.length - 1; i >= 0; i--) push(out, steps[i]);
    return out;
  };
  const atPath = (path) => {
    let n = document;
    if (!isArray(path)) throw missing("No node with given id found");
    for (let i = 0; i < path.length; i++) {
      n = path[i] === "s" ? call(dom.shadowRoot, n) : typeof path[i] === "number" ? childAt(n, path[i]) : null;
      if (!n) throw missing("No node with given id found");
    }
    return n;
  };
  const nodeAt = (ref) => {
    const n = hasOwn(ref, "id") ? get(ref.id) : atPath(ref.path);
    if (!is(n, ctor.Node)) throw missing("Object id doesn't reference a Node");
    return n;
  };
  const elementOf = (n) => (call(dom.nodeType, n) === 1 ? n : call(dom.parentElement, n));
  const quad = (r) => rec([r.left, r.top, r.right, r.top, r.right, r.bottom, r.left, r.bottom]);
  const inset = (r, t, rt, b, l) => rec({ left: r.left + l, top: r.top + t, right: r.right - rt, bottom: r.bottom - b });
  const px = (s, k) => parseFloat(s.getPropertyValue(k)) || 0;
  const ops = rec({
    evaluate: (p, code) => started("evaluate", p, code),
    call: (p, code, ready) => started("call", p, code, ready),
    ready: () => rec({}),
    listen: (p) => { told(p.on === true); return rec({}); },
    replay: () => replay(),
    discard: () => { clearKept(); return rec({}); },
    props: (p) => {
      const o = get(p.id);
      const result = list();
      if (o === null || (typeof o !== "object" && typeof o !== "function")) return rec({ result });
      // A proxy is its handler, its target and whether it was revoked; its traps do not run.
      const proxy = proxyOf(o);
      if (proxy) {
        const internalProperties = rec([rec({ name: "[[Handler]]", value: wrap(proxy.handler, false, p.group) }),
          rec({ name: "[[Target]]", value: wrap(proxy.target, false, p.group) }),
          rec({ name: "[[IsRevoked]]", value: rec({ type: "boolean", value: proxy.revoked }) })]);
        return rec({ result, internalProperties: p.accessorOnly ? list() : internalProperties });
      }
      let target = o, own = true;
      const seen = new SetC();
      while (target && !proxyOf(target)) {
        const keys = ownKeys(target);
        for (let i = 0; i < keys.length; i++) {
          const key = keys[i];
          const name = typeof key === "symbol" ? apply(symbolToString, key, []) : key;
          if (apply(setHas, seen, [name])) continue;
          apply(setAdd, seen, [name]);
          const d = desc(target, key);
          if (!d) continue;
          const accessor = hasOwn(d, "get") || hasOwn(d, "set");
          if (p.accessorOnly && !accessor) continue;
          const entry = rec({ name, configurable: !!d.configurable, enumerable: !!d.enumerable, isOwn: own });
          if (accessor) {
            entry.get = wrap(d.get, false, p.group);
            entry.set = wrap(d.set, false, p.group);
          } else {
            entry.value = wrap(d.value, false, p.group);
            entry.writable = !!d.writable;
          }
          if (typeof key === "symbol") entry.symbol = wrap(key, false, p.group);
          push(result, entry);
        }
        if (p.own) break;
        target = getProto(target);
        own = false;
      }
      // As the engine's inspector lists it: the object's own prototype, beside its own properties.
      const internalProperties = list();
      const proto = getProto(o);
      if (p.own && !p.accessorOnly && proto !== null) push(internalProperties, rec({ name: "[[Prototype]]", value: wrap(proto, false, p.group) }));
      return rec({ result, internalProperties });
    },
    release: (p) => { apply(mapDelete, objects, [p.id]); return rec({}); },
    releaseGroup: (p) => {
      const ids = p.group === "console" ? consoleKept : apply(mapGet, groups, [p.group]) || list();
      for (let i = 0; i < ids.length; i++) apply(mapDelete, objects, [ids[i]]);
      if (ids === consoleKept) for (let i = 0; i < consoleKept.length; i++) consoleKept[i] = undefined;
      apply(mapDelete, groups, [p.group]);
      return rec({});
    },
    describe: (p) => {
      const n = nodeAt(p.ref);
      const type = call(dom.nodeType, n), children = call(dom.childNodes, n);
      const node = rec({ nodeType: type, nodeName: call(dom.nodeName, n), localName: (type === 1 && call(dom.localName, n)) || "",
        nodeValue: call(dom.nodeValue, n) || "", childNodeCount: children ? call(dom.listLength, children) : 0 });
      if (type === 1) {
        const attributes = list(), all = call(dom.attributes, n), count = call(dom.mapLength, all);
        for (let i = 0; i < count; i++) {
          const a = call(dom.mapItem, all, [i]);
          push(attributes, call(dom.attrName, a));
          push(attributes, call(dom.attrValue, a));
        }
        node.attributes = attributes;
        if (call(dom.shadowRoot, n)) node.shadowRootCount = 1;
      }
      if (type === 9) { node.documentURL = n.URL; node.baseURL = call(dom.baseURI, n); node.xmlVersion = ""; node.compatibilityMode = n.compatMode === "BackCompat" ? "QuirksMode" : "NoQuirksMode"; }
      return rec({ node, path: pathOf(n) });
    },
    // Without a path, the node is the one the frame model hands over (a frame's owner that no
    // path reaches).
    resolve: (p, given) => {
      if (!hasOwn(p, "path") && !is(given, ctor.Node)) throw missing("No node with given id found");
      return rec({ object: wrap(hasOwn(p, "path") ? atPath(p.path) : given, false, p.group) });
    },
    // The accessibility tree of a subtree, by the app's own query (`code`: AccessibilityTree.js).
    accessible: (p, code) => code(atPath(p.path), p),
    box: (p) => {
      const e = elementOf(nodeAt(p.ref));
      if (!e || !call(dom.isConnected, e)) return rec({ error: "Could not compute box model." });
      const r = e.getBoundingClientRect(), s = getComputedStyle(e);
      const border = rec({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
      const padding = inset(border, px(s, "border-top-width"), px(s, "border-right-width"), px(s, "border-bottom-width"), px(s, "border-left-width"));
      const content = inset(padding, px(s, "padding-top"), px(s, "padding-right"), px(s, "padding-bottom"), px(s, "padding-left"));
      const margin = inset(border, -px(s, "margin-top"), -px(s, "margin-right"), -px(s, "margin-bottom"), -px(s, "margin-left"));
      return rec({ model: rec({ content: quad(content), padding: quad(padding), border: quad(border), margin: quad(margin), width: r.width, height: r.height }) });
    },
    quads: (p) => {
      const n = nodeAt(p.ref);
      if (!call(dom.isConnected, n)) return rec({ error: "Could not compute content quads." });
      let rects;
      if (call(dom.nodeType, n) === 1) rects = n.getClientRects();
      else { const range = document.createRange(); range.selectNode(n); rects = range.getClientRects(); }
      const quads = list();
      for (let i = 0; i < rects.length; i++) { const r = rects[i]; if (r.width > 0 || r.height > 0) push(quads, quad(r)); }
      if (!quads.length) return rec({ error: "Could not compute content quads." });
      return rec({ quads });
    },
    scroll: (p) => {
      const e = elementOf(nodeAt(p.ref));
      if (!e || !call(dom.isConnected, e)) return rec({ error: "Node is detached from document" });
      const r = e.getBoundingClientRect();
      const inside = r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;
      if (!inside) e.scrollIntoView({ block: "center", inline: "center", behavior: "instant" });
      return rec({});
    },
    query: (p) => {
      const n = nodeAt(p.ref);
      if (typeof n.querySelectorAll !== "function") return rec({ error: "Not a container node" });
      const paths = list();
      try {
        if (p.all) {
          const found = n.querySelectorAll(p.selector), count = call(dom.listLength, found);
          for (let i = 0; i < count; i++) push(paths, pathOf(call(dom.item, found, [i])));
        } else {
          const one = n.querySelector(p.selector);
          if (one) push(paths, pathOf(one));
        }
      } catch (e) { return rec({ error: "DOM Error while querying" }); }
      return rec({ paths });
    },
    // An awaited evaluation of the page socket, through the evaluator the document got at its
    // start: its answer, or the promise of it.
    socket: (p, run, thunk) => {
      if (typeof run !== "function") return rec({ answer: rec({ install: true }) });
      const v = run(typeof thunk === "function" ? thunk : p.expression, true);
      return v !== null && typeof v === "object" && is(v, ctor.Promise) ? rec({ pending: v }) : rec({ answer: v });
    },
    view: () => {
      const d = document.documentElement;
      return rec({ scrollX, scrollY, width: innerWidth, height: innerHeight, dpr: devicePixelRatio,
        contentWidth: Math.max(d ? d.scrollWidth : 0, innerWidth), contentHeight: Math.max(d ? d.scrollHeight : 0, innerHeight),
        clientWidth: d ? d.clientWidth : innerWidth, clientHeight: d ? d.clientHeight : innerHeight });
    },
  });
  // Client parameters as values of its own: a page's Object.prototype adds no member to them.
  // A call argument's "value" is handed to page code and stays an ordinary page value.
  const detach = (v) => {
    if (v === null || typeof v !== "object") return v;
    setProto(v, null);
    const keys = ownKeys(v);
    for (let i = 0; i < keys.length; i++) if (keys[i] !== "value") detach(v[keys[i]]);
    return v;
  };
  // What the runtime tells the app goes as one message per task, in the order it was said: a page
  // that logs thousands of lines in a loop costs the app one message, not thousands.
  let queued = list(), flushing = false;
  const flush = () => {
    flushing = false;
    const batch = queued;
    queued = list();
    const message = batch.length === 1 ? batch[0] : { secret, world, batch };
    // As its JSON text: the app reads a text as it is, where an object would be rebuilt member by
    // member in the app's own script context first.
    try {
      const sent = postRaw(text(message));
      if (sent !== null && typeof sent === "object") apply(promiseThen, sent, [undefined, () => {}]);
    } catch (_) {}
  };
  const post = (fields) => {
    if (!postRaw) return false;
    const message = { secret, world };
    const keys = ownKeys(fields);
    for (let i = 0; i < keys.length; i++)
      define(message, keys[i], rec({ value: fields[keys[i]], writable: true, enumerable: true, configurable: true }));
    push(queued, message);
    if (!flushing) {
      flushing = true;
      apply(promiseThen, resolved, [flush]);
    }
    return true;
  };
  // Console calls are said only while a client listens for them. The app says so when this
  // runtime says hello, and when it changes; what comes before its word waits. As a browser does,
  // the latest calls are kept whoever listens (a thousand, ten million characters of text at
  // most), for a client that enables Runtime later: the values as they were handed, made into
  // remote objects only when said.
  let hearing;
  let kept = list(), keptFirst = 0, keptSize = 0;
  const clearKept = () => { kept = list(); keptFirst = 0; keptSize = 0; };
  const keepCall = (call) => {
    push(kept, call);
    keptSize += call.size;
    while (kept.length - keptFirst > 1 && (kept.length - keptFirst > kConsoleKept || keptSize > kConsoleText)) {
      keptSize -= kept[keptFirst].size;
      kept[keptFirst++] = undefined;
    }
    if (keptFirst >= kConsoleKept) {
      const rest = list();
      for (let i = keptFirst; i < kept.length; i++) push(rest, kept[i]);
      kept = rest;
      keptFirst = 0;
    }
  };
  const said = (call, preview) => {
    const args = list();
    for (let k = 0; k < call.args.length; k++) push(args, wrap(call.args[k], false, "console", preview));
    return rec({ type: call.type, timestamp: call.timestamp, args, callFrames: frames(call.where, call.method, 1, call.under) });
  };
  const sayEarly = () => {
    for (let i = keptFirst; i < kept.length; i++)
      if (kept[i].early) { kept[i].early = false; post(said(kept[i], true)); }
  };
  // `where` is an error made in the console method, for the page's frames above it.
  const consoleSaid = (type, method, args, where) => {
    if (type === "clear") clearKept();
    const values = list();
    let size = 8;
    for (let k = 0; k < args.length; k++) {
      push(values, args[k]);
      size += typeof args[k] === "string" ? args[k].length : 8;
    }
    const call = rec({ type, method, timestamp: dateNow(), args: values, where, under: below, size, early: hearing === undefined });
    keepCall(call);
    if (hearing === true) post(said(call, true));
  };
  const told = (on) => {
    hearing = on;
    if (on) sayEarly();
    else for (let i = keptFirst; i < kept.length; i++) kept[i].early = false;
  };
  // A client that enables Runtime hears the calls kept, as they were made, before it hears the
  // next; calls that no client has heard yet are said to every listener.
  const replay = () => {
    const calls = list();
    for (let i = keptFirst; i < kept.length; i++) if (!kept[i].early) push(calls, said(kept[i], false));
    told(true);
    return rec({ calls });
  };
  const failure = (e) => rec({ error: isMissing(e) ? e.text : is(e, ctor.Error) ? errorText(e) : "the runtime failed" });
  let nextLater = 0;
  // Runs one operation and answers its JSON text. An evaluation or call whose value is a thenable
  // to wait for answers {"later": id} and posts the answer as {"settled": id, "text": ...} when
  // the thenable settles.
  const now = (op, params, code, ready) => {
    try {
      if (typeof op !== "string" || !hasOwn(ops, op)) throw missing("no such operation");
      const p = detach(parse(params));
      const answer = ops[op](p, code, ready);
      if (op !== "evaluate" && op !== "call" && op !== "socket") return text(answer);
      if (!answer.pending) return text(answer.answer);
      if (!postRaw) throw missing("Execution context was destroyed.");
      const id = token + ":" + (++nextLater);
      // The answer goes as a member of the message, written out once with it.
      const settled = (a) => post(rec({ settled: id, answer: a === undefined ? null : a }));
      const done = op === "socket" ? answer.pending : finish(p, answer.pending, op === "call");
      apply(promiseThen, done, [(a) => settled(a), (e) => settled(failure(e))]);
      return text(rec({ later: id }));
    } catch (e) {
      return text(failure(e));
    }
  };
  post(rec({ hello: true }));
  // A value's JSON text by value, for the page socket's evaluator; "null" where it has none.
  const json = (v) => { try { const out = byValue(v, new SetC(), 0, true); return out === undefined ? "null" : text(out); } catch (_) { return "null"; } };
  return freeze(rec({ wrap, now, post, frames, consoleSaid, json }));
})
