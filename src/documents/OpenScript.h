#pragma once

namespace quorvane {

// A page that says it reads offers as streams gets a Blob's reading surface: `text()` is the
// file's text as the app hands it over in pieces of megabytes (the engine's body path carries
// 8 KB a message), `stream()` and `arrayBuffer()` the fetched body. Nothing is fetched until one
// of those is asked for. Any other page gets a File, which makes the engine gather the whole body
// first.
inline constexpr const char* kOpenScript =
    "const o = { tag: t, fromPanel: f }; "
    "if (quorvaneHost.streamsOffers !== true) { const r = await fetch(p); if (!r.ok) return 'fetch ' + r.status; "
    "return await quorvaneHost.openFile(new File([await r.blob()], n), o); } "
    "const info = await quorvaneNative.call('offerInfo', p).catch(() => null); if (!info) return 'fetch 404'; "
    "let r = null; const body = () => (r = r || fetch(p).then((x) => { if (!x.ok) throw new Error('fetch ' + x.status); return x; })); "
    "const stream = () => { const s = new TransformStream(); "
    "body().then((x) => (x.body || new Blob().stream()).pipeTo(s.writable), (e) => s.writable.abort(e)).catch(() => {}); "
    "return s.readable; }; "
    "const text = () => { const k = Symbol.for('quorvane.offerText'), m = window[k] || (window[k] = new Map()), parts = []; "
    "m.set(p, (x) => { parts.push(x); }); "
    "return quorvaneNative.call('offerText', p).then(() => parts.join('')).finally(() => m.delete(p)); }; "
    "return await quorvaneHost.openFile({ name: n, size: info.size, type: info.type, stream, text, "
    "arrayBuffer: () => body().then((x) => x.arrayBuffer()) }, o)";

}  // namespace quorvane
