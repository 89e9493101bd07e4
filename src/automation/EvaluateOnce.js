// Leaves the evaluator on the page's global object under `name` (hidden, fixed), so that later
// evaluations in this document can call it directly, and runs the expression.
(async function (run, expr, wait, name) {
  try {
    const g = (0, eval)("this");
    if (typeof g[name] !== "function") Object.defineProperty(g, name, { value: run });
  } catch (_) {}
  return await run(expr, wait);
})
