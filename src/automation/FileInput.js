// Fills the input the selector finds with the files, as a user's choice in a file panel would.
(async function (sel, list) {
  const inp = document.querySelector(sel);
  if (!inp) return false;
  const transfer = new DataTransfer();
  for (const [b, n] of list) {
    const r = await fetch("data:application/octet-stream;base64," + b);
    transfer.items.add(new File([await r.blob()], n));
  }
  inp.files = transfer.files;
  inp.dispatchEvent(new Event("change", { bubbles: true }));
  inp.dispatchEvent(new Event("input", { bubbles: true }));
  return true;
})
