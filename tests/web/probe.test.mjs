// The whole chain in Chromium: the fixture page loads the core compiled to WebAssembly, runs it
// on the virtual clock, and gets exactly what the native build gets.
// The native build is $KELVARA_NATIVE_BUILD, by default build/ (scripts/test builds it first).

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

function nativeBuild(repo) {
    return path.resolve(repo, process.env.KELVARA_NATIVE_BUILD ?? 'build');
}

async function openProbe(t) {
    await t.page.goto(t.url('/probe.html'));
    // The module loads after the page does; wait for its own verdict.
    await t.page.waitForFunction(() => document.body.dataset.state !== 'loading');
    const state = await t.page.evaluate(() => [document.body.dataset.state, window.probeError ?? '']);
    assert.deepEqual(state, ['ready', ''], 'the probe module did not load');
}

export default [
    {
        name: 'token positions after 0, 1 and 100 link ticks equal the native build',
        async run(t) {
            await openProbe(t);
            const probe = path.join(nativeBuild(t.repo), 'tests/web/kelvara-probe');
            const seen = {};
            for (const ticks of [0, 1, 100]) {
                const native = execFileSync(probe, ['tokens', String(ticks)], { encoding: 'utf8' }).trim();
                const browser = await t.page.evaluate((n) => window.probe.tokens(n), ticks);
                assert.equal(browser, native, `after ${ticks} link ticks`);
                assert.match(browser, /^(-?\d+,-?\d+,-?\d+,-?\d+;){5}-?\d+,-?\d+,-?\d+,-?\d+$/);
                seen[ticks] = browser;
            }
            // The tokens moved, so the comparison above compared a running simulation.
            assert.notEqual(seen[100], seen[0]);
            assert.notEqual(seen[1], seen[0]);
            const shown = await t.page.$eval('#tokens', (e) => e.textContent);
            assert.equal(shown, seen[100].split(';').join('\n'));
        },
    },
    {
        name: 'a scenario traced in the page is byte-identical to native kelvara-trace',
        async run(t) {
            await openProbe(t);
            const file = path.join(t.repo, 'scenarios/fire-broken-link.txt');
            const native = execFileSync(path.join(nativeBuild(t.repo), 'src/trace/kelvara-trace'), [file], {
                encoding: 'utf8',
            });
            const browser = await t.page.evaluate((text) => window.probe.trace(text), fs.readFileSync(file, 'utf8'));
            assert.ok(native.includes('action fire 1'), 'the native trace is not the expected scenario');
            assert.equal(browser, native);
        },
    },
];
