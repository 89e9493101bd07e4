'use strict';
// The keyboard as a user meets it: real key events from the X server (xdotool) into the real
// application on the demo page, read back through a standard DevTools-protocol client and the
// gate-only view of the rendered menus. The page hears every key first; only a key it leaves
// unhandled runs a menu accelerator or mnemonic; text typed into a field of a busy page arrives
// whole and in order; keys typed in the command palette stay there; the palette finds and runs
// each rendered item, the application's own included, best matches first.
const { execFileSync, spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { startApp, stopApp, serveFolder, connect, waitFor, same, check, main } = require('./common');

const [binary, demoPage] = process.argv.slice(2);

function xdo(...args) {
  return execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
}

main(async () => {
  const site = await serveFolder(path.resolve(demoPage));
  const app = await startApp(binary, `http://127.0.0.1:${site.port}/quorvane3d.html?twins=1`);
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-e2e-keys-'));
  let wm = null;
  try {
    const { client, value } = await connect(app);
    const gate = (request) => value(`window.quorvaneNative.call("gateMenus", ${JSON.stringify(request)})`);
    await waitFor('the demo page and its menus', async () => {
      if (!(await value('!!(window.quorvaneHost && window.__quorvaneKeydowns && window.quorvaneNative)'))) return false;
      const bar = await gate({ do: 'bar' });
      return bar.rendered && bar.rendered.some((m) => m.title === 'Curve');
    });
    const debug = () => value('__quorvaneDebug()');
    // The keys the page heard since last asked, modifier keys left out.
    const keydowns = async () => (await value('__quorvaneKeydowns()'))
      .filter((e) => !['Control', 'Shift', 'Alt', 'Meta'].includes(e.key));
    const objects = async () => (await debug()).objectIds.length;

    // The window as the X server has it, focused as a click would focus it.
    const window = await waitFor('the window on the display', async () => {
      const ids = xdo('search', '--onlyvisible', '--pid', String(app.child.pid), '--name', '').split('\n').filter(Boolean);
      // Titled with the page's name for a new drawing, or the application's before the page says.
      for (const id of ids) if (/Quorvane|Untitled/.test(xdo('getwindowname', id))) return id;
      return null;
    });
    const geometry = () => {
      const out = xdo('getwindowgeometry', '--shell', window);
      return Object.fromEntries(out.split('\n').map((l) => l.split('=')).map(([k, v]) => [k, Number(v)]));
    };
    // Automation runs keep the window off screen; the user's keys and clicks need it on screen.
    xdo('windowmove', '--sync', window, '0', '0');
    xdo('windowfocus', '--sync', window);
    const keys = (delay, ...names) => xdo('key', '--clearmodifiers', '--delay', String(delay), ...names);
    // A real click at a point of the page (CSS pixels of the web view under the menu bar).
    const clickPage = async (x, y) => {
      const [iw, ih] = await value('[innerWidth, innerHeight]');
      const g = geometry();
      xdo('mousemove', '--window', window, String(Math.round(x + g.WIDTH - iw)), String(Math.round(y + g.HEIGHT - ih)));
      xdo('click', '1');
    };
    const clickElement = async (id) => {
      const r = await value(`(() => { const r = document.getElementById(${JSON.stringify(id)}).getBoundingClientRect(); ` +
        'return [r.left + r.width / 2, r.top + r.height / 2]; })()');
      await clickPage(r[0], r[1]);
    };

    // Typing into a field of a busy page (250 ms of script every 300 ms): every key in order,
    // Backspace deleting the character before it, at 120 ms and at 1 ms between keys.
    same(await value('__quorvaneBusy(250, 300)'), true, 'the page is busy');
    for (const delay of [120, 1]) {
      await value('document.getElementById("promptInput").value = ""');
      await clickElement('promptInput');
      await waitFor('the field to take the focus', async () => (await value('document.activeElement.id')) === 'promptInput');
      await keydowns();
      keys(delay, 'a', 'b', 'c', 'BackSpace', 'd', 'e');
      await waitFor(`six keys at ${delay} ms`, async () => (await value('__quorvaneKeydownCount()')) >= 6, 30);
      const typed = await waitFor(`the field to read abde at ${delay} ms`, async () => {
        const text = await value('document.getElementById("promptInput").value');
        return text === 'abde' && text;
      }, 10).catch(async () => value('document.getElementById("promptInput").value'));
      same(typed, 'abde', `typed at ${delay} ms on a busy page`);
      same((await keydowns()).map((e) => e.key), ['a', 'b', 'c', 'Backspace', 'd', 'e'], `the page heard each key (${delay} ms)`);
    }
    same(await value('__quorvaneBusy(0)'), false, 'the page is idle again');

    // Ctrl+A in the field selects its text: the engine's, not Select All of the drawing.
    await value('quorvaneHost.run("Circle")');
    keys(30, 'ctrl+a');
    await waitFor('the field selected', async () => (await value(
      '(() => { const f = document.getElementById("promptInput"); return f.selectionStart === 0 && f.selectionEnd === 4; })()')));
    same((await debug()).selectedIds, [], 'Ctrl+A in a field leaves the drawing unselected');

    // Out of the field, a key the page does not claim reaches the page first and then its
    // accelerator: Ctrl+A selects, Delete and Backspace delete, Ctrl+Z undoes, Shift+Ctrl+A deselects.
    await value('document.getElementById("promptInput").blur()');
    await clickPage(300, 300);
    await value('quorvaneHost.run("Circle")');
    same(await objects(), 2, 'two circles drawn');
    await keydowns();
    const selected = async () => (await debug()).selectedIds.length;
    // (keys, key the page hears, what the item changes, as the page saw it, after the item ran)
    const accelerated = [
      ['ctrl+a', 'a', 'selected', 0, 2],
      ['Delete', 'Delete', 'objects', 2, 0],
      ['ctrl+z', 'z', 'objects', 0, 2],
      ['ctrl+shift+a', 'A', 'selected', 2, 0],
      ['ctrl+a', 'a', 'selected', 0, 2],
      ['BackSpace', 'Backspace', 'objects', 2, 0],
    ];
    for (const [name, key, what, seen, after] of accelerated) {
      const probe = what === 'objects' ? objects : selected;
      keys(30, name);
      await waitFor(`${name} runs its menu item`, async () => (await probe()) === after, 20);
      same((await keydowns()).map((e) => [e.key, e.target, e[what]]), [[key, 'BODY', seen]],
        `the page heard ${name} before its menu item ran`);
    }

    // A key the page claims is the page's: Ctrl+Shift+E exports parts and File > Save Snapshot
    // (Shift+Ctrl+E in the menu) does not run.
    await value('localStorage.removeItem("quorvane.snapshot"); __quorvaneDebug(); true');
    await value('(() => { window.__promptSeen = []; const p = document.getElementById("promptStatus"); ' +
      'new MutationObserver(() => __promptSeen.push(p.textContent)).observe(p, { childList: true, characterData: true, subtree: true }); return true; })()');
    keys(30, 'ctrl+shift+e');
    await waitFor('the page exported', async () => (await value('__promptSeen')).some((t) => t.startsWith('Exported')));
    // A round trip through the application: a menu item the key had run would have asked the
    // page for its snapshot before this answer, so the page has it by the next evaluation.
    await gate({ do: 'popups' });
    same(await value('localStorage.getItem("quorvane.snapshot")'), null, 'Save Snapshot did not run');
    same((await value('__promptSeen')).filter((t) => t.startsWith('Snapshot')), [], 'no snapshot prompt');
    same((await keydowns()).map((e) => [e.key, e.ctrl, e.shift]), [['E', true, true]], 'the page heard Ctrl+Shift+E');

    // An automation Ctrl+A takes the same road: the page's keydown comes before Select All.
    await value('quorvaneHost.undo()');
    await waitFor('the circles back', async () => (await objects()) === 2);
    await value('quorvaneHost.deselect()');
    await keydowns();
    await client.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'a', code: 'KeyA', modifiers: 2 });
    await client.send('Input.dispatchKeyEvent', { type: 'keyUp', key: 'a', code: 'KeyA', modifiers: 2 });
    await waitFor('an automation Ctrl+A selects', async () => (await debug()).selectedIds.length === 2);
    same((await keydowns()).map((e) => [e.key, e.ctrl, e.selected]), [['a', true, 0]],
      'the page heard the automation Ctrl+A with nothing yet selected');

    // Alt+F opens the File menu by its mnemonic and F10 the first menu; Escape closes them.
    const rendered = (await gate({ do: 'bar' })).rendered;
    same(rendered.map((m) => m.mnemonic), ['q', 'f', 'e', 'c', 't', 'v', 'w', 'h'], 'each top-level menu has its letter');
    await clickPage(300, 300);
    for (const [name, title] of [['alt+f', 'File'], ['F10', 'Quorvane']]) {
      keys(30, name);
      const open = await waitFor(`${name} opens a menu`, async () => (await gate({ do: 'popups' })).openMenu);
      same(open, title, `${name} opens ${title}`);
      keys(30, 'Escape', 'Escape');
      await waitFor(`${name}'s menu to close`, async () => !(await gate({ do: 'popups' })).openMenu);
    }

    // The palette (F1): Ctrl+Z typed in its field stays there.
    const palette = async () => (await gate({ do: 'popups' })).palette;
    const before = await objects();
    keys(30, 'F1');
    await waitFor('the palette', async () => (await palette()).open);
    xdo('type', '--delay', '30', 'circ');
    keys(30, 'ctrl+z');
    // A letter typed after Ctrl+Z shows in the field only once Ctrl+Z has been handled.
    xdo('type', '--delay', '30', 'l');
    const kept = await waitFor('the query with the letter after Ctrl+Z', async () => {
      const p = await palette();
      return p.text === 'circl' && p;
    }, 10).catch(() => palette());
    same([kept.open, kept.text], [true, 'circl'], 'the palette stays open with its query');
    same(await objects(), before, 'Ctrl+Z in the palette did not undo the drawing');
    keys(30, 'Escape');
    await waitFor('the palette closed', async () => !(await palette()).open);

    // Two rows of the same title each run their own item.
    for (const [moves, command] of [[[], 'Circle'], [['Down'], 'Line']]) {
      await value('quorvaneHost.run("Reset App")');
      keys(30, 'F1');
      await waitFor('the palette', async () => (await palette()).open);
      xdo('type', '--delay', '30', 'same');
      await waitFor('the query typed', async () => (await palette()).text === 'same');
      // The entry searches a moment after the last key.
      const sameRows = (p) => p.rows.filter((r) => r.title === 'Same');
      const rows = await waitFor('the rows of the query', async () => {
        const p = await palette();
        return sameRows(p).length >= 2 && p.rows;
      }, 10).catch(async () => (await palette()).rows);
      same(rows.filter((r) => r.title === 'Same').map((r) => [r.detail, r.command]),
        [['Tools \u25B8 Same', 'Circle'], ['Tools \u25B8 Same', 'Line']], 'both rows, each with its command');
      if (moves.length) keys(30, ...moves);
      keys(30, 'Return');
      await waitFor(`${command} active`, async () => (await debug()).activeCommandName === command);
    }

    // The application's own items are found too.
    for (const [query, title, detail] of [['undo', 'Undo', 'Edit \u25B8 Undo'], ['save as', 'Save As…', 'File \u25B8 Save As…'],
      ['quit', 'Quit Quorvane', 'Quorvane \u25B8 Quit Quorvane'], ['open…', 'Open…', 'File \u25B8 Open…'],
      ['full', 'Enter Full Screen', 'Window \u25B8 Enter Full Screen']]) {
      const rows = await gate({ do: 'help', text: query });
      check(rows.some((r) => r.kind === 'menu' && r.title === title && r.detail === detail),
        `"${query}" finds ${title}: ${JSON.stringify(rows)}`);
    }
    // Titles starting with the query first, then those with a word starting with it, then the rest.
    const ranked = (await gate({ do: 'help', text: 's' })).filter((r) => r.kind === 'menu').map((r) => r.title);
    const rank = (t) => (t.toLowerCase().startsWith('s') ? 0 : /[^a-z0-9]s/i.test(t) ? 1 : 2);
    same(ranked.map(rank), ranked.map(rank).slice().sort(), `"s" lists prefixes, then word starts: ${ranked}`);
    same(ranked.slice(0, 3), ['Settings…', 'Save', 'Save As…'], 'the first rows for "s"');
    keys(30, 'Escape');

    // F11 toggles full screen, which needs a window manager; meanwhile the Window menu offers
    // to exit it.
    wm = spawn('openbox', ['--sm-disable'], { env: { ...process.env, HOME: home, XDG_CONFIG_HOME: home,
      XDG_CACHE_HOME: home, XDG_DATA_HOME: home }, stdio: 'ignore' });
    // A manager that is running tells how many desktops there are.
    await waitFor('the window manager', async () => {
      try {
        return Number(xdo('get_num_desktops')) > 0;
      } catch (e) {
        return false;
      }
    });
    // The manager maps the window again in its frame; focus it once it is viewable.
    await waitFor('the window focused in its frame', async () => {
      try {
        xdo('windowfocus', '--sync', window);
        return true;
      } catch (e) {
        return false;
      }
    });
    const fullTitle = async () => ((await gate({ do: 'bar' })).rendered.find((m) => m.title === 'Window').items
      .find((i) => i.key === 'F11') || {}).title;
    same(await fullTitle(), 'Enter Full Screen', 'the full-screen item before');
    // Right after the manager starts, the first key can land before it has given the window the
    // focus; such a press is lost, so it is pressed again (with the focus asked again) until one
    // takes, and each is given ample time to show.
    let entered = false;
    for (let attempt = 0; attempt < 4 && !entered; attempt++) {
      try {
        xdo('windowfocus', '--sync', window);
      } catch (e) {}
      keys(30, 'F11');
      entered = await waitFor('full screen', async () => (await fullTitle()) === 'Exit Full Screen', 10)
        .then(() => true, () => false);
    }
    check(entered, 'the item reads Exit Full Screen while full screen');
    keys(30, 'F11');
    await waitFor('back from full screen', async () => (await fullTitle()) === 'Enter Full Screen');

    await client.close();
  } finally {
    if (wm) wm.kill();
    fs.rmSync(home, { recursive: true, force: true });
    site.close();
    await stopApp(app);
  }
});
