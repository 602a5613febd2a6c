// The browser build on a phone: Debian's Chromium (headless, WebGL2 through
// SwiftShader) with a touch screen, driven by playwright-core. It plays the
// game the way a person does — taps on the canvas — and reads what happened
// from the page's read-only state (Module.glintway.state(), web/WebState.hpp).
//
//   node --test web/tests/      (after scripts/web build; scripts/web test does both)
//
// GLINTWAY_WEB_SITE: the built page (default build-web/site);
// GLINTWAY_WEB_ARTIFACTS: where screenshots go (default build-web/web-test);
// GLINTWAY_CHROMIUM: the browser (default: chromium on PATH);
// GLINTWAY_SERVER: the leaderboard server the page sends its score to
// (default build/bin/glintway-server; scripts/web test builds it).

import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { startServer } from '../serve.mjs';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const serverBinary = process.env.GLINTWAY_SERVER || path.join(repo, 'build/bin/glintway-server');
const site = process.env.GLINTWAY_WEB_SITE || path.join(repo, 'build-web/site');
const artifacts = process.env.GLINTWAY_WEB_ARTIFACTS || path.join(repo, 'build-web/web-test');

function findChromium() {
  if (process.env.GLINTWAY_CHROMIUM) return process.env.GLINTWAY_CHROMIUM;
  try {
    return execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
}

// Software WebGL2, and none of the background traffic a closed network refuses.
const chromiumArgs = [
  '--enable-unsafe-swiftshader',
  '--use-angle=swiftshader',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-quic',
  '--no-first-run',
  '--autoplay-policy=user-gesture-required',
];

const phone = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

// A glintway-server of the test's own: SQLite in a temporary folder, a free
// loopback port, the page's origin allowed to call it. Resolves with
// { url, get(path), stop() }.
async function startLeaderboard(origin) {
  assert.ok(existsSync(serverBinary), `the leaderboard server is built (${serverBinary})`);
  const dir = mkdtempSync(path.join(os.tmpdir(), 'glintway-web-lb-'));
  const portFile = path.join(dir, 'port');
  const child = spawn(serverBinary, ['--db', path.join(dir, 'leaderboard.db'), '--host', '127.0.0.1', '--port', '0',
    '--port-file', portFile, '--cors-origin', origin], { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  child.stderr.on('data', (d) => { log += d; });
  const deadline = Date.now() + 30000;
  let port = 0;
  while (!port) {
    if (child.exitCode !== null) throw new Error(`glintway-server ended at start:\n${log}`);
    if (Date.now() > deadline) throw new Error(`glintway-server did not listen in time:\n${log}`);
    try {
      port = Number(readFileSync(portFile, 'utf8').trim()) || 0;
    } catch {
      // not yet
    }
    if (!port) await new Promise((r) => setTimeout(r, 50));
  }
  const url = `http://127.0.0.1:${port}`;
  return {
    url,
    get: (p) => new Promise((resolve, reject) => {
      http.get(url + p, (res) => {
        let body = '';
        res.on('data', (d) => { body += d; });
        res.on('end', () => resolve(JSON.parse(body)));
      }).on('error', reject);
    }),
    stop: async () => {
      if (child.exitCode === null) {
        const ended = new Promise((r) => child.once('exit', r));
        child.kill('SIGTERM');
        await ended;
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

async function state(page) {
  return page.evaluate(() => (window.Module && Module.glintway && Module.glintway.state ? Module.glintway.state() : null));
}

// Polls the page's state until `check` accepts it; returns that state.
async function waitForState(page, what, check, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  let last = null;
  while (Date.now() < deadline) {
    last = await state(page);
    if (last && check(last)) return last;
    await page.waitForTimeout(25);
  }
  throw new Error(`timed out waiting for ${what}; last state: ${JSON.stringify(last)?.slice(0, 600)}`);
}

function button(s, name) {
  return s.buttons.find((b) => b.name === name);
}

// The button once it has stopped moving (panels and cards slide in): the
// same box over ten frames.
async function settledButton(page, name, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  let last = null;
  let lastFrame = 0;
  while (Date.now() < deadline) {
    const s = await state(page);
    const b = button(s, name);
    const same = b && last && ['x', 'y', 'width', 'height'].every((k) => Math.abs(b[k] - last[k]) < 0.5);
    if (same && b.interactable && s.frame - lastFrame >= 10) return b;
    if (!same) {
      last = b;
      lastFrame = s.frame;
    }
    await page.waitForTimeout(50);
  }
  throw new Error(`${name} did not come to rest`);
}

async function canvasBox(page) {
  const box = await page.locator('#canvas').boundingBox();
  assert.ok(box, 'the canvas is on the page');
  return box;
}

async function tapButton(page, b) {
  const box = await canvasBox(page);
  await page.touchscreen.tap(box.x + b.x + b.width / 2, box.y + b.y + b.height / 2);
}

// A point of the game's view that no button covers: taps there reach the run.
function openPoint(s, box) {
  const inside = (b, x, y) => x >= b.x && x <= b.x + b.width && y >= b.y && y <= b.y + b.height;
  for (const fy of [0.55, 0.45, 0.65, 0.35, 0.75]) {
    for (const fx of [0.5, 0.3, 0.7]) {
      const x = box.width * fx;
      const y = box.height * fy;
      if (!s.buttons.some((b) => inside(b, x, y))) return { x: box.x + x, y: box.y + y };
    }
  }
  throw new Error('no free spot on the screen to tap');
}

async function tapTheRun(page) {
  const s = await state(page);
  const p = openPoint(s, await canvasBox(page));
  await page.touchscreen.tap(p.x, p.y);
}

// Taps one colour on: waits until the avatar shows a new colour (or the run ends).
async function changeColour(page, s) {
  const before = s.player.color;
  await tapTheRun(page);
  return waitForState(page, 'a new colour', (x) => x.state !== 'game' || x.player.color !== before, 5000);
}

// Plays the run as a person would, matching each gate with taps, until
// `done` accepts the state (or the run ends); returns that state.
async function playUntil(page, what, done, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    let s = await state(page);
    if (s.state !== 'game' || done(s)) return s;
    if (s.nextGate && s.player.color !== s.nextGate.color) {
      s = await changeColour(page, s);
    } else {
      await page.waitForTimeout(20);
    }
  }
  throw new Error(`timed out playing until ${what}`);
}

async function openPage(context, url) {
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => {
    // A 404 is told by its address below; the console's line has none.
    if (m.type() === 'error' && !/^Failed to load resource: the server responded with a status of 404/.test(m.text())) {
      problems.push(m.text());
    }
  });
  page.on('response', (r) => {
    // "No place on this board yet" is the leaderboard's answer for a player
    // without a run there: a 404 the page expects.
    if (r.status() === 404 && !/\/v1\/boards\/[^/]+\/around\//.test(new URL(r.url()).pathname)) {
      problems.push(`404 ${r.url()}`);
    }
  });
  await page.goto(url);
  await waitForState(page, 'the first frame', (s) => s.firstFrameAt !== null && s.state !== 'none', 60000);
  return { page, problems };
}

test('Glintway in a phone browser', async (t) => {
  assert.ok(statSync(path.join(site, 'glintway.wasm')).size > 0, `the page is built in ${site}`);
  mkdirSync(artifacts, { recursive: true });

  const executablePath = findChromium();
  let browser;
  try {
    if (!executablePath) throw new Error('no chromium on PATH');
    browser = await chromium.launch({ executablePath, headless: true, args: chromiumArgs });
  } catch (e) {
    t.skip(`chromium cannot start here: ${e.message.split('\n')[0]}`);
    return;
  }
  const { server, url } = await startServer(site);
  const leaderboard = await startLeaderboard(new URL(url).origin);
  t.after(async () => {
    await browser.close();
    server.close();
    await leaderboard.stop();
  });
  const context = await browser.newContext({ ...phone, acceptDownloads: true });
  const address = `${url}?seed=7&no-ads&leaderboard=${encodeURIComponent(leaderboard.url)}`;
  const { page, problems } = await openPage(context, address);

  await t.test('the menu appears, with the loading indicator gone', async () => {
    // Play is taken once the first stretch of track is laid.
    const s = await waitForState(page, 'the menu', (x) => x.state === 'menu' && x.canStart && button(x, 'PlayColorButton'));
    assert.equal(s.score, 0);
    const play = button(s, 'PlayColorButton');
    assert.ok(play.width > 50 && play.height > 20, 'the play button has a size on the page');
    const box = await canvasBox(page);
    assert.ok(play.x >= 0 && play.y >= 0 && play.x + play.width <= box.width && play.y + play.height <= box.height,
      'the play button lies inside the canvas');
    assert.equal(await page.locator('#overlay.hidden').count(), 1, 'the loading indicator is hidden');
    t.diagnostic(`first frame ${s.firstFrameAt.toFixed(0)} ms after navigation`);
    await page.screenshot({ path: path.join(artifacts, 'phone-menu.png') });
  });

  let best = 0;
  let runId = '';
  await t.test('a tap on "play in colour mode" starts a run', async () => {
    await tapButton(page, await settledButton(page, 'PlayColorButton'));
    const run = await waitForState(page, 'the run', (x) => x.state === 'game');
    assert.equal(run.colorMode, true);
    assert.equal(run.score, 0);
  });

  await t.test('taps change the avatar\'s colour', async () => {
    // Three taps bring the first colour back; done where no gate is close,
    // so the run goes on whatever the next gate asks for.
    let s = await playUntil(page, 'a stretch without a gate close by',
      (x) => !x.nextGate || x.nextGate.tilesAhead >= 4);
    assert.equal(s.state, 'game', 'the run is on');
    const seen = [s.player.color];
    for (let i = 0; i < 3; ++i) {
      s = await changeColour(page, s);
      assert.equal(s.state, 'game', 'a tap on the run does not end it');
      seen.push(s.player.color);
    }
    assert.equal(new Set(seen).size, 3, `the three colours came in turn (${seen.join(' -> ')})`);
    assert.equal(seen[3], seen[0], 'three taps brought the first colour back');
  });

  await t.test('matching taps score, a deliberate miss shows the game-over panel', async () => {
    let s = await playUntil(page, 'three points', (x) => x.score >= 3);
    assert.equal(s.state, 'game', 'the run is still on after matching gates');
    assert.ok(s.score >= 3);
    await page.screenshot({ path: path.join(artifacts, 'phone-run.png') });

    // Miss: make the avatar differ from the next gate and keep it so.
    const over = await (async () => {
      const deadline = Date.now() + 30000;
      while (Date.now() < deadline) {
        s = await state(page);
        if (s.state !== 'game') return s;
        if (s.nextGate && s.player.color === s.nextGate.color) {
          await changeColour(page, s);
        } else {
          await page.waitForTimeout(25);
        }
      }
      throw new Error('the run did not end');
    })();
    assert.equal(over.state, 'over');
    const panel = await waitForState(page, 'the game-over panel', (x) => button(x, 'ReplayButton'), 10000);
    assert.ok(panel.best >= 3, `the best score is kept (${panel.best})`);
    best = panel.best;
    await page.screenshot({ path: path.join(artifacts, 'phone-game-over.png') });
  });

  await t.test('one tap on "Play again" starts the next run at once', async () => {
    const again = await settledButton(page, 'ReplayButton');
    assert.ok(Math.min(again.width, again.height) >= 44, `a finger wide (${again.width}x${again.height})`);
    const tapped = Date.now();
    await tapButton(page, again);
    // Straight into the run: the menu's buttons never show in between.
    const deadline = Date.now() + 10000;
    let s = await state(page);
    while (s.state !== 'game' && Date.now() < deadline) {
      assert.equal(button(s, 'PlayColorButton'), undefined, 'no stop in the menu');
      await page.waitForTimeout(20);
      s = await state(page);
    }
    assert.equal(s.state, 'game', 'the next run started');
    assert.equal(s.colorMode, true, 'in the same mode');
    assert.equal(s.score, 0);
    t.diagnostic(`next run ${Date.now() - tapped} ms after the tap (software rendering)`);
  });

  await t.test('the pause button pauses the run, and "Menu" leaves it', async () => {
    const pause = await settledButton(page, 'PauseButton');
    assert.ok(Math.min(pause.width, pause.height) >= 44, `a finger wide (${pause.width}x${pause.height})`);
    const box = await canvasBox(page);
    assert.ok(pause.x >= 0 && pause.y >= 0 && pause.x + pause.width <= box.width, 'inside the canvas');
    const before = await state(page);
    await tapButton(page, pause);
    const paused = await waitForState(page, 'the pause overlay', (x) => x.paused && button(x, 'PauseMenuButton'), 5000);
    assert.equal(paused.player.color, before.player.color, 'the tap on the button is not a tap on the run');
    await page.screenshot({ path: path.join(artifacts, 'phone-paused.png') });
    await tapButton(page, await settledButton(page, 'PauseMenuButton'));
    const menu = await waitForState(page, 'the menu', (x) => x.state === 'menu' && !x.paused, 5000);
    assert.ok(menu.gamesPlayed >= 2, 'the run counted');
    assert.equal(button(menu, 'PauseButton'), undefined, 'no pause button outside a run');
  });

  await t.test('the score goes to the leaderboard and shows on its board', async () => {
    await waitForState(page, 'the menu', (x) => x.state === 'menu' && x.canStart);
    await tapButton(page, await settledButton(page, 'ScoresButton'));
    const empty = await waitForState(page, 'the board',
      (x) => x.board && (x.board.status === 'ready' || x.board.status === 'failed'), 30000);
    assert.equal(empty.board.online, true, 'the page talks to the leaderboard');
    assert.equal(empty.board.status, 'ready', `the server's board (${empty.board.status})`);
    assert.equal(empty.board.rows.length, 0, 'nobody on it yet');

    await tapButton(page, await settledButton(page, 'SendButton'));
    await tapButton(page, await settledButton(page, 'YesButton'));
    const sent = await waitForState(page, 'the server\'s answer', (x) => x.upload.type >= 0 && !x.upload.sending, 30000);
    assert.equal(sent.upload.type, 0, `accepted: ${sent.upload.message}`);
    assert.match(sent.upload.message, /#1\b/, 'the place on the board is told');
    await tapButton(page, await settledButton(page, 'OkButton'));

    const shown = await waitForState(page, 'the score on the board',
      (x) => !x.upload.open && x.board.status === 'ready' && x.board.rows.length === 1, 30000);
    assert.equal(shown.board.rows[0].score, best);
    assert.equal(shown.board.rows[0].own, true, 'the player\'s own row');
    const onServer = await leaderboard.get('/v1/boards/colours');
    assert.equal(onServer.of, 1);
    assert.equal(onServer.entries[0].score, best);
    await page.screenshot({ path: path.join(artifacts, 'phone-board.png') });
    runId = onServer.entries[0].run_id;
  });

  await t.test('a run watched from the board ends on its panel, and Back returns to the board', async () => {
    await tapButton(page, await settledButton(page, 'Row0'));
    const watching = await waitForState(page, 'the replay', (x) => x.replaying && x.state === 'game', 30000);
    assert.equal(watching.colorMode, true);
    const end = await waitForState(page, 'the watch panel', (x) => button(x, 'WatchAgainButton'), 120000);
    assert.equal(end.score, best, 'the run played back to its score');
    assert.equal(button(end, 'ReplayButton'), undefined, 'not the player\'s own game over');
    assert.ok(button(end, 'ShareRunButton'), 'a run on the server can be shared');
    await page.screenshot({ path: path.join(artifacts, 'phone-watch-panel.png') });
    await tapButton(page, await settledButton(page, 'ShareRunButton'));
    await page.waitForFunction(() => (Module.glintway.shared || []).length > 0, null, { timeout: 5000 });
    const shared = await page.evaluate(() => Module.glintway.shared);
    assert.equal(shared[shared.length - 1], `${leaderboard.url}/watch/${runId}`, 'the run\'s link');
    await tapButton(page, await settledButton(page, 'WatchBackButton'));
    const board = await waitForState(page, 'the board again',
      (x) => x.state === 'menu' && x.board && x.board.status === 'ready' && button(x, 'Row0'), 30000);
    assert.equal(board.board.rows.length, 1);
    await tapButton(page, await settledButton(page, 'BackButton'));
    await waitForState(page, 'the menu', (x) => x.board && button(x, 'PlayColorButton'), 10000);
  });

  await t.test('sound resumes when a finger lifts', async () => {
    // Phones suspend the page's sound until a gesture (and again when the
    // page goes to the background); a tap brings it back.
    assert.equal(await page.evaluate(async () => {
      const audio = Module.SDL2 && Module.SDL2.audioContext;
      if (!audio) return 'no audio context';
      await audio.suspend();
      return audio.state;
    }), 'suspended');
    await tapTheRun(page);
    await page.waitForFunction(() => Module.SDL2.audioContext.state === 'running', null, { timeout: 5000 });
  });

  await t.test('the best score survives a reload', async () => {
    const written = (await state(page)).saves.written;
    await waitForState(page, 'the saves to reach the browser storage',
      (x) => x.saves.written > 0 && !x.saves.writing && x.saves.failed === 0, 10000);
    assert.ok(written > 0);
    await page.reload();
    await waitForState(page, 'the first frame after the reload', (x) => x.firstFrameAt !== null && x.state === 'menu', 60000);
    const s = await state(page);
    assert.equal(s.best, best);
    assert.ok(s.gamesPlayed >= 1, 'the games played are kept too');
  });

  await t.test('the C key downloads a screenshot', async () => {
    // The game ignores the key in its first moments (a key held at start-up).
    const settled = (await state(page)).frame + 30;
    await waitForState(page, 'the game to settle', (x) => x.frame >= settled);
    const download = page.waitForEvent('download', { timeout: 15000 });
    await page.keyboard.press('c');
    const file = await download;
    assert.match(file.suggestedFilename(), /^screencapture_.*\.png$/);
    const saved = path.join(artifacts, 'phone-screenshot-download.png');
    await file.saveAs(saved);
    const bytes = readFileSync(saved);
    assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], 'a PNG file');
    const s = await state(page);
    assert.equal(s.stopped, null);
  });

  await t.test('an address opens in a new tab', async () => {
    const more = await settledButton(page, 'MoreGamesButton');
    const before = await state(page);
    await tapButton(page, more);
    // A card asks first; its button goes out of the game.
    const known = new Set(before.buttons.map((b) => b.name));
    const card = await waitForState(page, 'the card\'s way out',
      (x) => x.buttons.some((b) => !known.has(b.name) && /Open|Store/i.test(b.name)), 10000);
    const out = await settledButton(page,
      card.buttons.find((b) => !known.has(b.name) && /Open|Store/i.test(b.name)).name);
    const popup = context.waitForEvent('page', { timeout: 30000 });
    // A card's buttons take taps once its menu has settled; a person taps again.
    for (let attempt = 0; attempt < 3; ++attempt) {
      await tapButton(page, out);
      const opened = await page.waitForFunction(() => Module.glintway.openedUrls.length > 0, null,
        { timeout: 5000 }).then(() => true, () => false);
      if (opened) break;
    }
    const tab = await popup;
    const urls = await page.evaluate(() => Module.glintway.openedUrls);
    assert.equal(urls.length, 1, `one address opened: ${urls}`);
    assert.match(urls[0], /^https:\/\//);
    assert.notEqual(tab, page, 'in a tab of its own');
    assert.equal(page.url().startsWith(url), true, 'the game stays in its tab');
    await tab.close();
  });

  await t.test('Quit leaves a still page: no spinner turns', async () => {
    // The more-games card is still open: its Back first.
    await tapButton(page, await settledButton(page, 'BackButton'));
    await waitForState(page, 'the main menu', (x) => x.state === 'menu' && !button(x, 'OpenStoreButton'), 10000);
    await tapButton(page, await settledButton(page, 'QuitButton'));
    await tapButton(page, await settledButton(page, 'YesButton'));
    await page.waitForFunction(() => Module.glintway.stopped !== null, null, { timeout: 10000 });
    await page.waitForSelector('#overlay:not(.hidden)', { timeout: 5000 });
    assert.match(await page.locator('#status').textContent(), /Thanks for playing/);
    assert.equal(await page.locator('#spinner').isVisible(), false, 'the spinner is gone');
    assert.equal(await page.locator('#bar').isVisible(), false, 'the progress bar is gone');
  });

  await t.test('a miss, one tap 250 ms after the panel, the next run within a second: five times, ads on', async () => {
    const adsContext = await browser.newContext({ ...phone });
    const ads = await openPage(adsContext, `${url}?seed=11&leaderboard=${encodeURIComponent(leaderboard.url)}`);
    try {
      let s = await waitForState(ads.page, 'the menu', (x) => x.state === 'menu' && x.canStart && button(x, 'PlayColorButton'));
      await tapButton(ads.page, await settledButton(ads.page, 'PlayColorButton'));
      await waitForState(ads.page, 'the run', (x) => x.state === 'game');
      const figures = [];
      for (let i = 0; i < 5; ++i) {
        // Miss at once: keep the avatar off the next gate's colour.
        const deadline = Date.now() + 60000;
        for (s = await state(ads.page); s.state === 'game' && Date.now() < deadline; s = await state(ads.page)) {
          if (s.nextGate && s.player.color === s.nextGate.color) await changeColour(ads.page, s);
          else await ads.page.waitForTimeout(10);
        }
        assert.equal(s.state, 'over', `run ${i + 1} ended`);
        const missedAt = Date.now();
        await waitForState(ads.page, 'the game-over panel', (x) => button(x, 'ReplayButton'), 5000);
        const panelAt = Date.now();
        await ads.page.waitForTimeout(250);
        await tapTheRun(ads.page);
        const next = await waitForState(ads.page, 'the next run', (x) => x.state === 'game' && x.restartMs !== null, 5000);
        const wall = Date.now() - missedAt;
        figures.push(`${next.restartMs.toFixed(0)} ms game time, ${wall} ms wall (panel ${panelAt - missedAt} ms)`);
        assert.ok(next.restartMs <= 1000, `the next run's first step ${next.restartMs} ms after the miss`);
        assert.equal(button(next, 'Close'), undefined, 'no card came in between');
      }
      t.diagnostic(`restarts: ${figures.join('; ')}`);
      assert.deepEqual(ads.problems, []);
    } finally {
      await adsContext.close();
    }
  });

  await t.test('a second visit starts with the network off', async () => {
    // The service worker keeps the page once it is up.
    await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.ready;
      return registration.active && registration.active.state;
    });
    const deadline = Date.now() + 30000;
    while (Date.now() < deadline) {
      const kept = await page.evaluate(async () => {
        const cache = await caches.open('glintway-page');
        const keys = await cache.keys();
        return ['glintway.js', 'glintway.wasm', 'glintway.data'].every((f) => keys.some((k) => k.url.endsWith('/' + f)));
      });
      if (kept) break;
      await page.waitForTimeout(200);
    }
    const manifest = await page.evaluate(() => document.querySelector('link[rel=manifest]').href);
    assert.match(manifest, /manifest\.webmanifest$/);
    const problemsBefore = problems.length;
    await context.setOffline(true);
    try {
      // The page quit in the test before: this is a second visit.
      await page.reload();
      const s = await waitForState(page, 'the menu offline', (x) => x.firstFrameAt !== null && x.state === 'menu' && x.canStart, 60000);
      assert.ok(s.best >= best, 'the saves are there offline too');
      await tapButton(page, await settledButton(page, 'PlayColorButton'));
      await waitForState(page, 'an unranked run offline', (x) => x.state === 'game');
    } finally {
      await context.setOffline(false);
      // What the browser says of requests the network refused, offline.
      const offline = problems.splice(problemsBefore);
      assert.deepEqual(offline.filter((p) => !/ERR_INTERNET_DISCONNECTED|Failed to load resource|Failed to fetch|leaderboard/i.test(p)), []);
    }
  });

  await t.test('a run link opens the page on that run and plays it', async () => {
    assert.ok(runId, 'a run was sent');
    const linkContext = await browser.newContext({ ...phone });
    const link = await openPage(linkContext,
      `${url}?watch=${runId}&server=${encodeURIComponent(leaderboard.url)}&no-ads`);
    try {
      const watching = await waitForState(link.page, 'the linked run', (x) => x.replaying && x.state === 'game', 60000);
      assert.equal(watching.gamesPlayed, 0, 'watching is not playing');
      const end = await waitForState(link.page, 'its panel', (x) => button(x, 'WatchAgainButton'), 120000);
      assert.equal(end.score, best, 'played back to its score');
      await link.page.screenshot({ path: path.join(artifacts, 'phone-run-link.png') });
      assert.deepEqual(link.problems, []);
    } finally {
      await linkContext.close();
    }
  });

  await t.test('a phone on its side gets the landscape menu, all of it on the screen', async () => {
    const side = await browser.newContext({ ...phone, viewport: { width: 844, height: 390 } });
    const { page: wide } = await openPage(side, `${url}?seed=7&no-ads`);
    const s = await waitForState(wide, 'the menu', (x) => x.state === 'menu' && x.canStart && x.frame > 30, 60000);
    const box = await canvasBox(wide);
    assert.ok(Math.abs(box.width - 844) < 1 && Math.abs(box.height - 390) < 1, 'the canvas fills the screen');
    for (const b of s.buttons) {
      assert.ok(b.x >= -0.5 && b.y >= -0.5 && b.x + b.width <= box.width + 0.5 && b.y + b.height <= box.height + 0.5,
        `${b.name} lies on the screen`);
      assert.ok(Math.min(b.width, b.height) >= 44, `${b.name} is a finger wide (${b.width}x${b.height})`);
    }
    await wide.screenshot({ path: path.join(artifacts, 'phone-landscape-menu.png') });
    await side.close();
  });

  await t.test('a screen of exactly 9:16 is drawn without a WebGL error', async () => {
    // The view then fills the canvas and is copied to it directly: WebGL2
    // refuses some copies desktop GL takes (the page stays black).
    const exact = await browser.newContext({ ...phone, viewport: { width: 360, height: 640 } });
    const glErrors = [];
    const tall = await exact.newPage();
    tall.on('console', (m) => {
      if (/GL_INVALID|WebGL: /.test(m.text())) glErrors.push(m.text());
    });
    await tall.goto(`${url}?seed=7&no-ads`);
    await waitForState(tall, 'the menu', (x) => x.state === 'menu' && x.frame > 60, 60000);
    const box = await canvasBox(tall);
    assert.ok(Math.abs(box.width / box.height - 9 / 16) < 0.01, `the canvas is 9:16 (${box.width}x${box.height})`);
    await tall.screenshot({ path: path.join(artifacts, 'phone-exact-9-16.png') });
    assert.deepEqual(glErrors.slice(0, 3), [], 'no WebGL errors while drawing');
    await exact.close();
  });

  assert.deepEqual(problems.filter((p) => !/ScriptProcessorNode/.test(p)), [], 'no script errors on the page');
});
