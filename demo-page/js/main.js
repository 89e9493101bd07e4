// Boots the stand-in page: each module adds its part of the host API, then it is published.
import { page } from "./page.js";
import * as kernel from "./kernel.js";
import * as appearance from "./appearance.js";
import * as diagnostics from "./diagnostics.js";
import * as menus from "./menus.js";
import * as documentModel from "./document.js";
import * as exportsModule from "./exports.js";
import * as session from "./session.js";
import * as docgate from "./docgate.js";
import * as keys from "./keys.js";

const modules = [kernel, appearance, diagnostics, documentModel, exportsModule, session, menus, docgate, keys];

async function boot() {
  const host = { version: 1 };
  for (const m of modules) await m.install(host, page);
  page.host = host;
  window.__quorvaneDebug = () => page.debugRecord();
  page.setPrompt("Ready");
  diagnostics.publishHost(host);
}

boot().catch((e) => {
  page.setPrompt("Boot failed: " + e);
  console.error("boot failed", String(e && e.stack || e));
});
