// The world, stepped away from the page: loads, runs, steps and the RLE all
// happen here, and the page is sent a frame (the plane and the status) about
// 60 times a second while it runs, always between two generations.
'use strict';
importScripts('tablife.js');

const FrameSeconds = 1 / 60;
let tl = null;           // the module
let loaded = null;       // what the last good load was given, for reset
let running = false;
let stepsPerSecond = 0;  // 0: as fast as it goes
let stepSize = 1;        // generations a step
let rate = { generation: 0, at: 0, value: 0 };
let ruleName = '', kernelName = '';  // of the world loaded: the table does not change while it runs

const ready = createTablife().then((module) => {
  tl = module;
  tl.FS.mkdir('/w');
  tl.FS.chdir('/w');
});

// A file's name as it may stand in the module's folder: its last part, and
// nothing that would make it a path; one the loaders would take for
// something else than a file (standard input, a soup) is written "./NAME".
function fileName(name) {
  const last = String(name).split(/[\\/]/).pop().replace(/[\u0000-\u001f]/g, '');
  if (last === '' || last === '.' || last === '..') return 'pattern';
  return last === '-' || /^(random|soup):/i.test(last) ? './' + last : last;
}

async function gunzipped(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// A given file into the module's folder, gzip inflated on the way (the
// readers then see what it holds, by the name without ".gz"); its name there.
async function store(file) {
  let name = fileName(file.name);
  let bytes = new Uint8Array(file.bytes);
  if (bytes.length >= 2 && bytes[0] === 0x1f && bytes[1] === 0x8b) {
    try {
      bytes = await gunzipped(bytes);
    } catch (e) {
      throw new Error(name + ': the gzip-compressed data cannot be read: ' + e.message);
    }
    name = name.replace(/\.gz$/i, '');
  }
  tl.FS.writeFile(name, bytes);
  return name;
}

// The module reads a PNG by the pixels the browser decodes for it, as they
// are in the file: no colour profile applied, not premultiplied.
async function decodePng(name) {
  if (tl.ccall('tl_png_wanted', 'number', ['string'], [name]) !== 1) return;
  let width = 0, height = 0, failure = '';
  try {
    const bitmap = await createImageBitmap(new Blob([tl.FS.readFile(name)], { type: 'image/png' }),
                                           { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    ({ width, height } = bitmap);
    const context = new OffscreenCanvas(width, height).getContext('2d', { willReadFrequently: true });
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    const rgba = context.getImageData(0, 0, width, height).data;
    const at = tl._tl_png_pixels(width, height);  // may grow the memory: HEAPU8 after it
    tl.HEAPU8.set(rgba, at);
  } catch (e) {
    failure = 'the browser cannot decode them (' + (e.message || e.name || String(e)) + ')';
  }
  tl.ccall('tl_png_given', null, ['number', 'number', 'string'], [width, height, failure]);
}

function status() {
  const now = performance.now() / 1000;
  const generation = tl._tl_generation();
  if (now - rate.at >= 0.5 || generation < rate.generation) {
    rate.value = running && generation >= rate.generation && rate.at > 0 ? (generation - rate.generation) / (now - rate.at) : 0;
    rate.generation = generation;
    rate.at = now;
  }
  return {
    generation,
    population: tl._tl_population(),
    rate: running ? rate.value : 0,
    rule: ruleName,
    kernel: kernelName,
    running,
  };
}

function sendFrame() {
  const at = tl._tl_plane();
  const plane = tl.HEAPU8.slice(at, at + tl._tl_plane_bytes());
  postMessage({ type: 'frame', plane, status: status() }, [plane.buffer]);
}

// Runs a frame's worth of generations, sends the frame, and comes back for
// the next once the messages waiting (pause, a new speed) are seen. Going to
// a generation (a link's gen) runs the same way, at full speed, and stops
// there.
let lastStep = 0;
let target = null;
let scheduled = false;  // a frame is waiting to run: a restart must not start a second chain
function runFrame() {
  scheduled = false;
  if (!running) return;
  const start = performance.now();
  if (target !== null) {
    do tl._tl_step(Math.min(Math.max(1, target - tl._tl_generation()), 1024));
    while (tl._tl_generation() < target && performance.now() - start < FrameSeconds * 1000);
    if (tl._tl_generation() >= target) {
      running = false;
      target = null;
    }
  } else if (stepsPerSecond === 0) {
    do tl._tl_step(stepSize);
    while (performance.now() - start < FrameSeconds * 1000);
  } else if (start - lastStep >= 1000 / stepsPerSecond) {
    tl._tl_step(stepSize);
    lastStep = start;
  }
  sendFrame();
  if (!running) return;
  // At full speed the next frame comes through a message of our own, which
  // waits behind the page's but not for a timer's least delay.
  scheduled = true;
  if (stepsPerSecond === 0 || target !== null) again.port2.postMessage(null);
  else setTimeout(runFrame, Math.min(1000 / stepsPerSecond, 1000 * FrameSeconds));
}
const again = new MessageChannel();
again.port1.onmessage = runFrame;

function start(goal) {
  target = goal;
  if (!running) {
    running = true;
    rate = { generation: tl._tl_generation(), at: performance.now() / 1000, value: 0 };
    if (!scheduled) runFrame();
  }
}

async function load(request) {
  const rule = request.ruleFile ? await store(request.ruleFile) : request.rule || '';
  const pattern = request.patternFile ? await store(request.patternFile) : request.pattern || '';
  await decodePng(pattern);
  if (tl.ccall('tl_load', 'number', ['string', 'string', 'string'], [rule, pattern, request.pos || '']) !== 1) {
    throw new Error(tl.UTF8ToString(tl._tl_message()));
  }
  const note = tl.UTF8ToString(tl._tl_message());
  ruleName = tl.UTF8ToString(tl._tl_rule());
  kernelName = tl.UTF8ToString(tl._tl_kernel());
  loaded = { rule, pattern, pos: request.pos || '' };
  return { rule, ruleFile: Boolean(request.ruleFile), pattern, note, gen: Number(request.gen || 0) };
}

onmessage = async (event) => {
  const request = event.data;
  await ready;
  try {
    switch (request.type) {
      case 'load': {
        const what = await load(request);
        running = false;
        target = null;
        postMessage({ type: 'loaded', ...what });
        if (what.gen > 0) start(what.gen);
        else sendFrame();
        break;
      }
      case 'reset':
        if (!loaded) break;
        await load(loaded);
        running = false;
        target = null;
        sendFrame();
        break;
      case 'run':
        start(null);
        break;
      case 'pause':
        running = false;
        target = null;
        sendFrame();
        break;
      case 'step':
        running = false;
        target = null;
        tl._tl_step(stepSize);
        sendFrame();
        break;
      case 'pace':
        stepsPerSecond = Number(request.stepsPerSecond) || 0;
        stepSize = Math.max(1, Math.floor(Number(request.stepSize) || 1));
        break;
      case 'rle':
        postMessage({ type: 'rle', text: tl.UTF8ToString(tl._tl_rle()), generation: tl._tl_generation() });
        break;
    }
  } catch (e) {
    postMessage({ type: 'error', message: e.message });
  }
};
