// The page: the controls, the canvas and the status line. The world lives in
// the worker (worker.js); this side holds a second instance of the module to
// draw the planes it sends with the viewer's drawing (zoom, pan across the
// twisted seam, grid lines). What a link, a file or the paste box holds only
// ever goes to the module as data, and messages are shown as text.
'use strict';

const $ = (id) => document.getElementById(id);
const canvas = $('world');
const context = canvas.getContext('2d');
const worker = new Worker('worker.js');
const WorldColumns = 640, WorldRows = 478;

let tl = null;
let hasPlane = false;
let shown = null;        // the status of the frame on the canvas
let source = null;       // what the world shown was loaded from, for the link and a new rule
let pendingSource = null;  // what the load under way is loading
const ruleFiles = new Set();  // names of the table files the worker holds, which no link carries
let rleResolve = null;

function showError(text) { $('error').textContent = text; }

function withSeparators(n) { return Math.round(n).toLocaleString('en-US'); }

function draw() {
  if (!tl || !hasPlane) return;
  const at = tl._tl_draw(canvas.width, canvas.height, 0);
  const bytes = new Uint8ClampedArray(tl.HEAPU8.buffer, at, canvas.width * canvas.height * 4);
  context.putImageData(new ImageData(bytes, canvas.width, canvas.height), 0, 0);
}

function showStatus(status) {
  shown = status;
  const paused = status.running ? '' : ', paused';
  document.title = 'tablife: generation ' + withSeparators(status.generation) + ', population ' +
    withSeparators(status.population) + ', ' + withSeparators(status.rate) + ' gen/s' + paused;
  $('status').textContent = 'generation ' + withSeparators(status.generation) + '  population ' +
    withSeparators(status.population) + '  ' + withSeparators(status.rate) + ' gen/s  zoom ' +
    (tl ? tl._tl_view_zoom_now() : 1) + '  ' + status.rule + '  (' + status.kernel + ')';
  $('run').textContent = status.running ? 'Pause' : 'Run';
}

worker.onmessage = (event) => {
  const message = event.data;
  if (message.type === 'frame') {
    if (tl) {
      tl.HEAPU8.set(message.plane, tl._tl_shown_plane());
      hasPlane = true;
      draw();
    }
    showStatus(message.status);
  } else if (message.type === 'loaded') {
    showError(message.note);
    if (pendingSource) {
      source = pendingSource;
      // A file stays in the worker's folder under the name it was given there.
      if (source.file) source.stored = message.pattern;
    }
    if (message.ruleFile) ruleFiles.add(message.rule);
    pendingSource = null;
  } else if (message.type === 'error') {
    showError(message.message);
    pendingSource = null;
  } else if (message.type === 'rle' && rleResolve) {
    rleResolve(message);
    rleResolve = null;
  }
};

// Loads a world: `what` holds rule (a string) or ruleFile, pattern (random:...)
// or patternFile ({name, bytes}), pos and gen; `from` is what the page keeps
// of it once it has loaded (rule, and pattern, rle or file, and pos).
function load(what, from) {
  showError('');
  pendingSource = from;
  worker.postMessage({ type: 'load', ...what });
}

function sendPace() {
  const exponent = Math.min(20, Math.max(0, Math.floor(Number($('step-exponent').value) || 0)));
  worker.postMessage({ type: 'pace', stepsPerSecond: Number($('speed').value), stepSize: 2 ** exponent });
}

function patternFileOf(name, text) { return { name, bytes: new TextEncoder().encode(text) }; }

// The world a link names: ?rule=RULE&pattern=RLE|random:D:SEED&gen=N&pos=X,Y.
function loadFromLink() {
  const params = new URLSearchParams(location.search);
  const rule = params.get('rule') || '';
  const pattern = params.get('pattern');
  const gen = params.get('gen') || '0';
  const pos = params.get('pos') || '';
  if (!/^\d{0,15}$/.test(gen)) {
    showError("gen takes a whole number of generations; got '" + gen + "'");
    return;
  }
  if (pattern === null) {
    const from = { rule: rule || 'B3/S23', pattern: 'random:0.35:1', pos: '' };
    load({ rule: from.rule, pattern: from.pattern, gen }, from);
  } else if (pattern.startsWith('random:')) {
    // A soup names no rule: Life unless the link gives one.
    const soupRule = rule || 'B3/S23';
    load({ rule: soupRule, pattern, pos, gen }, { rule: soupRule, pattern, pos });
  } else {
    load({ rule, patternFile: patternFileOf('link.rle', pattern), pos, gen }, { rule, rle: pattern, pos });
  }
  $('rule').value = pendingSource.rule;
}

// Files given by the picker or a drop: life.txt is the rule table, anything
// else the pattern, both loaded together when both come.
async function loadFiles(files) {
  const request = { rule: $('rule').value.trim() };
  for (const file of files) {
    const entry = { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
    if (/^life\.txt$/i.test(file.name)) {
      request.ruleFile = entry;
      $('rule').value = file.name;
    } else {
      request.patternFile = entry;
    }
  }
  // The rule of a table file goes into no link; an RLE goes in as it is,
  // any other file by the RLE of its world.
  const from = request.patternFile ? { file: true, pos: '' } : { ...source };
  from.rule = request.ruleFile ? null : request.rule;
  if (request.patternFile && /\.rle$/i.test(request.patternFile.name) && request.patternFile.bytes.length < 100000) {
    from.file = false;
    from.rle = new TextDecoder().decode(request.patternFile.bytes);
  }
  if (!request.patternFile) Object.assign(request, currentPattern());
  load(request, from);
}

// The pattern the world was loaded from, to load again under another rule.
function currentPattern() {
  if (!source) return { pattern: 'random:0.35:1' };
  if (source.pattern) return { pattern: source.pattern, pos: source.pos };
  if (source.rle !== undefined) return { patternFile: patternFileOf('link.rle', source.rle), pos: source.pos };
  return { pattern: source.stored, pos: source.pos };  // still in the worker's folder
}

function requestRle() {
  return new Promise((resolve) => {
    rleResolve = resolve;
    worker.postMessage({ type: 'rle' });
  });
}

function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

// The link of the world shown, or null when its rule is a table no rule
// string gives, which no link carries.
async function linkOfWorld() {
  const params = new URLSearchParams();
  const named = source && source.rule && !ruleFiles.has(source.rule) ? source.rule : '';
  const rule = named || (shown && !shown.rule.startsWith('rule=') ? shown.rule : '');
  if (!rule) return null;
  params.set('rule', rule);
  const generation = shown ? shown.generation : 0;
  if (source && (source.pattern || source.rle !== undefined)) {
    params.set('pattern', source.pattern || source.rle);
    if (source.pos) params.set('pos', source.pos);
    params.set('gen', String(generation));
  } else {
    params.set('pattern', (await requestRle()).text);
    params.set('gen', '0');
  }
  return location.origin + location.pathname + '?' + params.toString();
}

$('run').onclick = () => worker.postMessage({ type: shown && shown.running ? 'pause' : 'run' });
$('step').onclick = () => worker.postMessage({ type: 'step' });
$('reset').onclick = () => worker.postMessage({ type: 'reset' });
$('speed').onchange = sendPace;
$('step-exponent').onchange = sendPace;
$('rule-form').onsubmit = (event) => {
  event.preventDefault();
  const rule = $('rule').value.trim();
  load({ rule, ...currentPattern() }, { ...source, rule });
};
$('file').onchange = () => loadFiles([...$('file').files]);
$('load-paste').onclick = () => {
  const text = $('paste').value;
  const rule = $('rule').value.trim();
  load({ rule, patternFile: patternFileOf('pasted.rle', text) }, { rule, rle: text, pos: '' });
};
$('save-rle').onclick = async () => {
  const rle = await requestRle();
  download(new Blob([rle.text], { type: 'text/plain' }), 'tablife-' + rle.generation + '.rle');
};
// CRC-32 as PNG's chunks carry it.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// The canvas's PNG with the kit's text chunk after the header, so that the
// kit reads it back cell for cell (live white) as it reads its own.
async function taggedPng(blob) {
  const png = new Uint8Array(await blob.arrayBuffer());
  const text = new TextEncoder().encode(tl.UTF8ToString(tl._tl_png_keyword()) + '\0' + tl.UTF8ToString(tl._tl_png_text()));
  const chunk = new Uint8Array(12 + text.length);
  const view = new DataView(chunk.buffer);
  view.setUint32(0, text.length);
  chunk.set(new TextEncoder().encode('tEXt'), 4);
  chunk.set(text, 8);
  view.setUint32(8 + text.length, crc32(chunk.subarray(4, 8 + text.length)));
  const afterHeader = 8 + 25;  // the signature, then IHDR (13 bytes of data)
  return new Blob([png.subarray(0, afterHeader), chunk, png.subarray(afterHeader)], { type: 'image/png' });
}

$('save-png').onclick = () => {
  if (!tl || !hasPlane) return;
  // The world rows at one pixel a cell, as `export` writes them.
  const picture = document.createElement('canvas');
  picture.width = WorldColumns;
  picture.height = WorldRows;
  const at = tl._tl_draw(WorldColumns, WorldRows, 1);
  const bytes = new Uint8ClampedArray(tl.HEAPU8.buffer, at, WorldColumns * WorldRows * 4);
  picture.getContext('2d').putImageData(new ImageData(bytes, WorldColumns, WorldRows), 0, 0);
  const name = 'tablife-' + (shown ? shown.generation : 0) + '.png';
  picture.toBlob(async (blob) => download(await taggedPng(blob), name), 'image/png');
};
$('copy-link').onclick = async () => {
  const link = await linkOfWorld();
  $('link-note').textContent = '';
  if (!link) {
    $('link-note').textContent = 'no link: the rule is a table that no rule string gives';
    return;
  }
  try {
    await navigator.clipboard.writeText(link);
    $('link-note').textContent = 'link copied';
  } catch (e) {
    $('link-note').textContent = 'link: ' + link;
  }
  $('copy-link').dataset.link = link;
};

// Pointer: drag pans, the wheel zooms about the pointer.
function canvasPoint(event) {
  const box = canvas.getBoundingClientRect();
  return [Math.floor((event.clientX - box.left) * canvas.width / box.width),
          Math.floor((event.clientY - box.top) * canvas.height / box.height)];
}
let drag = null;
canvas.onpointerdown = (event) => { drag = canvasPoint(event); canvas.setPointerCapture(event.pointerId); };
canvas.onpointerup = () => { drag = null; };
canvas.onpointermove = (event) => {
  if (!drag || !tl) return;
  const [x, y] = canvasPoint(event);
  tl._tl_view_pan(drag[0] - x, drag[1] - y);
  drag = [x, y];
  draw();
};
canvas.onwheel = (event) => {
  event.preventDefault();
  if (!tl) return;
  const [x, y] = canvasPoint(event);
  tl._tl_view_zoom(tl._tl_view_zoom_now() + (event.deltaY < 0 ? 1 : -1), x, y);
  draw();
  if (shown) showStatus(shown);
};
document.onkeydown = (event) => {
  if (event.target.tagName === 'INPUT' || event.target.tagName === 'TEXTAREA') return;
  if (event.key === ' ') { event.preventDefault(); $('run').click(); }
  if (event.key === 's') $('step').click();
};

// Drag and drop anywhere on the page.
document.ondragover = (event) => { event.preventDefault(); document.body.classList.add('dropping'); };
document.ondragleave = () => document.body.classList.remove('dropping');
document.ondrop = (event) => {
  event.preventDefault();
  document.body.classList.remove('dropping');
  if (event.dataTransfer.files.length) loadFiles([...event.dataTransfer.files]);
};

// The canvas has as many pixels as the screen shows of it, so that cells and
// grid lines stay sharp; the world is fitted to it once, and later sizes keep
// the view's zoom and place.
function sizeCanvas() {
  const width = Math.max(1, Math.floor(canvas.clientWidth * (window.devicePixelRatio || 1)));
  const height = Math.max(1, Math.round(width * WorldRows / WorldColumns));
  if (width === canvas.width && height === canvas.height) return;
  canvas.width = width;
  canvas.height = height;
  draw();
}
window.onresize = sizeCanvas;

createTablife().then((module) => {
  tl = module;
  sizeCanvas();
  tl._tl_view_fit(canvas.width, canvas.height);
  sendPace();
  loadFromLink();
});
