// 100 batches of 100 round trips, each awaited before the next; the page's clock is coarse, so
// each batch is timed as a whole. POST is replaced by the post under test.
const post = () => POST;
for (let i = 0; i < 200; i++) await post();
const perCall = [];
const started = performance.now();
for (let batch = 0; batch < 100; batch++) {
  const t = performance.now();
  for (let i = 0; i < 100; i++) await post();
  perCall.push(((performance.now() - t) / 100) * 1000);
}
const totalMs = performance.now() - started;
perCall.sort((a, b) => a - b);
return { calls: 10000, medianMicros: perCall[50], p90Micros: perCall[90], totalMs };
