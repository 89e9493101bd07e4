// Drives the menu bar and Help search the desktop rendered, through the gate-only "gateMenus"
// call, and reports what it saw; check-menus.py judges the result.
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const gate = (request) => window.quorvaneNative.call("gateMenus", request);
const out = { steps: [] };

for (let i = 0; i < 300 && !window.quorvaneHost; i++) await sleep(100);
let bar = null;
for (let i = 0; i < 300; i++) {
  bar = await gate({ do: "bar" });
  if (bar.built && bar.rendered && bar.rendered.some((m) => m.title === "Curve")) break;
  await sleep(100);
}
out.bar = bar.rendered;
out.paths = bar.paths;
out.model = quorvaneHost.menuModel();
out.tavrel = await window.quorvaneNative.call("tavrelInstalled");

const before = __quorvaneDebug();
out.chooseCircle = await gate({ do: "choose", path: "Curve \u25B8 Circle" });
for (let i = 0; i < 50 && __quorvaneDebug().activeCommandName !== "Circle"; i++) await sleep(100);
const after = __quorvaneDebug();
out.circle = { before: before.activeCommandName, after: after.activeCommandName, objectsBefore: before.objectIds.length, objectsAfter: after.objectIds.length };
out.chooseMissing = await gate({ do: "choose", path: "Curve \u25B8 No Such Item" });

out.lathe = await gate({ do: "help", text: "Lathe" });
out.circleSearch = await gate({ do: "help", text: "circ" });
out.spaces = await gate({ do: "help", text: "   " });

// Picking the Revolve topic asks the page to point its tool button out.
const lathe = await gate({ do: "help", text: "Lathe" });
const at = lathe.findIndex((r) => r.kind === "topic" && r.title.startsWith("Revolve"));
out.pickTopic = at >= 0 ? await gate({ do: "helpChoose", index: at }) : false;
for (let i = 0; i < 30 && !document.querySelector('.toolBtn.ring[data-command="Revolve"]'); i++) await sleep(100);
out.ringed = !!document.querySelector('.toolBtn.ring[data-command="Revolve"]');
out.prompt = __quorvaneDebug().promptStatusText;

// A menu row runs the item it names, as choosing it in the bar would.
const zoom = await gate({ do: "help", text: "zoom ext" });
const zi = zoom.findIndex((r) => r.kind === "menu" && r.title === "Zoom Extents");
out.pickMenuRow = zi >= 0 ? await gate({ do: "helpChoose", index: zi }) : false;
for (let i = 0; i < 30 && !/^Zoomed/.test(__quorvaneDebug().promptStatusText); i++) await sleep(100);
out.zoomPrompt = __quorvaneDebug().promptStatusText;
out.activeAfterZoom = __quorvaneDebug().activeCommandName;
return out;
