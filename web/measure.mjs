// The browser build's figures: download size (raw and gzip), time from
// navigation to the first rendered frame, and frames per second during a
// run at a 1080x1920 viewport, in headless Chromium (software WebGL).
//
//   node web/measure.mjs [SITE_DIR]          (scripts/web measure)

import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';

import { chromium } from 'playwright-core';

import { startServer } from './serve.mjs';

const site = path.resolve(process.argv[2] || 'build-web/site');
const chromiumPath = process.env.GLINTWAY_CHROMIUM ||
  execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], { encoding: 'utf8' }).trim();
const args = ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--disable-quic', '--no-first-run'];

const kb = (n) => `${(n / 1024).toFixed(0)} KiB`;
let raw = 0;
let packed = 0;
console.log('download:');
for (const name of readdirSync(site).sort()) {
  const bytes = readFileSync(path.join(site, name));
  const gz = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  packed += gz;
  console.log(`  ${name.padEnd(16)} ${kb(bytes.length).padStart(10)}   gzip ${kb(gz).padStart(10)}`);
}
console.log(`  ${'all'.padEnd(16)} ${kb(raw).padStart(10)}   gzip ${kb(packed).padStart(10)}` +
  ` (${(packed / 1e6).toFixed(2)} MB)`);

const { server, url } = await startServer(site);
const browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args });
try {
  const firsts = [];
  for (let i = 0; i < 3; ++i) {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 2,
      isMobile: true, hasTouch: true });
    const page = await context.newPage();
    await page.goto(`${url}?no-ads`);
    await page.waitForFunction(() => window.Module?.glintway?.firstFrameAt != null, null, { timeout: 60000 });
    firsts.push(await page.evaluate(() => Module.glintway.firstFrameAt));
    await context.close();
  }
  firsts.sort((a, b) => a - b);
  console.log(`first frame after navigation (390x844 phone, 3 loads): median ${firsts[1].toFixed(0)} ms` +
    ` (${firsts.map((f) => f.toFixed(0)).join(', ')})`);

  const context = await browser.newContext({ viewport: { width: 1080, height: 1920 }, deviceScaleFactor: 1 });
  const page = await context.newPage();
  await page.goto(`${url}?autoplay&no-ads&seed=3`);
  await page.waitForFunction(() => window.Module?.glintway?.state()?.state === 'game', null, { timeout: 60000 });
  await page.waitForTimeout(1000);
  const sample = () => page.evaluate(() => [Module.glintway.state().frame, performance.now()]);
  const [f0, t0] = await sample();
  await page.waitForTimeout(10000);
  const [f1, t1] = await sample();
  console.log(`frames per second during a run at 1080x1920: ${((f1 - f0) * 1000 / (t1 - t0)).toFixed(1)}` +
    ` (${f1 - f0} frames in ${((t1 - t0) / 1000).toFixed(1)} s)`);
  await context.close();
} finally {
  await browser.close();
  server.close();
}
