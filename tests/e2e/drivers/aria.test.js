'use strict';
// Puppeteer's ARIA selectors find elements by accessible name and role as in a browser: by name,
// by role, by both, inside shadow trees, hidden ones left out, from an element's P selector and a
// wait in Puppeteer's own isolated world (its query bindings live there), in later documents and in
// a child frame, on a page that replaced the built-ins the query would use; roles and names of a
// page of cases, and a snapshot of the accessibility tree, are what Chromium's are.
const { withPage, servePages } = require('./page');
const { same, check, main } = require('../automation/common');

const [binary] = process.argv.slice(2);

const PAGES = {
  '/form.html': `<h1 id="title">Sign up</h1>
    <h2 id="gone" aria-hidden="true">Sign up</h2>
    <form id="account" aria-label="Account">
      <label for="mail">Email</label><input id="mail">
      <label>Agree <input type="checkbox" id="agree"></label>
      <button id="send">  Submit
        <img alt="now" src="data:,"></button>
      <div id="fake" role="button" aria-labelledby="send">x</div>
      <button id="hidden" style="display:none">Submit now</button>
      <input type="submit" id="plain">
    </form>
    <div id="host"></div>
    <script>
      document.getElementById('host').attachShadow({ mode: 'open' }).innerHTML = '<h3 id="deep">Inside</h3>';
      // A page that replaced what a query in its world would call.
      Element.prototype.getAttribute = () => 'button';
      window.getComputedStyle = () => ({ getPropertyValue: () => 'none' });
    </script>`,
  '/outer.html': `<iframe id="child" src="/inner.html"></iframe>`,
  // One element per rule of roles and names; NAMES is what headless Chromium answers for it.
  '/names.html': `<style>.pre::before{content:"PRE "}</style>
<nav id=nav aria-label=Main>x</nav><section id=sec1>a</section><section id=sec2 title=Part>b</section>
<article><header id=hdr>in</header></article><footer id=foot>f</footer>
<a id=link href=#>Link <b>bold</b></a><a id=nolink>plain</a>
<img id=img1 alt="  a  picture " src=x.png><img id=img2 alt="" src=x.png><svg id=svg1 width=5 height=5><title>Drawn</title></svg>
<h2 id=h2a><span>Hello</span><span>World</span></h2><h2 id=h2b>Hello<br>World</h2><h2 id=h2c><div>Hello</div><div>World</div></h2>
<button id=b1><span>&nbsp;</span>Go</button><button id=b2>  a   b  </button><button id=b3 aria-label="  L  ">x</button>
<button id=b4>a<span style="display:none">B</span>c</button><button id=b5><span aria-hidden=true>no</span>yes</button>
<button id=b6 class=pre>x</button><button id=b7 title=Tip>  </button><button id=b8>Go <input id=in1 value=v></button>
<input id=sub type=submit><input id=rst type=reset><input id=img3 type=image alt=Send><input id=chk type=checkbox>
<input id=rng type=range><input id=num type=number><input id=srch type=search><input id=ph placeholder=Hint>
<input id=tt title=Title placeholder=Hint><label>Wrap <input id=wrapped></label><label for=forin>For</label><input id=forin>
<span id=l1>one</span><span id=l2 style="display:none">two</span><div id=lby aria-labelledby="l1 l2 nope">x</div>
<div id=lbyl aria-labelledby=lbl2></div><div id=lbl2 aria-label=ref></div>
<div id=g1 title=T></div><span id=g2 aria-label=S>x</span><p id=p1 title=P>t</p>
<div role="foo button" id=r1>x</div><div role=presentation id=r2 aria-label=P>x</div><h3 role=none id=r3>gone</h3>
<div role=img id=r4 aria-label=Pic></div><div role=region id=r5>r</div><div role=listitem id=r6>loose</div>
<div role=option id=r7>loose</div><div role=grid><div role=row id=r8><div role=gridcell>g</div></div></div>
<div role=tree><div role=treeitem id=t1><div role=treeitem>one</div><div role=treeitem>two</div></div></div>
<select id=sel><option id=o1>A</option></select><select id=sel2 multiple><option>B</option></select>
<table><tr><th id=th1 scope=row>R</th><td id=td1>d</td></tr></table>
<details id=det><summary id=sum>More</summary><p id=inside aria-label=hidden>x</p></details>
<div style="visibility:hidden"><button id=vis style="visibility:visible">again</button></div>
<div inert><button id=inr>inert</button></div><div id=host></div>
<script>document.getElementById('host').attachShadow({mode:'open'}).innerHTML='<button id=shadowed>deep</button>';</script>`,
  '/inner.html': `<p>inner</p>`,
};

const NAMES = `
nav navigation "Main"
sec1 generic ""
sec2 region "Part"
hdr sectionheader ""
foot contentinfo ""
link link "Link bold"
nolink generic ""
img1 image " a picture "
svg1 image "Drawn"
h2a heading "HelloWorld"
h2b heading "Hello World"
h2c heading "Hello World"
b1 button " Go"
b2 button "a b"
b3 button " L "
b4 button "ac"
b5 button "yes"
b6 button "PRE x"
b7 button "Tip"
b8 button "Go v"
in1 textbox ""
sub button "Submit"
rst button "Reset"
img3 button "Send"
chk checkbox ""
rng slider ""
num spinbutton ""
srch searchbox ""
ph textbox "Hint"
tt textbox "Title"
wrapped textbox "Wrap"
forin textbox "For"
l1 generic ""
lby generic "one two"
lbyl generic "ref"
lbl2 generic "ref"
g1 generic ""
g2 generic "S"
p1 paragraph ""
r1 button "x"
r2 generic "P"
r4 image "Pic"
r5 generic ""
r6 generic ""
r7 generic ""
r8 row "g"
t1 treeitem "one two"
sel combobox ""
o1 option "A"
sel2 listbox ""
th1 rowheader "R"
td1 cell "d"
det group ""
sum DisclosureTriangle "More"
vis button "again"
host generic ""
shadowed button "deep"
`.trim().split('\n');

// Every node of the page with an id, as the accessibility query gives it: id, role and name.
async function namesOf(page) {
  const session = await page.createCDPSession();
  const { root } = await session.send('DOM.getDocument', { depth: 0 });
  const { nodes } = await session.send('Accessibility.queryAXTree', { backendNodeId: root.backendNodeId });
  const lines = [];
  for (const n of nodes) {
    if (n.ignored || !n.backendDOMNodeId) continue;
    const { node } = await session.send('DOM.describeNode', { backendNodeId: n.backendDOMNodeId });
    const a = node.attributes || [];
    const at = a.indexOf('id');
    // (Chromium also lists the inner image of its image button, a node of its own making.)
    if (at >= 0 && at % 2 === 0 && a[at + 1] !== 'alttext-image') lines.push(`${a[at + 1]} ${n.role.value} ${JSON.stringify(n.name.value)}`);
  }
  await session.detach();
  return lines;
}

const ids = (handles) => Promise.all(handles.map((h) => h.evaluate((e) => e.id)));

main(async () => {
  const site = await servePages(PAGES);
  const base = site.base;
  try {
    await withPage(binary, async (page) => {
      await page.goto(`${base}/form.html`);

      same(await ids(await page.$$('aria/Submit now')), ['send', 'fake'],
        'by name: content with an image\'s text, and a label by reference; the hidden button left out');
      same(await ids(await page.$$('aria/[role="button"]')), ['send', 'fake', 'plain'], 'by role, in document order');
      same(await ids(await page.$$('aria/Submit[role="button"]')), ['plain'], 'by name and role: a submit input\'s own name');
      same(await ids(await page.$$('aria/Email')), ['mail'], 'an input named by its label');
      same(await ids(await page.$$('aria/Agree[role="checkbox"]')), ['agree'], 'and by the label around it');
      same(await ids(await page.$$('aria/[role="heading"]')), ['title', 'deep'], 'headings in shadow trees, none hidden from the user');
      same(await ids(await page.$$('aria/Account[role="form"]')), ['account'], 'a form named by its label');

      // A snapshot of the same tree, as Chromium gives it for this page.
      const form = await page.$('form');
      const snapshot = await page.accessibility.snapshot({ root: form });
      same([snapshot.role, snapshot.name, snapshot.children.map((c) => [c.role, c.name, c.checked])],
        ['form', 'Account', [['StaticText', 'Email', undefined], ['textbox', 'Email', undefined], ['checkbox', 'Agree', false],
          ['button', 'Submit now', undefined], ['button', 'Submit now', undefined], ['button', 'Submit', undefined]]],
        'a snapshot of the form: its label\'s text, its controls with their names and states');

      // A P selector from an element, and a wait, run in Puppeteer's isolated world, whose query
      // functions are bindings of that world.
      same(await ids(await form.$$('::-p-aria(Email)')), ['mail'], 'a P selector under an element');
      const later = page.waitForSelector('aria/Later[role="link"]');
      await page.evaluate(() => {
        const a = document.createElement('a');
        a.href = '#';
        a.id = 'later';
        a.textContent = 'Later';
        document.body.append(a);
      });
      same(await (await later).evaluate((e) => e.id), 'later', 'a wait ends when a matching element comes');

      await page.goto(`${base}/names.html`);
      same(await namesOf(page), NAMES, 'roles and names as Chromium computes them');

      await page.goto(`${base}/form.html`);
      same(await (await page.waitForSelector('aria/Inside')).evaluate((e) => e.id), 'deep', 'the query still works in later documents');

      await page.goto(`${base}/outer.html`);
      const child = page.frames().find((f) => f.url().endsWith('/inner.html'));
      check(child, 'the page has its child frame');
      const inFrame = child.waitForSelector('aria/Framed[role="button"]');
      await child.evaluate(() => {
        const b = document.createElement('button');
        b.id = 'framed';
        b.textContent = 'Framed';
        document.body.append(b);
      });
      const found = await inFrame;
      same([await found.evaluate((e) => e.id), found.frame === child], ['framed', true],
        'and in a child frame, found in that frame');
    });
  } finally {
    site.close();
  }
});
