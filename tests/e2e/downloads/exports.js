// Gate script: alerts and confirms, links to outside sites, downloads and exports, and two scene
// sends to the renderer, as the real page makes them.
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
for (let i = 0; i < 300 && !(window.quorvaneHost && window.__quorvaneTavrelAppSend); i++) await pause(100);
const out = {};
alert("hello from the page");
out.confirmed = confirm("go on?");

const start = location.href;
const link = document.createElement("a");
link.href = "https://example.com/";
document.body.appendChild(link);
link.click();
await pause(800);
out.linkStayed = location.href === start;

await window.__quorvaneExportDrawing("../odd:name.svg");
await pause(1000);
await window.__quorvaneExportParts({ names: ["left.obj", "right.obj"] });
await pause(1000);
// Two files of one name: both are kept.
await window.__quorvaneExportParts({ names: ["dup.obj", "dup.obj"] });
await pause(1000);
// A name too long for the file system is cut, its extension kept.
await window.__quorvaneExportDrawing("long".repeat(75) + ".svg");
await pause(1000);

out.first = await window.__quorvaneTavrelAppSend({});
await pause(1500);
out.second = await window.__quorvaneTavrelAppSend({});
await pause(1500);
out.settings = window.__quorvaneDocumentSettings();
out.downloads = window.__quorvaneDownloads();
out.stillHere = location.href === start && !!window.quorvaneHost;
return out;
