// The web page in Debian's headless Chromium, served from build-web/ by the
// same server `scripts/web --serve` runs: worlds after N generations against
// the native kit's `run -n N` (the RLE the page saves against the one `run -o`
// writes), PNG pictures decoded by the browser, the canvas, pause and step, and
// errors shown as the kit words them.
//   node tests/web/page_test.mjs BUILD_WEB_DIR TABLIFE_KIT
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

const [webDir, kit] = process.argv.slice(2).map((p) => path.resolve(p));
const patterns = path.join(path.dirname(new URL(import.meta.url).pathname), '../../patterns');
const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'tablife-web-'));
const browserPath = ['/usr/bin/chromium-headless-shell', '/usr/bin/chromium'].find((p) => fs.existsSync(p));
const Deadline = 60000;

let failures = 0;
async function check(name, body) {
  try {
    await body();
    console.log('ok   ' + name);
  } catch (e) {
    failures += 1;
    console.log('FAIL ' + name + '\n     ' + String(e.stack || e).split('\n').join('\n     '));
  }
}
function equal(actual, expected, what) {
  if (actual !== expected) throw new Error(what + ':\n  got      ' + JSON.stringify(actual) + '\n  expected ' + JSON.stringify(expected));
}

// An RLE's cells and header, without its comments (which name the source).
function cellsOf(rle) { return rle.split('\n').filter((line) => !line.startsWith('#C')).join('\n'); }

function nativeRle(args, generations) {
  const out = path.join(temp, 'native-' + generations + '.rle');
  execFileSync(kit, ['run', '-n', String(generations), ...args, '-o', out], { cwd: temp, stdio: ['ignore', 'pipe', 'pipe'] });
  return fs.readFileSync(out, 'utf8');
}

// An 8-bit RGBA PNG of `width` x `height` pixels, `pixel(x, y)` giving
// [r, g, b, a], written as any drawing program would (no text chunk).
function writeRgbaPng(file, width, height, pixel) {
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) {
      c ^= b;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    }
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, tail]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const rows = [];
  for (let y = 0; y < height; y++) {
    rows.push(Buffer.from([0]));
    for (let x = 0; x < width; x++) rows.push(Buffer.from(pixel(x, y)));
  }
  fs.writeFileSync(file, Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
                                        chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0))]));
}

// A table no rule string gives: each entry's three cells from a fixed hash of
// the whole 3 x 5 window, entry 0 kept 0.
function write3x5Table(file) {
  const lines = [];
  for (let i = 0; i < 32768; i++) {
    let h = Math.imul(i ^ 0x5bd1e995, 0x27d4eb2d) >>> 0;
    h = (h ^ (h >>> 15)) >>> 0;
    lines.push(String(i === 0 ? 0 : h % 8));
  }
  fs.writeFileSync(file, lines.join('\r\n') + '\r\n');
}

// The pixels of an 8-bit RGB or RGBA PNG (what Chromium's screenshots are):
// { width, height, channels, data } with the filters undone.
function decodePng(bytes) {
  let at = 8, width = 0, height = 0, channels = 0;
  const idat = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at), type = bytes.toString('latin1', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8 || data[12] !== 0) throw new Error('not an 8-bit PNG without interlacing');
      channels = { 2: 3, 6: 4 }[data[9]];
    }
    if (type === 'IDAT') idat.push(data);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels, out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= channels ? out[y * stride + x - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? out[(y - 1) * stride + x - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      out[y * stride + x] = (v + [0, a, b, (a + b) >> 1, paeth][filter]) & 255;
    }
  }
  return { width, height, channels, data: out };
}

// The local server, on a port it picks.
function serve() {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', webDir],
                         { stdio: ['ignore', 'pipe', 'pipe'] });
    server.stdout.on('data', (data) => {
      const port = /port (\d+)/.exec(String(data));
      if (port) resolve({ server, url: 'http://127.0.0.1:' + port[1] + '/' });
    });
    server.on('exit', (code) => reject(new Error('the server ended with ' + code)));
  });
}

const { server, url } = await serve();
process.on('exit', () => server.kill());  // also when the run ends in an uncaught error
const browser = await puppeteer.launch({
  executablePath: browserPath,
  headless: 'shell',
  // CI runs as root, where Chromium starts only without its sandbox; a
  // container's small /dev/shm would crash its pages, so they use /tmp.
  args: ['--no-sandbox', '--disable-dev-shm-usage', '--disable-gpu', '--user-data-dir=' + path.join(temp, 'profile')],
});

async function openPage(query) {
  const page = await browser.newPage();
  page.setDefaultTimeout(Deadline);
  // Wide enough for the canvas's largest size, 1280 pixels: two a cell.
  await page.setViewport({ width: 1400, height: 1200 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  const downloads = fs.mkdtempSync(path.join(temp, 'downloads-'));
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  page.downloads = downloads;
  await page.goto(url + 'index.html' + query);
  return page;
}

// The title once it settles on a paused world: its generation. A page that
// shows an error before it shows any world fails at once, with the error.
async function pausedGeneration(page) {
  await page.waitForFunction(() => / paused$/.test(document.title) ||
                                   (document.title === 'tablife' && document.getElementById('error').textContent));
  const title = await page.title();
  if (title === 'tablife') throw new Error('no world: ' + (await page.$eval('#error', (e) => e.textContent)));
  return Number(title.match(/generation ([\d,]+)/)[1].replace(/,/g, ''));
}

// What a save button downloads: the file's path.
async function saved(page, button, ending) {
  for (const f of fs.readdirSync(page.downloads)) fs.unlinkSync(path.join(page.downloads, f));
  await page.click(button);
  const started = Date.now();
  for (;;) {
    const files = fs.readdirSync(page.downloads).filter((f) => f.endsWith(ending));
    if (files.length) return path.join(page.downloads, files[0]);
    if (Date.now() - started > Deadline) throw new Error('no ' + ending + ' file was saved');
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function savedRle(page) { return fs.readFileSync(await saved(page, '#save-rle', '.rle'), 'utf8'); }

// Links to worlds; `file` is the pattern as the native kit is given it.
const worlds = [
  { name: 'a Life soup', rule: 'B3/S23', pattern: 'random:0.35:7', gen: 300 },
  { name: 'a Hensel rule', rule: 'B2-a/S12', pattern: 'random:0.3:3', gen: 120 },
  { name: 'a glider placed across the seam', rule: 'B3/S23', file: 'glider.rle', pos: '316,-239', gen: 41 },
];

for (const world of worlds) {
  await check(world.name + ' from a link, after ' + world.gen + ' generations, is the native world', async () => {
    const pattern = world.file ? fs.readFileSync(path.join(patterns, world.file), 'utf8') : world.pattern;
    if (world.file) fs.copyFileSync(path.join(patterns, world.file), path.join(temp, world.file));
    const page = await openPage('?rule=' + encodeURIComponent(world.rule) + '&pattern=' + encodeURIComponent(pattern) +
                                '&gen=' + world.gen + (world.pos ? '&pos=' + world.pos : ''));
    equal(await pausedGeneration(page), world.gen, 'the generation in the title');
    const expected = nativeRle(['--rule', world.rule, '--pattern', world.file || world.pattern,
                                ...(world.pos ? ['--pos', world.pos] : [])], world.gen);
    const rle = await savedRle(page);
    equal(cellsOf(rle), cellsOf(expected), 'the saved RLE');
    // The saved PNG, read back by the kit, is the same world.
    const png = await saved(page, '#save-png', '.png');
    const back = path.join(temp, 'back.rle');
    execFileSync(kit, ['run', '-n', '0', '--rule', 'B3/S23', '--pattern', png, '-o', back], { cwd: temp });
    const body = (text) => text.split('\n').filter((line) => !line.startsWith('#') && !line.startsWith('x =')).join('\n');
    equal(body(fs.readFileSync(back, 'utf8')), body(rle), 'the saved PNG read back by the kit');
    // The link of what is shown opens on the same world.
    await page.click('#copy-link');
    await page.waitForFunction(() => document.getElementById('copy-link').dataset.link);
    const link = await page.$eval('#copy-link', (button) => button.dataset.link);
    const again = await openPage(link.slice(link.indexOf('?')));
    equal(await pausedGeneration(again), world.gen, 'the generation of the copied link');
    equal(await savedRle(again), rle, 'the RLE of the copied link');
    await again.close();
    equal(page.errors.join('\n'), '', 'page errors');
    await page.close();
  });
}

await check('life.txt of a 3 x 5 table and 1.bmp from the file picker run as natively, and pause and step move as asked', async () => {
  const table = path.join(temp, 'life.txt');
  write3x5Table(table);
  execFileSync(kit, ['run', '-n', '0', '--rule', 'B3/S23', '--pattern', 'random:0.3:5', '-o', '1.bmp'], { cwd: temp });
  const soup = '1.bmp';
  const page = await openPage('?pattern=random:0.5:1');
  await pausedGeneration(page);
  await page.$('#file').then((input) => input.uploadFile(table, path.join(temp, '1.bmp')));
  await page.waitForFunction(() => /table=3x5/.test(document.getElementById('status').textContent));
  equal(await pausedGeneration(page), 0, 'the generation after the load');
  // Run, then pause: the world stops at a generation and is that one.
  await page.click('#run');
  await page.waitForFunction(() => / gen\/s$/.test(document.title) && !/generation 0,/.test(document.title));
  await page.click('#run');
  const stopped = await pausedGeneration(page);
  equal(cellsOf(await savedRle(page)), cellsOf(nativeRle(['--rule', 'life.txt', '--pattern', soup], stopped)),
        'the RLE after a pause at generation ' + stopped);
  await page.click('#step');
  await page.waitForFunction((g) => document.title.includes('generation ' + (g + 1).toLocaleString('en-US') + ','), {}, stopped);
  equal(await pausedGeneration(page), stopped + 1, 'the generation after a step');
  equal(cellsOf(await savedRle(page)), cellsOf(nativeRle(['--rule', 'life.txt', '--pattern', soup], stopped + 1)),
        'the RLE after a step');
  await page.close();
});

await check('a pasted glider is drawn on the canvas, four pixels a live cell, and stepped; a dropped .rle.gz is read, and again under a new rule', async () => {
  const glider = fs.readFileSync(path.join(patterns, 'glider.rle'), 'utf8');
  const page = await openPage('?pattern=random:0:1');
  await pausedGeneration(page);
  await page.click('#paste-box summary');
  await page.type('#paste', glider);
  await page.click('#load-paste');
  await page.waitForFunction(() => /population 5,/.test(document.title));
  const lit = async () => page.evaluate(() => {
    const canvas = document.getElementById('world');
    const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let count = 0;
    for (let i = 0; i < pixels.length; i += 4) count += pixels[i] > 128 && pixels[i + 1] > 128 && pixels[i + 2] > 128;
    return count;
  });
  equal(await lit(), 5 * 4, 'white pixels on the canvas');
  // What the screen shows: the canvas at one pixel a canvas pixel, the glider
  // its only white.
  const shot = decodePng(Buffer.from(await (await page.$('#world')).screenshot({ type: 'png' })));
  let white = 0;
  for (let i = 0; i < shot.data.length; i += shot.channels) white += shot.data[i] > 128 && shot.data[i + 1] > 128 && shot.data[i + 2] > 128;
  equal([shot.width, shot.height, white].join(' '), '1280 956 20', 'the screenshot of the canvas: size and white pixels');
  // The wheel zooms about the pointer, here the middle, where the glider is.
  const box = await (await page.$('#world')).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel({ deltaY: -100 });
  await page.waitForFunction(() => /zoom 3 /.test(document.getElementById('status').textContent));
  equal(await lit(), 5 * 9, 'white pixels on the canvas at zoom 3');
  for (let i = 0; i < 4; i++) await page.click('#step');
  await page.waitForFunction(() => /generation 4,/.test(document.title));
  fs.writeFileSync(path.join(temp, 'glider.rle'), glider);
  equal(cellsOf(await savedRle(page)),
        cellsOf(nativeRle(['--rule', 'B3/S23', '--pattern', 'glider.rle'], 4)), 'the glider after 4 steps');

  // A gzip-compressed RLE dropped on the page, then run to a generation.
  const packed = zlib.gzipSync(fs.readFileSync(path.join(patterns, 'r-pentomino.rle')));
  fs.writeFileSync(path.join(temp, 'r.rle.gz'), packed);
  await page.evaluate((name, base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const files = new DataTransfer();
    files.items.add(new File([bytes], name));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
  }, 'r.rle.gz', packed.toString('base64'));
  await page.waitForFunction(() => /generation 0, population 5,/.test(document.title));
  await page.$eval('#step-exponent', (input) => { input.value = '3'; input.dispatchEvent(new Event('change')); });
  for (let i = 0; i < 2; i++) await page.click('#step');
  await page.waitForFunction(() => /generation 16,/.test(document.title));
  equal(cellsOf(await savedRle(page)), cellsOf(nativeRle(['--rule', 'B3/S23', '--pattern', 'r.rle.gz'], 16)),
        'the R-pentomino after two steps of 2^3');
  // A new rule loads the same file again under it.
  await page.$eval('#rule', (input) => { input.value = 'HighLife'; });
  await page.click('#rule-form button');
  await page.waitForFunction(() => /generation 0,/.test(document.title));
  await page.click('#step');
  await page.waitForFunction(() => /generation 8,/.test(document.title));
  equal(cellsOf(await savedRle(page)), cellsOf(nativeRle(['--rule', 'B36/S23', '--pattern', 'r.rle.gz'], 8)),
        'the R-pentomino under HighLife after a step of 2^3');
  await page.close();
});

await check('PNG pictures picked or dropped run as the native kit runs them: the kit\'s own at a pixel a cell and at four with grid lines, and a drawn one', async () => {
  execFileSync(kit, ['export', path.join(patterns, 'acorn.rle'), '--crop', '--margin', '3', '-o', 'acorn.png'], { cwd: temp });
  execFileSync(kit, ['export', path.join(patterns, 'gosper-glider-gun.rle'), '--crop', '--margin', '2', '--scale', '4',
                     '--grid', '-o', 'gun.png'], { cwd: temp });
  // Dark on light of an odd size, so that it is centred off the middle, with
  // greys and partly transparent pixels on both sides of half.
  const shades = [[0, 0, 0, 255], [100, 100, 100, 255], [20, 60, 200, 255], [0, 0, 0, 200],  // live
                  [255, 255, 255, 255], [160, 160, 160, 255], [0, 0, 0, 0], [0, 0, 0, 60]];  // dead
  writeRgbaPng(path.join(temp, 'drawn.png'), 37, 23, (x, y) => {
    const h = (Math.imul(x * 73856093 ^ y * 19349663, 0x9e3779b1) >>> 0) % 100;
    return shades[(h < 35 ? 0 : 4) + ((x + y) & 3)];
  });
  const page = await openPage('?rule=B3/S23&pattern=random:0:1');
  await pausedGeneration(page);
  await page.$eval('#step-exponent', (input) => { input.value = '6'; input.dispatchEvent(new Event('change')); });
  const generations = 128;
  for (const [name, how] of [['acorn.png', 'picked'], ['gun.png', 'dropped'], ['drawn.png', 'picked']]) {
    if (how === 'picked') {
      await page.$('#file').then((input) => input.uploadFile(path.join(temp, name)));
    } else {
      await page.evaluate((fileName, base64) => {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const files = new DataTransfer();
        files.items.add(new File([bytes], fileName));
        document.dispatchEvent(new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
      }, name, fs.readFileSync(path.join(temp, name)).toString('base64'));
    }
    const native0 = nativeRle(['--rule', 'B3/S23', '--pattern', name], 0);
    await page.waitForFunction(() => /generation 0,/.test(document.title) || document.getElementById('error').textContent);
    equal(await page.$eval('#error', (e) => e.textContent), '', name + ': the error');
    equal(cellsOf(await savedRle(page)), cellsOf(native0), name + ' as loaded');
    for (let i = 0; i < generations / 64; i++) await page.click('#step');
    await page.waitForFunction((n) => document.title.includes('generation ' + n + ','), {}, generations);
    equal(cellsOf(await savedRle(page)), cellsOf(nativeRle(['--rule', 'B3/S23', '--pattern', name], generations)),
          name + ' after ' + generations + ' generations');
  }
  equal(page.errors.join('\n'), '', 'page errors');
  await page.close();
});

await check('a bad rule, a bad link and a broken PNG show their errors as text, and the world stays', async () => {
  const page = await openPage('?rule=B3/S23&pattern=random:0.35:7&gen=10');
  await pausedGeneration(page);
  await page.$eval('#rule', (input) => { input.value = 'B3/S2x'; });
  await page.click('#rule-form button');
  await page.waitForFunction(() => document.getElementById('error').textContent !== '');
  let kitWords = '';
  try {
    execFileSync(kit, ['rule', 'B3/S2x', '-o', path.join(temp, 'bad.txt')], { cwd: temp, stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (e) {
    kitWords = String(e.stderr).trim().replace(/^tablife-kit: /, '');
  }
  equal(await page.$eval('#error', (e) => e.textContent), kitWords, 'the error');
  equal(await pausedGeneration(page), 10, 'the generation after the refused rule');
  await page.close();

  execFileSync(kit, ['export', path.join(patterns, 'glider.rle'), '-o', 'glider.png'], { cwd: temp });
  const hostile = '<img src=x onerror="document.title=1">x = 3, y = 1\n3o!';
  const bad = await openPage('?pattern=' + encodeURIComponent(hostile) + '&pos=9999,0');
  await bad.waitForFunction(() => document.getElementById('error').textContent !== '');
  const error = await bad.$eval('#error', (e) => e.textContent);
  if (!/pos/.test(error)) throw new Error('the bad pos is not named: ' + error);
  equal(await bad.$$eval('img', (images) => images.length), 0, 'elements made from the link');
  // A PNG whose pixels cannot be decoded is refused, natively and in the
  // page, as a broken picture (never read as a raw pattern file); the reason
  // after the colon is the decoder's own (libpng's natively, the browser's in
  // the page).
  const png = fs.readFileSync(path.join(temp, 'glider.png'));
  const data = png.indexOf('IDAT') + 4;
  fs.writeFileSync(path.join(temp, 'broken.png'), Buffer.concat([png.subarray(0, data), Buffer.alloc(20, 0xff), png.subarray(data + 20)]));
  const refusal = "broken.png: the PNG's pixels cannot be read: ";
  let nativeWords = '';
  try {
    nativeRle(['--rule', 'B3/S23', '--pattern', 'broken.png'], 0);
  } catch (e) {
    nativeWords = (String(e.stdout) + String(e.stderr)).replace(/^tablife-kit: /gm, '').replace(/\r/g, '').trim();
  }
  if (!nativeWords.startsWith(refusal)) throw new Error('the native kit says: ' + nativeWords);
  await bad.$eval('#rule', (input) => { input.value = 'B3/S23'; });
  await bad.$('#file').then((input) => input.uploadFile(path.join(temp, 'broken.png')));
  await bad.waitForFunction((words) => document.getElementById('error').textContent.includes(words), {}, refusal);
  const pageWords = await bad.$eval('#error', (e) => e.textContent);
  if (!pageWords.startsWith(refusal) || /Runtime error/.test(pageWords)) throw new Error('the page says: ' + pageWords);
  // Files whose names the loaders would take for standard input or a soup
  // are read as the files they are.
  for (const name of ['-', 'random:0.9']) {
    await bad.evaluate((fileName, text) => {
      const files = new DataTransfer();
      files.items.add(new File([text], fileName));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: files, bubbles: true, cancelable: true }));
    }, name, 'x = 3, y = 1, rule = B3/S23\n3o!\n');
    await bad.waitForFunction((n) => /generation 0, population 3,/.test(document.title) &&
                                     document.getElementById('error').textContent === '' && n, {}, name);
    await bad.$eval('#world', () => { document.title = 'tablife'; });
  }
  await bad.close();
});

await browser.close();
server.kill();
fs.rmSync(temp, { recursive: true, force: true });
console.log(failures ? failures + ' failed' : 'all passed');
process.exit(failures ? 1 : 0);
