// The browser build's figures, each beside its floor (a page whose SDL2
// window only clears its WebGL2 context, build-web/floor-site): download size
// (raw and gzip), time from navigation to the first rendered frame, and
// frames per second during a run at a 1080x1920 viewport in headless
// Chromium (software WebGL), the game and the floor alternating.
//
//   node web/measure.mjs [SITE_DIR [FLOOR_DIR]]          (scripts/web measure)

import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';

import { chromium } from 'playwright-core';

import { startServer } from './serve.mjs';

const site = path.resolve(process.argv[2] || 'build-web/site');
const floorSite = path.resolve(process.argv[3] || path.join(path.dirname(site), 'floor-site'));
const hasFloor = existsSync(path.join(floorSite, 'index.html'));
const chromiumPath = process.env.GLINTWAY_CHROMIUM ||
  execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], { encoding: 'utf8' }).trim();
const args = ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--disable-quic', '--no-first-run'];

const kb = (n) => `${(n / 1024).toFixed(0)} KiB`;
const median = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

function download(dir, label) {
  let raw = 0;
  let packed = 0;
  console.log(`download, ${label}:`);
  for (const name of readdirSync(dir).sort()) {
    const bytes = readFileSync(path.join(dir, name));
    const gz = gzipSync(bytes, { level: 9 }).length;
    raw += bytes.length;
    packed += gz;
    console.log(`  ${name.padEnd(16)} ${kb(bytes.length).padStart(10)}   gzip ${kb(gz).padStart(10)}`);
  }
  console.log(`  ${'all'.padEnd(16)} ${kb(raw).padStart(10)}   gzip ${kb(packed).padStart(10)}` +
    ` (${(packed / 1e6).toFixed(2)} MB)`);
  return packed;
}

const gamePacked = download(site, 'the game');
if (hasFloor) {
  const floorPacked = download(floorSite, 'the floor (SDL2 + WebGL2 clear)');
  console.log(`download: ${(gamePacked / 1e6).toFixed(2)} MB gzipped, ${(gamePacked / floorPacked).toFixed(1)}x ` +
    `the floor's ${(floorPacked / 1e6).toFixed(2)} MB`);
}

const game = await startServer(site);
const floor = hasFloor ? await startServer(floorSite) : null;
const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args });
try {
  const firsts = [];
  for (let i = 0; i < 3; ++i) {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2,
      isMobile: true, hasTouch: true });
    const page = await context.newPage();
    await page.goto(`${game.url}?no-ads`);
    await page.waitForFunction(() => window.Module?.glintway?.firstFrameAt != null, null, { timeout: 60000 });
    firsts.push(await page.evaluate(() => Module.glintway.firstFrameAt));
    await context.close();
  }
  console.log(`first frame after navigation (390x844 phone, 3 loads): median ${median(firsts).toFixed(0)} ms` +
    ` (${firsts.map((f) => f.toFixed(0)).join(', ')})`);

  // Frames a second over ten seconds at 1080x1920: of a run, and of the floor.
  const viewport = { viewport: { width: 1080, height: 1920 }, deviceScaleFactor: 1 };
  const runFps = async () => {
    const context = await browser.newContext(viewport);
    const page = await context.newPage();
    await page.goto(`${game.url}?autoplay&no-ads&seed=3`);
    await page.waitForFunction(() => window.Module?.glintway?.state()?.state === 'game', null, { timeout: 60000 });
    await page.waitForTimeout(1000);
    const sample = () => page.evaluate(() => [Module.glintway.state().frame, performance.now()]);
    const [f0, t0] = await sample();
    await page.waitForTimeout(10000);
    const [f1, t1] = await sample();
    await context.close();
    return (f1 - f0) * 1000 / (t1 - t0);
  };
  const floorFps = async () => {
    const context = await browser.newContext(viewport);
    const page = await context.newPage();
    await page.goto(floor.url);
    await page.waitForFunction(() => window.Module?._glintway_floor_frames?.() > 0, null, { timeout: 60000 });
    await page.waitForTimeout(1000);
    const sample = () => page.evaluate(() => [Module._glintway_floor_frames(), performance.now()]);
    const [f0, t0] = await sample();
    await page.waitForTimeout(10000);
    const [f1, t1] = await sample();
    await context.close();
    return (f1 - f0) * 1000 / (t1 - t0);
  };
  const games = [];
  const floors = [];
  for (let i = 0; i < (hasFloor ? 2 : 1); ++i) {
    if (hasFloor) floors.push(await floorFps());
    games.push(await runFps());
  }
  const g = median(games);
  let text = `frames per second during a run at 1080x1920: ${g.toFixed(1)} (${games.map((f) => f.toFixed(1)).join(', ')})`;
  if (hasFloor) {
    const f = median(floors);
    text += `; floor ${f.toFixed(1)} (${floors.map((x) => x.toFixed(1)).join(', ')}); ${(g / f).toFixed(2)}x the floor`;
  }
  console.log(text);
} finally {
  await browser.close();
  game.server.close();
  floor?.server.close();
}
