// Serves the built page on 127.0.0.1 (scripts/web serve, and the page test).
// A file X is sent as X.br (Content-Encoding: br) or X.gz (gzip) when the
// browser accepts that encoding and the compressed file beside X is there
// and no older than X (scripts/web build makes both); else as it is.
//
//   node web/serve.mjs SITE_DIR [PORT]      (PORT 0 or none: any free port)

import { createReadStream, promises as fs } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.json': 'application/json',
};

// The encodings a request's Accept-Encoding takes (q=0 refuses one).
export function acceptedEncodings(header) {
  const taken = new Set();
  for (const part of String(header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    if (name && !(q && Number(q.slice(2)) === 0)) taken.add(name);
  }
  return taken;
}

// The file to send for `file` and its encoding: the brotli or gzip copy
// beside it when the request takes that and the copy is current.
async function variantOf(file, stat, accepted) {
  for (const [encoding, ext] of [['br', '.br'], ['gzip', '.gz']]) {
    if (!accepted.has(encoding) && !(encoding === 'gzip' && accepted.has('*'))) continue;
    try {
      const packed = await fs.stat(file + ext);
      // brotli gives its copy the file's time cut to the second.
      const current = Math.floor(packed.mtimeMs / 1000) >= Math.floor(stat.mtimeMs / 1000);
      if (packed.isFile() && current) return { path: file + ext, size: packed.size, encoding };
    } catch {
      // not there: the next, or the file itself
    }
  }
  return { path: file, size: stat.size, encoding: null };
}

// Resolves with { server, url }. Only files under `root` are served.
export function startServer(root, port = 0) {
  const base = path.resolve(root);
  const server = http.createServer(async (req, res) => {
    try {
      const { pathname } = new URL(req.url, 'http://localhost');
      const relative = decodeURIComponent(pathname === '/' ? '/index.html' : pathname);
      const file = path.resolve(base, '.' + relative);
      if (file !== base && !file.startsWith(base + path.sep)) {
        res.writeHead(403).end();
        return;
      }
      const stat = await fs.stat(file);
      if (!stat.isFile()) {
        res.writeHead(404).end();
        return;
      }
      const sent = await variantOf(file, stat, acceptedEncodings(req.headers['accept-encoding']));
      const headers = {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Content-Length': sent.size,
        'Cache-Control': 'no-cache',
        Vary: 'Accept-Encoding',
      };
      if (sent.encoding) headers['Content-Encoding'] = sent.encoding;
      res.writeHead(200, headers);
      if (req.method === 'HEAD') {
        res.end();
        return;
      }
      createReadStream(sent.path).pipe(res);
    } catch {
      if (!res.headersSent) res.writeHead(404);
      res.end();
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      const { port: bound } = server.address();
      resolve({ server, url: `http://127.0.0.1:${bound}/` });
    });
  });
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? '').href) {
  const [root, port] = process.argv.slice(2);
  if (!root) {
    console.error('usage: node web/serve.mjs SITE_DIR [PORT]');
    process.exit(2);
  }
  const { url } = await startServer(root, Number(port ?? 0));
  console.log(`Glintway is served at ${url} (Ctrl+C stops)`);
}
