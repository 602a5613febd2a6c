// The browser build's figures, each beside its floor, in headless Chromium
// (software WebGL2, SwiftShader) on a 390x844 phone at device scale 2:
//   - download: every file of the page raw, gzipped and brotli-compressed
//     (as scripts/web build keeps them beside the files), against the clear
//     floor's (build-web/floor-site: an SDL2 window that only clears its
//     WebGL2 context);
//   - first frame after navigation, against the clear floor's, alternating;
//   - frames per second and the browser's CPU time per frame (every process
//     of it) during a run, with the browser's frame cap off (no vsync, no
//     rate limit), against the clear floor and against the content floor
//     (build-web/content-floor-site: the run's own frame, read from the game,
//     drawn in WebGL2 from JavaScript the cheapest way a page can),
//     alternating, three rounds.
//
//   node web/measure.mjs [SITE_DIR [FLOOR_DIR [CONTENT_FLOOR_DIR]]]   (scripts/web measure)
//
// GLINTWAY_CHROMIUM: the browser (default: chromium on PATH);
// GLINTWAY_WEB_TRACE=FILE: also a Chromium trace of two seconds of the run
// (open it in chrome://tracing or Perfetto) and the hottest functions of a
// JavaScript/wasm profile of it, printed.

import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { brotliCompressSync, constants as zlibConstants, gzipSync } from 'node:zlib';

import { chromium } from 'playwright-core';

import { startServer } from './serve.mjs';

const site = path.resolve(process.argv[2] || 'build-web/site');
const floorSite = path.resolve(process.argv[3] || path.join(path.dirname(site), 'floor-site'));
const contentSite = path.resolve(process.argv[4] || path.join(path.dirname(site), 'content-floor-site'));
const hasFloor = existsSync(path.join(floorSite, 'index.html'));
const hasContent = existsSync(path.join(contentSite, 'index.html'));
const chromiumPath = process.env.GLINTWAY_CHROMIUM ||
  execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], { encoding: 'utf8' }).trim();
const baseArgs = ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--disable-quic', '--no-first-run'];
// Frames as fast as the page draws them, not at the display's 60 Hz.
const uncappedArgs = [...baseArgs, '--disable-gpu-vsync', '--disable-frame-rate-limit'];
const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

const kb = (n) => `${(n / 1024).toFixed(0)} KiB`;
const mb = (n) => `${(n / 1e6).toFixed(2)} MB`;
const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const list = (v, digits = 0) => v.map((x) => x.toFixed(digits)).join(', ');

// Sizes of a page's files (not the compressed copies beside them).
function download(dir, label) {
  const total = { raw: 0, gz: 0, br: 0 };
  console.log(`download, ${label}:`);
  for (const name of readdirSync(dir).sort()) {
    if (name.endsWith('.gz') || name.endsWith('.br')) continue;
    const bytes = readFileSync(path.join(dir, name));
    const gz = gzipSync(bytes, { level: 9 }).length;
    const br = brotliCompressSync(bytes, {
      params: { [zlibConstants.BROTLI_PARAM_QUALITY]: 11, [zlibConstants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
    }).length;
    total.raw += bytes.length;
    total.gz += gz;
    total.br += br;
    console.log(`  ${name.padEnd(16)} ${kb(bytes.length).padStart(10)}   gzip ${kb(gz).padStart(9)}   brotli ${kb(br).padStart(9)}`);
  }
  console.log(`  ${'all'.padEnd(16)} ${kb(total.raw).padStart(10)}   gzip ${kb(total.gz).padStart(9)}   brotli ` +
    `${kb(total.br).padStart(9)} (${mb(total.gz)} / ${mb(total.br)})`);
  return total;
}

// CPU seconds so far of every process `root` started, and theirs (not of
// `root` itself): with this script's pid, the browser's processes.
function treeCpuSeconds(root) {
  const parents = new Map();
  const cpu = new Map();
  for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(pid), Number(fields[1]));
      cpu.set(Number(pid), Number(fields[11]) + Number(fields[12]));
    } catch {
      // gone meanwhile
    }
  }
  let ticks = 0;
  for (const [pid, t] of cpu) {
    if (pid === root) continue;
    for (let p = pid; p > 1; p = parents.get(p) ?? 0) {
      if (p === root) {
        ticks += t;
        break;
      }
    }
  }
  return ticks / 100; // USER_HZ
}

const gamePacked = download(site, 'the game');
const floorPacked = hasFloor ? download(floorSite, 'the clear floor (SDL2 + WebGL2 clear)') : null;
if (floorPacked) {
  console.log(`download: ${mb(gamePacked.br)} brotli (${mb(gamePacked.gz)} gzip), ` +
    `${(gamePacked.br / floorPacked.br).toFixed(1)}x the clear floor's ${mb(floorPacked.br)}`);
}

const game = await startServer(site);
const floor = hasFloor ? await startServer(floorSite) : null;
const content = hasContent ? await startServer(contentSite) : null;

// Navigation to the first drawn frame, the game and the clear floor alternating.
{
  const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: baseArgs });
  try {
    const load = async (url, ready) => {
      const context = await browser.newContext(phone);
      const page = await context.newPage();
      await page.goto(url);
      await page.waitForFunction(ready, null, { timeout: 60000 });
      const at = await page.evaluate(ready);
      await context.close();
      return at;
    };
    const games = [];
    const floors = [];
    for (let i = 0; i < 3; ++i) {
      if (floor) floors.push(await load(floor.url, () => window.Module?.firstFrameAt ?? null));
      games.push(await load(`${game.url}?no-ads`, () => window.Module?.glintway?.firstFrameAt ?? null));
    }
    let text = `first frame after navigation (390x844 phone, 3 loads): ${median(games).toFixed(0)} ms (${list(games)})`;
    if (floors.length) {
      text += `; clear floor ${median(floors).toFixed(0)} ms (${list(floors)}); ` +
        `${(median(games) / median(floors)).toFixed(2)}x the floor`;
    }
    console.log(text);
  } finally {
    await browser.close();
  }
}

// Uncapped frames: the game in a run, the content floor with the run's frame, the clear floor.
{
  const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: uncappedArgs });
  const root = process.pid;
  const seconds = 5;
  // Frames a second and browser CPU ms a frame over `seconds` of `page`, after a second to settle.
  const sample = async (page, frames) => {
    await page.waitForTimeout(1000);
    const f0 = await page.evaluate(frames);
    const c0 = treeCpuSeconds(root);
    const t0 = Date.now();
    await page.waitForTimeout(seconds * 1000);
    const f1 = await page.evaluate(frames);
    const c1 = treeCpuSeconds(root);
    const t1 = Date.now();
    return { fps: (f1 - f0) * 1000 / (t1 - t0), cpuMs: (c1 - c0) * 1000 / Math.max(1, f1 - f0) };
  };
  let frame = null;
  let traced = false;
  const runGame = async () => {
    const context = await browser.newContext(phone);
    const page = await context.newPage();
    await page.goto(`${game.url}?autoplay&no-ads&seed=3`);
    await page.waitForFunction(() => window.Module?.glintway?.state()?.state === 'game', null, { timeout: 60000 });
    const s = await sample(page, () => Module.glintway.state().frame);
    frame = await page.evaluate(() => Module.glintway.frame());
    if (process.env.GLINTWAY_WEB_TRACE && !traced) {
      traced = true;
      await traceRun(context, page, process.env.GLINTWAY_WEB_TRACE);
    }
    await context.close();
    return s;
  };
  const runContent = async () => {
    const context = await browser.newContext(phone);
    const page = await context.newPage();
    await page.goto(content.url);
    await page.evaluate((f) => window.contentFloor(f), frame);
    const s = await sample(page, () => window.floorFrames);
    await context.close();
    return s;
  };
  const runFloor = async () => {
    const context = await browser.newContext(phone);
    const page = await context.newPage();
    await page.goto(floor.url);
    await page.waitForFunction(() => window.Module?._glintway_floor_frames?.() > 0, null, { timeout: 60000 });
    const s = await sample(page, () => Module._glintway_floor_frames());
    await context.close();
    return s;
  };
  try {
    const games = [];
    const contents = [];
    const floors = [];
    for (let i = 0; i < 3; ++i) {
      if (floor) floors.push(await runFloor());
      games.push(await runGame());
      if (content && frame) contents.push(await runContent());
    }
    const show = (label, runs) => {
      const fps = median(runs.map((r) => r.fps));
      const cpu = median(runs.map((r) => r.cpuMs));
      console.log(`  ${label.padEnd(14)} ${fps.toFixed(0).padStart(6)} fps (${list(runs.map((r) => r.fps))}), ` +
        `${cpu.toFixed(2)} ms of browser CPU a frame (${list(runs.map((r) => r.cpuMs), 2)})`);
      return { fps, cpu };
    };
    console.log('frames during a run, frame cap off (390x844 phone, 3 rounds):');
    const g = show('the game', games);
    if (contents.length) {
      const c = show('content floor', contents);
      console.log(`  the game: ${(g.fps / c.fps).toFixed(2)}x the content floor's rate, ` +
        `${(g.cpu / c.cpu).toFixed(2)}x its CPU a frame`);
    }
    if (floors.length) {
      const f = show('clear floor', floors);
      console.log(`  the game: ${(g.fps / f.fps).toFixed(3)}x the clear floor's rate, ` +
        `${(g.cpu / f.cpu).toFixed(1)}x its CPU a frame`);
    }
  } finally {
    await browser.close();
    game.server.close();
    floor?.server.close();
    content?.server.close();
  }
}

// Two seconds of the run in Chromium's trace, and a JavaScript/wasm profile of
// the same: where the frame's time goes.
async function traceRun(context, page, file) {
  const cdp = await context.newCDPSession(page);
  const events = [];
  cdp.on('Tracing.dataCollected', (e) => events.push(...e.value));
  const done = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Tracing.start', {
    categories: 'devtools.timeline,disabled-by-default-devtools.timeline,v8,gpu,cc,viz,blink,toplevel',
    transferMode: 'ReportEvents',
  });
  await cdp.send('Profiler.start');
  await page.waitForTimeout(2000);
  const { profile } = await cdp.send('Profiler.stop');
  await cdp.send('Tracing.end');
  await done;
  writeFileSync(file, JSON.stringify({ traceEvents: events }));
  // Self time by function, from the profile's samples.
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  const deltas = profile.timeDeltas;
  profile.samples.forEach((id, i) => {
    const n = byId.get(id);
    const name = `${n.callFrame.functionName || '(anonymous)'} ${n.callFrame.url.split('/').pop()}`;
    self.set(name, (self.get(name) ?? 0) + (deltas[i] ?? 0));
  });
  const total = [...self.values()].reduce((a, b) => a + b, 0);
  console.log(`profile of two seconds of the run (main thread; trace in ${file}):`);
  for (const [name, us] of [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 25)) {
    console.log(`  ${(100 * us / total).toFixed(1).padStart(5)} %  ${name}`);
  }
}
