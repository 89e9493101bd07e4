// Bench script, run as a gate in the app and by the floor in its bare window: a WebGL viewport over
// the whole page, drawn every animation frame, the scene turning as when it is orbited.
// "latency": the wall clock at which each pointer move and key press reaches the page's handler
// (a move by its screen position, a key by its code), for `seconds` after `warmup` seconds of
// drawing; "fps": frames drawn per second. The clock is Date.now() plus half its step: the page's
// performance clock here steps by 1 ms and its origin reads up to 2 ms early against the system's.
const { mode, triangles, warmup, seconds, viewport } = JSON.parse(houseText);
for (let i = 0; i < 600 && !window.quorvaneHost; i++) await new Promise((r) => setTimeout(r, 50));
const canvas = document.createElement("canvas");
const [width, height] = viewport || [innerWidth, innerHeight];
canvas.style.cssText = `position:fixed;left:0;top:0;width:${width}px;height:${height}px;z-index:2147483647`;
canvas.width = Math.round(width * devicePixelRatio);
canvas.height = Math.round(height * devicePixelRatio);
document.body.appendChild(canvas);
const gl = canvas.getContext("webgl", { antialias: false });
if (!gl) return { failed: "no WebGL context" };

function shader(type, source) {
  const s = gl.createShader(type);
  gl.shaderSource(s, source);
  gl.compileShader(s);
  if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(s));
  return s;
}
const program = gl.createProgram();
gl.attachShader(program, shader(gl.VERTEX_SHADER, `
  attribute vec3 p; uniform float a; varying vec3 n;
  void main() {
    float c = cos(a), s = sin(a);
    vec3 q = vec3(c * p.x + s * p.z, p.y, -s * p.x + c * p.z);
    n = normalize(q + 0.001);
    gl_Position = vec4(q.xy * 0.9, q.z * 0.5, 1.0);
  }`));
gl.attachShader(program, shader(gl.FRAGMENT_SHADER, `
  precision mediump float; varying vec3 n;
  void main() {
    float l = 0.0;
    for (int i = 0; i < 8; i++) l += max(dot(n, normalize(vec3(float(i) - 3.5, 1.0, 2.0))), 0.0);
    gl_FragColor = vec4(vec3(0.2, 0.5, 0.8) * l / 8.0, 0.6);
  }`));
gl.linkProgram(program);
gl.useProgram(program);
// Triangles of a sphere's shell, each a few pixels to a few tens across.
let seed = 7;
const random = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
const points = new Float32Array(triangles * 9);
for (let t = 0; t < triangles; t++) {
  const u = random() * Math.PI * 2, v = Math.acos(2 * random() - 1), r = 0.6 + 0.4 * random();
  const x = r * Math.sin(v) * Math.cos(u), y = r * Math.sin(v) * Math.sin(u), z = r * Math.cos(v);
  for (let k = 0; k < 3; k++) {
    points[t * 9 + k * 3] = x + (random() - 0.5) * 0.08;
    points[t * 9 + k * 3 + 1] = y + (random() - 0.5) * 0.08;
    points[t * 9 + k * 3 + 2] = z + (random() - 0.5) * 0.08;
  }
}
gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
gl.bufferData(gl.ARRAY_BUFFER, points, gl.STATIC_DRAW);
const at = gl.getAttribLocation(program, "p");
gl.enableVertexAttribArray(at);
gl.vertexAttribPointer(at, 3, gl.FLOAT, false, 0, 0);
const angle = gl.getUniformLocation(program, "a");
gl.enable(gl.DEPTH_TEST);
gl.viewport(0, 0, canvas.width, canvas.height);

let frames = 0;
let drawing = true;
const draw = (now) => {
  gl.clearColor(0.06, 0.09, 0.12, 1);
  gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
  gl.uniform1f(angle, now / 1000);
  gl.drawArrays(gl.TRIANGLES, 0, triangles * 3);
  frames++;
  if (drawing) requestAnimationFrame(draw);
};
requestAnimationFrame(draw);

const arrivals = [];
let collecting = false;
const keys = ["ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight"];
addEventListener("mousemove", (e) => {
  if (collecting) arrivals.push([e.buttons ? "drag" : "hover", e.screenX, e.screenY, Date.now() + 0.5]);
}, true);
addEventListener("keydown", (e) => {
  if (collecting && !e.repeat) arrivals.push(["key", keys.indexOf(e.code), -1, Date.now() + 0.5]);
}, true);
await new Promise((r) => setTimeout(r, warmup * 1000));
const start = performance.now(), startFrames = frames;
collecting = mode === "latency";
await new Promise((r) => setTimeout(r, seconds * 1000));
collecting = false;
const fps = ((frames - startFrames) * 1000) / (performance.now() - start);
drawing = false;
return { fps, arrivals, size: [canvas.width, canvas.height] };
