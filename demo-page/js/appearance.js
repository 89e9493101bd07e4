// The page's light and dark themes, and the user's choice among dark, light and system. Every
// change is reported to the app, which makes its window follow.
const PREFS = ["dark", "light", "system"];
const KEY = "quorvane.appearancePref";
const systemDark = window.matchMedia("(prefers-color-scheme: dark)");

let pref = "dark";
let settled = Promise.resolve(null);
let shared = null;

function storedPref() {
  try {
    const value = localStorage.getItem(KEY);
    return PREFS.includes(value) ? value : "dark";
  } catch (e) {
    return "dark";
  }
}

function currentTheme() {
  if (pref === "system") return systemDark.matches ? "dark" : "light";
  return pref;
}

async function report(state) {
  if (window.quorvaneNative) await window.quorvaneNative.call("state", state);
  return state;
}

function render() {
  const theme = currentTheme();
  document.documentElement.dataset.theme = theme;
  for (const button of document.querySelectorAll("#theme-switch button"))
    button.classList.toggle("active", button.dataset.appearance === pref);
  const state = { appearance: theme, appearancePref: pref };
  if (shared) shared.appearance = state;
  settled = report(state);
  return settled;
}

export function setAppearance(next) {
  if (!PREFS.includes(next)) return Promise.reject(new Error("unknown appearance " + next));
  pref = next;
  try {
    localStorage.setItem(KEY, next);
  } catch (e) {}
  return render();
}

export async function install(host, page) {
  shared = page;
  pref = storedPref();
  const toolbar = document.getElementById("toolbar");
  if (toolbar) {
    const group = document.createElement("span");
    group.id = "theme-switch";
    for (const name of PREFS) {
      const button = document.createElement("button");
      button.dataset.appearance = name;
      button.textContent = name[0].toUpperCase() + name.slice(1);
      button.addEventListener("click", () => setAppearance(name).catch((e) => console.error("appearance", e)));
      group.appendChild(button);
    }
    toolbar.appendChild(group);
  }
  systemDark.addEventListener("change", () => {
    if (pref === "system") render();
  });
  // Gates read what the page shows and wait for its last report to be answered.
  window.__quorvaneAppearance = () => ({
    theme: document.documentElement.dataset.theme,
    pref,
    prefersDark: systemDark.matches,
  });
  window.__quorvaneAppearanceSettled = () => settled;
  await render();
}
