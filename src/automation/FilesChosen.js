// Arms a watch for the change event of the input at a place in the document: the engine gives
// a chooser's files to the page on its own schedule, and the client reads them right after.
(function (where) {
  let input = document;
  for (const step of where) if (input) input = step === "s" ? input.shadowRoot : input.childNodes[step];
  globalThis.__filesChosen = new Promise((resolve) => {
    if (!input) return resolve(false);
    const timer = setTimeout(() => resolve(false), 1000);
    input.addEventListener("change", () => { clearTimeout(timer); resolve(true); }, { once: true, capture: true });
  });
  return true;
})
