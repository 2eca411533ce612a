// A static file server for the browser tests: one folder, read-only, on the loopback address
// with a port the system picks, so parallel runs never collide.

import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

// The types a page of ours needs; wasm must be application/wasm for streaming compilation.
const TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.mjs': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.json': 'application/json',
    '.wasm': 'application/wasm',
    '.ttf': 'font/ttf',
    '.png': 'image/png',
    '.svg': 'image/svg+xml',
    '.ico': 'image/x-icon',
    '.txt': 'text/plain; charset=utf-8',
};

// Maps a request path onto a file under root, or null when it would leave root.
export function resolveUnder(root, urlPath) {
    let decoded;
    try {
        decoded = decodeURIComponent(urlPath);
    } catch {
        return null;
    }
    if (decoded.includes('\0')) return null;
    const file = path.resolve(root, '.' + path.posix.normalize('/' + decoded));
    if (file !== root && !file.startsWith(root + path.sep)) return null;
    return file;
}

function reply(res, status, text) {
    res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(text + '\n');
}

// Starts serving root; resolves to { url, close() } once the port is open.
export function serve(rootDir) {
    const root = fs.realpathSync(rootDir);
    const server = http.createServer((req, res) => {
        if (req.method !== 'GET' && req.method !== 'HEAD') return reply(res, 405, 'method not allowed');
        const urlPath = new URL(req.url, 'http://127.0.0.1').pathname;
        let file = resolveUnder(root, urlPath);
        if (file === null) return reply(res, 403, 'forbidden');
        let stat;
        try {
            stat = fs.statSync(file);
            if (stat.isDirectory()) {
                file = path.join(file, 'index.html');
                stat = fs.statSync(file);
            }
            // A link inside the folder must not lead outside it either.
            const real = fs.realpathSync(file);
            if (real !== root && !real.startsWith(root + path.sep)) return reply(res, 403, 'forbidden');
        } catch {
            return reply(res, 404, 'not found');
        }
        if (!stat.isFile()) return reply(res, 404, 'not found');
        res.writeHead(200, {
            'Content-Type': TYPES[path.extname(file).toLowerCase()] ?? 'application/octet-stream',
            'Content-Length': stat.size,
            'Cache-Control': 'no-store',
        });
        if (req.method === 'HEAD') return res.end();
        fs.createReadStream(file).pipe(res);
    });
    return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(0, '127.0.0.1', () => {
            const { port } = server.address();
            resolve({
                url: `http://127.0.0.1:${port}`,
                close: () =>
                    new Promise((done) => {
                        server.close(done);
                        server.closeAllConnections?.();
                    }),
            });
        });
    });
}
