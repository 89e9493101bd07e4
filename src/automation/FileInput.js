// Fills a file input with the files, as a user's choice in a file panel would: the input is
// found by a selector or by its place in the document; the files come as [Base64, name, type].
(async function (where, list) {
  let inp = null;
  if (typeof where === "string") {
    inp = document.querySelector(where);
  } else if (Array.isArray(where)) {
    inp = document;
    for (const step of where) if (inp) inp = step === "s" ? inp.shadowRoot : inp.childNodes[step];
  }
  if (!inp) return false;
  const transfer = new DataTransfer();
  for (const [b, n, t] of list) {
    const text = atob(b);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    transfer.items.add(new File([bytes], n, { type: t || "" }));
  }
  inp.files = transfer.files;
  inp.dispatchEvent(new Event("input", { bubbles: true, composed: true }));
  inp.dispatchEvent(new Event("change", { bubbles: true }));
  return true;
})
