'use strict';
// Serves web/ on loopback at a port the system chooses. Used by `make run`
// when there is no display, by the browser tests and by the screenshot tools.
const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');

const WEB = path.join(__dirname, '..', 'web');
const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.json': 'application/json',
};

// Resolves a request path to a file inside web/, or null. Only plain relative
// segments are accepted, so nothing outside the tree can be named.
function fileFor(urlPath) {
  let p;
  try {
    p = decodeURIComponent(urlPath.split('?')[0]);
  } catch {
    return null;
  }
  if (p === '/') p = '/index.html';
  const parts = p.split('/').slice(1);
  if (parts.some((s) => s === '' || s === '.' || s === '..' || s.includes('\\') || s.includes('\0')))
    return null;
  const file = path.join(WEB, ...parts);
  return file.startsWith(WEB + path.sep) ? file : null;
}

function serve(port = 0) {
  const server = http.createServer((req, res) => {
    const file = fileFor(req.url);
    if (!file || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404, { 'content-type': 'text/plain' });
      return res.end('not found');
    }
    res.writeHead(200, {
      'content-type': TYPES[path.extname(file)] || 'application/octet-stream',
      'cache-control': 'no-store',
    });
    res.end(req.method === 'HEAD' ? undefined : fs.readFileSync(file));
  });
  return new Promise((resolve) => {
    server.listen(port, '127.0.0.1', () =>
      resolve({ server, url: `http://127.0.0.1:${server.address().port}/` }),
    );
  });
}

if (require.main === module) {
  serve().then(({ url }) => {
    console.log(`Verod Lunara is served at ${url}index.html`);
    console.log(`Try ${url}index.html?seed=7&speed=4&name=Ole  (Ctrl-C stops)`);
  });
}

module.exports = { serve, fileFor };
