// Runs the expression with an evaluator made for this call, in a document that has none yet
// (the caller leaves one there for later evaluations).
(async function (run, expr, wait) {
  return await run(expr, wait);
})
