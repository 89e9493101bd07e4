// Leaves the evaluator on the page's global object under `name` (hidden, fixed), so that later
// evaluations in this document can call it directly, and runs the expression with the document's
// evaluator: the one made at its start, with the built-ins of before the page ran.
(async function (run, expr, wait, name) {
  let evaluator = run;
  try {
    const g = (0, eval)("this");
    const found = g[name];
    if (typeof found === "function") evaluator = found;
    else Object.defineProperty(g, name, { value: run });
  } catch (_) {}
  return await evaluator(expr, wait);
})
