#pragma once

namespace quorvane {

// A page that says it reads offers as streams gets the response's body to read as it comes; any
// other page gets a File, which makes the engine gather the whole body first.
inline constexpr const char* kOpenScript =
    "const r = await fetch(p); if (!r.ok) return 'fetch ' + r.status; const o = { tag: t, fromPanel: f }; "
    "if (quorvaneHost.streamsOffers !== true) return await quorvaneHost.openFile(new File([await r.blob()], n), o); "
    "const l = r.headers.get('Content-Length'); "
    "return await quorvaneHost.openFile({ name: n, size: l === null ? undefined : Number(l), "
    "type: r.headers.get('Content-Type') || '', stream: () => r.body || new Blob().stream(), "
    "text: () => r.text(), arrayBuffer: () => r.arrayBuffer() }, o)";

}  // namespace quorvane
