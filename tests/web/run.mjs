// The browser test runner: serves one folder on the loopback address, starts Chromium once and
// runs the tests of each test file, each in a fresh browser context and page.
//
//   node tests/web/run.mjs --root DIR [--only TEXT] TEST_FILE...
//
// A test file's default export is a list of { name, run(t) }; t has page, browser, url(path)
// (on the served folder), root and repo. A test fails when it throws, takes longer than its
// timeout, or when the page reports an error: an uncaught exception, a console error or warning,
// or a failed or unsuccessful request.

import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { launchChromium } from './chromium.mjs';
import { serve } from './server.mjs';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const DEFAULT_TIMEOUT_MS = 30000;

function parseArgs(argv) {
    const opts = { root: null, only: null, files: [] };
    for (let i = 0; i < argv.length; ++i) {
        const a = argv[i];
        if (a === '--root' || a === '--only') {
            if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
            opts[a.slice(2)] = argv[++i];
        } else if (a.startsWith('--')) {
            throw new Error(`unknown option ${a}`);
        } else {
            opts.files.push(a);
        }
    }
    if (!opts.root || opts.files.length === 0) {
        throw new Error('usage: node tests/web/run.mjs --root DIR [--only TEXT] TEST_FILE...');
    }
    return opts;
}

// What the page reported that no test should ever see.
// The browser asks for a favicon on its own; the pages do not have to ship one.
const isFavicon = (url) => new URL(url, 'http://127.0.0.1').pathname === '/favicon.ico';

function watchPage(page) {
    const problems = [];
    page.on('pageerror', (e) => problems.push(`uncaught: ${e.message ?? e}`));
    page.on('console', (m) => {
        if (m.type() !== 'error' && m.type() !== 'warn' && m.type() !== 'warning') return;
        const where = m.location()?.url ?? '';
        if (where && isFavicon(where)) return;
        problems.push(`console ${m.type()}: ${m.text()}${where ? ` (${where})` : ''}`);
    });
    page.on('requestfailed', (r) => problems.push(`request failed: ${r.url()} ${r.failure()?.errorText ?? ''}`));
    page.on('response', (r) => {
        if (r.status() >= 400 && !isFavicon(r.url())) problems.push(`HTTP ${r.status()}: ${r.url()}`);
    });
    return problems;
}

function withTimeout(promise, ms, what) {
    let timer;
    const timeout = new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms);
    });
    return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

async function runOne(browser, server, root, test) {
    const context = await browser.createBrowserContext();
    try {
        const page = await context.newPage();
        const problems = watchPage(page);
        const t = {
            page,
            browser,
            root,
            repo: REPO,
            url: (p = '/') => server.url + (p.startsWith('/') ? p : '/' + p),
        };
        await withTimeout(Promise.resolve().then(() => test.run(t)), test.timeoutMs ?? DEFAULT_TIMEOUT_MS, test.name);
        if (problems.length > 0) throw new Error(`the page reported:\n  ${problems.join('\n  ')}`);
    } finally {
        await context.close();
    }
}

async function main() {
    const opts = parseArgs(process.argv.slice(2));
    const root = path.resolve(opts.root);
    const suites = [];
    for (const file of opts.files) {
        const mod = await import(pathToFileURL(path.resolve(file)).href);
        if (!Array.isArray(mod.default)) throw new Error(`${file}: its default export is not a list of tests`);
        suites.push({ file: path.relative(REPO, path.resolve(file)), tests: mod.default });
    }

    const server = await serve(root);
    const chromium = await launchChromium();
    console.log(`serving ${root} at ${server.url}; ${await chromium.browser.version()} (${chromium.executable})`);
    let passed = 0;
    let failed = 0;
    try {
        for (const suite of suites) {
            for (const test of suite.tests) {
                const name = `${suite.file}: ${test.name}`;
                if (opts.only && !name.includes(opts.only)) continue;
                const started = performance.now();
                try {
                    await runOne(chromium.browser, server, root, test);
                    ++passed;
                    console.log(`ok   ${name} (${Math.round(performance.now() - started)} ms)`);
                } catch (e) {
                    ++failed;
                    console.log(`FAIL ${name}\n     ${String(e.stack ?? e).replaceAll('\n', '\n     ')}`);
                }
            }
        }
    } finally {
        await chromium.close();
        await server.close();
    }
    if (passed + failed === 0) {
        console.log('no test ran');
        process.exitCode = 1;
        return;
    }
    console.log(`browser: ${passed} passed, ${failed} failed`);
    if (failed > 0) process.exitCode = 1;
}

main().catch((e) => {
    console.error(`browser tests: ${e.stack ?? e}`);
    process.exitCode = 1;
});
