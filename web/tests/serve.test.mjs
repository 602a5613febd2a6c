// The page's server: each file as the brotli or gzip copy beside it when the
// browser takes that encoding and the copy is current, else as it is.
//
//   node --test web/tests/

import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { acceptedEncodings, startServer } from '../serve.mjs';

function get(url, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks).toString() }));
    }).on('error', reject);
  });
}

test('each file goes out in the encoding the browser takes, with its own type', async () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'glintway-serve-'));
  writeFileSync(path.join(dir, 'glintway.wasm'), 'raw');
  writeFileSync(path.join(dir, 'glintway.wasm.br'), 'brotli');
  writeFileSync(path.join(dir, 'glintway.wasm.gz'), 'gzip');
  writeFileSync(path.join(dir, 'index.html'), 'page');
  writeFileSync(path.join(dir, 'index.html.gz'), 'old');
  // A compressed copy older than its file is not the file any more.
  const past = new Date(Date.now() - 60000);
  utimesSync(path.join(dir, 'index.html.gz'), past, past);
  // brotli stamps its copy with the file's time cut to the second: still current.
  utimesSync(path.join(dir, 'glintway.wasm'), 1700000000.7, 1700000000.7);
  utimesSync(path.join(dir, 'glintway.wasm.br'), 1700000000, 1700000000);
  utimesSync(path.join(dir, 'glintway.wasm.gz'), 1700000000.7, 1700000000.7);
  const { server, url } = await startServer(dir);
  try {
    const cases = [
      ['glintway.wasm', 'gzip, deflate, br', 'brotli', 'br'],
      ['glintway.wasm', 'gzip', 'gzip', 'gzip'],
      ['glintway.wasm', 'br;q=0, gzip', 'gzip', 'gzip'],
      ['glintway.wasm', '', 'raw', undefined],
      ['', 'gzip, br', 'page', undefined],
    ];
    for (const [file, accept, body, encoding] of cases) {
      const res = await get(url + file, accept ? { 'Accept-Encoding': accept } : {});
      assert.equal(res.status, 200);
      assert.equal(res.body, body, `${file} for "${accept}"`);
      assert.equal(res.headers['content-encoding'], encoding, `${file} for "${accept}"`);
      assert.equal(res.headers.vary, 'Accept-Encoding');
      assert.equal(Number(res.headers['content-length']), body.length);
    }
    assert.equal((await get(url + 'glintway.wasm', { 'Accept-Encoding': 'br' })).headers['content-type'],
      'application/wasm');
    assert.equal((await get(url + '../etc/passwd')).status, 404);
  } finally {
    server.close();
    rmSync(dir, { recursive: true, force: true });
  }
});

test('Accept-Encoding is read with its weights', () => {
  assert.deepEqual([...acceptedEncodings('gzip, deflate, br')].sort(), ['br', 'deflate', 'gzip']);
  assert.deepEqual([...acceptedEncodings('br;q=0, gzip;q=0.5')], ['gzip']);
  assert.deepEqual([...acceptedEncodings(undefined)], []);
});
