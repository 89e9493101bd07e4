// 40 batches of 250 round trips, each awaited before the next. The page's clock ticks in whole
// milliseconds, so each batch is timed as a whole: per call that is a 4 us step. POST is replaced
// by the post under test.
const post = () => POST;
for (let i = 0; i < 200; i++) await post();
const perCall = [];
const started = performance.now();
for (let batch = 0; batch < 40; batch++) {
  const t = performance.now();
  for (let i = 0; i < 250; i++) await post();
  perCall.push(((performance.now() - t) / 250) * 1000);
}
const totalMs = performance.now() - started;
perCall.sort((a, b) => a - b);
return { calls: 10000, medianMicros: (perCall[19] + perCall[20]) / 2, p90Micros: perCall[36], totalMs };
