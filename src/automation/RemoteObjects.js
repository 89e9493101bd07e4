// Installs the world's runtime once and hands it out. Built-ins are taken at install time, so
// a page that later replaces Map or Reflect changes nothing here.
(function (name, secret) {
  const g = globalThis;
  if (Object.prototype.hasOwnProperty.call(g, name)) {
    const t = g[name](secret);
    if (t) return t;
  }
  const apply = Reflect.apply, ownKeys = Reflect.ownKeys, getDesc = Reflect.getOwnPropertyDescriptor;
  const getProto = Reflect.getPrototypeOf, mapGet = Map.prototype.get, mapSet = Map.prototype.set;
  const mapDelete = Map.prototype.delete, mapHas = Map.prototype.has, mapKeys = Map.prototype.keys;
  const isArray = Array.isArray, stringify = JSON.stringify, parse = JSON.parse, Str = String, isFin = Number.isFinite;
  const objects = new Map(), groups = new Map(), compiled = new Map();
  const token = Math.random().toString(36).slice(2, 10);
  let next = 0;
  const is = (v, C) => { try { return typeof C === "function" && v instanceof C; } catch (_) { return false; } };
  const subtypeOf = (v) => {
    if (isArray(v)) return "array";
    if (is(v, g.Node)) return "node";
    if (is(v, g.RegExp)) return "regexp";
    if (is(v, g.Date)) return "date";
    if (is(v, g.Map)) return "map";
    if (is(v, g.Set)) return "set";
    if (is(v, g.WeakMap)) return "weakmap";
    if (is(v, g.WeakSet)) return "weakset";
    if (is(v, g.Error)) return "error";
    if (is(v, g.Promise)) return "promise";
    if (ArrayBuffer.isView(v) && !is(v, g.DataView)) return "typedarray";
    if (is(v, g.ArrayBuffer)) return "arraybuffer";
    if (is(v, g.DataView)) return "dataview";
    return undefined;
  };
  const classOf = (v) => {
    try { const c = v.constructor; if (c && typeof c.name === "string" && c.name) return c.name; } catch (_) {}
    return "Object";
  };
  const nodeText = (n) => {
    if (n.nodeType !== 1) return n.nodeName;
    let d = n.localName || n.nodeName.toLowerCase();
    if (n.id) d += "#" + n.id;
    const cls = typeof n.className === "string" ? n.className.trim() : "";
    if (cls) d += "." + cls.split(/\s+/).join(".");
    return d;
  };
  const describe = (v, type, sub, cls) => {
    try {
      if (type === "function") return Str(v);
      if (type === "symbol") return Str(v);
      if (sub === "node") return nodeText(v);
      if (sub === "array" || sub === "typedarray") return cls + "(" + v.length + ")";
      // The engine's stack holds only frame locations: the error's own "Name: message" goes first.
      if (sub === "error") {
        const reason = Str(v), stack = v.stack ? Str(v.stack) : "";
        return !stack || stack.includes(reason) ? stack || reason : reason + "\n" + stack;
      }
      if (sub === "date" || sub === "regexp") return Str(v);
      if (sub === "map" || sub === "set") return cls + "(" + v.size + ")";
    } catch (_) {}
    return cls;
  };
  const keep = (v, group) => {
    const id = token + "." + (++next);
    apply(mapSet, objects, [id, v]);
    if (group) {
      let list = apply(mapGet, groups, [group]);
      if (!list) { list = []; apply(mapSet, groups, [group, list]); }
      list[list.length] = id;
    }
    return id;
  };
  const wrap = (v, byValue, group) => {
    const type = typeof v;
    if (v === undefined) return { type: "undefined" };
    if (v === null) return { type: "object", subtype: "null", value: null };
    if (type === "number") {
      if (Object.is(v, -0) || !isFin(v)) return { type, unserializableValue: Object.is(v, -0) ? "-0" : Str(v), description: Object.is(v, -0) ? "-0" : Str(v) };
      return { type, value: v, description: Str(v) };
    }
    if (type === "bigint") return { type, unserializableValue: Str(v) + "n", description: Str(v) + "n" };
    if (type === "string" || type === "boolean") return { type, value: v };
    const sub = type === "object" ? subtypeOf(v) : undefined;
    const cls = type === "symbol" ? "Symbol" : classOf(v);
    if (byValue && type !== "symbol") {
      if (type === "function") return { type, value: {} };
      let text;
      try { text = stringify(v); } catch (e) { throw new Error("Object couldn't be returned by value"); }
      const out = { type, value: text === undefined ? undefined : parse(text) };
      if (sub) out.subtype = sub;
      return out;
    }
    const out = { type, objectId: keep(v, group), className: cls, description: describe(v, type, sub, cls) };
    if (sub) out.subtype = sub;
    return out;
  };
  const get = (id) => {
    if (!apply(mapHas, objects, [id])) throw { missing: "Could not find object with given id" };
    return apply(mapGet, objects, [id]);
  };
  const unserializable = (text) => {
    if (text === "NaN") return NaN;
    if (text === "Infinity") return Infinity;
    if (text === "-Infinity") return -Infinity;
    if (text === "-0") return -0;
    if (/^-?\d+n$/.test(text)) return BigInt(text.slice(0, -1));
    throw { missing: "Invalid unserializable value" };
  };
  const argument = (a) => {
    if (a === null || typeof a !== "object") return undefined;
    if ("id" in a) return get(a.id);
    if ("unserializableValue" in a) return unserializable(a.unserializableValue);
    return a.value;
  };
  const thrown = (e, group) => {
    const exception = wrap(e, false, group);
    let text = "Uncaught";
    try { if (e && e.message !== undefined) text = "Uncaught " + Str(e.message); else text = "Uncaught " + Str(e); } catch (_) {}
    return { result: exception, exceptionDetails: { exceptionId: next, text, lineNumber: 0, columnNumber: 0, exception } };
  };
  // An evaluation or call up to its value: the answer, or the thenable still to be awaited. A
  // page's own { missing } thrown from a call is an error of the call, as a stale object id is.
  const begin = (p, produce, strict) => {
    let v;
    try {
      v = produce();
      if (p.wait && v && typeof v.then === "function") return { pending: v };
    } catch (e) {
      if (strict && e && e.missing) throw e;
      return { answer: thrown(e, p.group) };
    }
    return { answer: { result: wrap(v, p.byValue, p.group) } };
  };
  const finish = async (p, pending, strict) => {
    let v;
    try { v = await pending; } catch (e) {
      if (strict && e && e.missing) throw e;
      return thrown(e, p.group);
    }
    return { result: wrap(v, p.byValue, p.group) };
  };
  const evaluation = (p) => () => (0, eval)(p.expression);
  const calling = (p) => {
    const self = p.thisId !== undefined ? get(p.thisId) : undefined;
    const args = (p.args || []).map(argument);
    return () => {
      // Clients call the same few functions over and over: each is compiled once.
      let fn = apply(mapGet, compiled, [p.decl]);
      if (!fn) {
        fn = (0, eval)("(" + p.decl + ")");
        if (compiled.size >= 256) compiled.clear();
        apply(mapSet, compiled, [p.decl, fn]);
      }
      return apply(fn, self, args);
    };
  };
  const started = (op, p) => (op === "call" ? begin(p, calling(p), true) : begin(p, evaluation(p), false));
  const pathOf = (n) => {
    const steps = [];
    while (n && n !== document) {
      const parent = n.parentNode;
      if (!parent) {
        if (n.host) { steps[steps.length] = "s"; n = n.host; continue; }
        return null;
      }
      steps[steps.length] = Array.prototype.indexOf.call(parent.childNodes, n);
      n = parent;
    }
    return n === document ? steps.reverse() : null;
  };
  const atPath = (path) => {
    let n = document;
    for (const step of path) {
      n = step === "s" ? n.shadowRoot : n.childNodes[step];
      if (!n) throw { missing: "No node with given id found" };
    }
    return n;
  };
  const nodeAt = (ref) => {
    const n = ref.id !== undefined ? get(ref.id) : atPath(ref.path);
    if (!is(n, g.Node)) throw { missing: "Object id doesn't reference a Node" };
    return n;
  };
  const elementOf = (n) => (n.nodeType === 1 ? n : n.parentElement);
  const quad = (r) => [r.left, r.top, r.right, r.top, r.right, r.bottom, r.left, r.bottom];
  const inset = (r, t, rt, b, l) => ({ left: r.left + l, top: r.top + t, right: r.right - rt, bottom: r.bottom - b });
  const px = (s, k) => parseFloat(s.getPropertyValue(k)) || 0;
  const ops = {
    evaluate: async (p) => {
      const s = started("evaluate", p);
      return s.pending ? finish(p, s.pending, false) : s.answer;
    },
    call: async (p) => {
      const s = started("call", p);
      return s.pending ? finish(p, s.pending, true) : s.answer;
    },
    // The thenable that `now` kept, awaited.
    settle: async (p) => {
      const pending = get(p.id);
      apply(mapDelete, objects, [p.id]);
      return finish(p, pending, p.op === "call");
    },
    props: async (p) => {
      const o = get(p.id);
      const result = [];
      if (o === null || (typeof o !== "object" && typeof o !== "function")) return { result };
      let target = o, own = true;
      const seen = new Set();
      while (target) {
        for (const key of ownKeys(target)) {
          const name = typeof key === "symbol" ? Str(key) : key;
          if (seen.has(name)) continue;
          seen.add(name);
          const d = getDesc(target, key);
          const accessor = "get" in d || "set" in d;
          if (p.accessorOnly && !accessor) continue;
          const entry = { name, configurable: d.configurable, enumerable: d.enumerable, isOwn: own };
          if (accessor) {
            entry.get = wrap(d.get, false, p.group);
            entry.set = wrap(d.set, false, p.group);
          } else {
            entry.value = wrap(d.value, false, p.group);
            entry.writable = d.writable;
          }
          if (typeof key === "symbol") entry.symbol = wrap(key, false, p.group);
          result[result.length] = entry;
        }
        if (p.own) break;
        target = getProto(target);
        own = false;
      }
      return { result, internalProperties: [] };
    },
    release: async (p) => { apply(mapDelete, objects, [p.id]); return {}; },
    releaseGroup: async (p) => {
      const list = apply(mapGet, groups, [p.group]) || [];
      for (const id of list) apply(mapDelete, objects, [id]);
      apply(mapDelete, groups, [p.group]);
      return {};
    },
    describe: async (p) => {
      const n = nodeAt(p.ref);
      const node = { nodeType: n.nodeType, nodeName: n.nodeName, localName: n.localName || "", nodeValue: n.nodeValue || "",
        childNodeCount: n.childNodes ? n.childNodes.length : 0 };
      if (n.nodeType === 1) {
        const attributes = [];
        for (const a of n.attributes) { attributes[attributes.length] = a.name; attributes[attributes.length] = a.value; }
        node.attributes = attributes;
        if (n.shadowRoot) node.shadowRootCount = 1;
      }
      if (n.nodeType === 9) { node.documentURL = n.URL; node.baseURL = n.baseURI; node.xmlVersion = ""; node.compatibilityMode = n.compatMode === "BackCompat" ? "QuirksMode" : "NoQuirksMode"; }
      return { node, path: pathOf(n) };
    },
    resolve: async (p) => ({ object: wrap(atPath(p.path), false, p.group) }),
    box: async (p) => {
      const e = elementOf(nodeAt(p.ref));
      if (!e || !e.isConnected) return { error: "Could not compute box model." };
      const r = e.getBoundingClientRect(), s = getComputedStyle(e);
      const border = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
      const padding = inset(border, px(s, "border-top-width"), px(s, "border-right-width"), px(s, "border-bottom-width"), px(s, "border-left-width"));
      const content = inset(padding, px(s, "padding-top"), px(s, "padding-right"), px(s, "padding-bottom"), px(s, "padding-left"));
      const margin = inset(border, -px(s, "margin-top"), -px(s, "margin-right"), -px(s, "margin-bottom"), -px(s, "margin-left"));
      return { model: { content: quad(content), padding: quad(padding), border: quad(border), margin: quad(margin), width: r.width, height: r.height } };
    },
    quads: async (p) => {
      const n = nodeAt(p.ref);
      if (!n.isConnected) return { error: "Could not compute content quads." };
      let rects;
      if (n.nodeType === 1) rects = n.getClientRects();
      else { const range = document.createRange(); range.selectNode(n); rects = range.getClientRects(); }
      const quads = [];
      for (const r of rects) if (r.width > 0 || r.height > 0) quads[quads.length] = quad(r);
      if (!quads.length) return { error: "Could not compute content quads." };
      return { quads };
    },
    scroll: async (p) => {
      const e = elementOf(nodeAt(p.ref));
      if (!e || !e.isConnected) return { error: "Node is detached from document" };
      const r = e.getBoundingClientRect();
      const inside = r.top >= 0 && r.left >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;
      if (!inside) e.scrollIntoView({ block: "center", inline: "center", behavior: "instant" });
      return {};
    },
    query: async (p) => {
      const n = nodeAt(p.ref);
      if (typeof n.querySelectorAll !== "function") return { error: "Not a container node" };
      let found;
      try { found = p.all ? Array.from(n.querySelectorAll(p.selector)) : [n.querySelector(p.selector)].filter(Boolean); }
      catch (e) { return { error: "DOM Error while querying" }; }
      return { paths: found.map(pathOf) };
    },
    view: async () => {
      const d = document.documentElement;
      return { scrollX, scrollY, width: innerWidth, height: innerHeight, dpr: devicePixelRatio,
        contentWidth: Math.max(d ? d.scrollWidth : 0, innerWidth), contentHeight: Math.max(d ? d.scrollHeight : 0, innerHeight),
        clientWidth: d ? d.clientWidth : innerWidth, clientHeight: d ? d.clientHeight : innerHeight };
    },
  };
  const api = {
    wrap,
    // Answers go back as their JSON text, made with the functions taken when the runtime was
    // installed, so a page that replaces JSON's own cannot change them.
    run: async (op, p) => {
      try { return stringify(await ops[op](p)); } catch (e) { if (e && e.missing) return stringify({ error: e.missing }); throw e; }
    },
    // An evaluation or call answered without a promise of its own: a thenable to wait for is
    // kept, and "settle" awaits it. A failure reads as the engine words a script's exception.
    // Its params come as their JSON text.
    now: (op, text) => {
      try {
        const s = started(op, parse(text));
        return stringify(s.pending ? { later: keep(s.pending, "") } : s.answer);
      } catch (e) {
        return stringify({ error: e && e.missing ? e.missing : Str(e) });
      }
    },
  };
  Object.defineProperty(g, name, { value: (s) => (s === secret ? api : undefined), enumerable: false, writable: false, configurable: false });
  return api;
})
