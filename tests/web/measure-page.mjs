// The page's CPU time in Chromium, for scripts/measure-web: headless Chromium on a fresh profile
// opens the site, and the CPU time of every Chromium process (the browser, the renderer, the GPU
// and utility processes) is read from /proc over SECONDS, once the page is up. Reading /proc
// counts what the whole browser spends on the page, compositing and rastering included, which
// the renderer's own metrics would leave out.
//
//   node tests/web/measure-page.mjs --root SITE [--seconds 10] [--case idle|loaded|history-idle|
//        history-loaded] [--events N] [--page PATH]
//
// idle: the page as it starts (Slow). loaded: Speed -> Normal through the menu, then
// "Fill All Event Buffers" (Ctrl+F) at once and every 2 s. The history cases: the History panel
// open (Ctrl+H) and, loaded, Fill All, F3 and Ctrl+A every 2 s; history-loaded-closed is that load
// with the panel closed. --events N first fills the list to N events (Fill All, over and over,
// before the measured time). PATH is the page on the site (by default the site's own, "/";
// fixtures/floor.html measures the browser's floor, fixtures/bare.html the page's own bare page).
// Prints one line of JSON.

import fs from 'node:fs';

import { launchChromium } from './chromium.mjs';
import { serve } from './server.mjs';

function parseArgs(argv) {
    const opts = { root: null, seconds: 10, case: 'idle', page: '/', events: 0 };
    for (let i = 0; i < argv.length; i += 2) {
        const [key, value] = [argv[i], argv[i + 1]];
        if (value === undefined) throw new Error(`${key} needs a value`);
        if (key === '--root') opts.root = value;
        else if (key === '--seconds') opts.seconds = Number(value);
        else if (key === '--case') opts.case = value;
        else if (key === '--page') opts.page = value;
        else if (key === '--events') opts.events = Number(value);
        else throw new Error(`unknown option ${key}`);
    }
    if (!opts.root || !(opts.seconds > 0) || !CASES.includes(opts.case)) {
        throw new Error(
            `usage: node tests/web/measure-page.mjs --root SITE [--seconds N] [--case ${CASES.join('|')}] [--events N] [--page PATH]`,
        );
    }
    return opts;
}

const CASES = ['idle', 'loaded', 'history-idle', 'history-loaded', 'history-loaded-closed'];
const TICKS_PER_SECOND = 100; // USER_HZ: what /proc/PID/stat counts in on Linux

// pid -> [parent, CPU ms of the process and of its children that it has reaped].
function processTable() {
    const table = new Map();
    for (const name of fs.readdirSync('/proc')) {
        if (!/^\d+$/.test(name)) continue;
        let stat;
        try {
            stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
        } catch {
            continue; // ended meanwhile
        }
        // The command name may hold blanks and parentheses: the fields start after its last ")".
        const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        const ticks = Number(f[11]) + Number(f[12]) + Number(f[13]) + Number(f[14]);
        table.set(Number(name), [Number(f[1]), (ticks * 1000) / TICKS_PER_SECOND]);
    }
    return table;
}

// The CPU ms of root and all its descendants, by pid.
function treeCpu(root) {
    const table = processTable();
    const out = new Map();
    const walk = (pid) => {
        out.set(pid, table.get(pid)?.[1] ?? 0);
        for (const [child, [parent]] of table) if (parent === pid) walk(child);
    };
    walk(root);
    return out;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function main() {
    const opts = parseArgs(process.argv.slice(2));
    const server = await serve(opts.root);
    const chromium = await launchChromium();
    try {
        const page = await chromium.browser.newPage();
        await page.setViewport({ width: 1000, height: 800, deviceScaleFactor: 1 });
        await page.goto(server.url + (opts.page.startsWith('/') ? '' : '/') + opts.page);
        await page.waitForFunction(() => document.body.dataset.state === 'ready');
        // The bare page (fixtures/bare.html) has no menu: it takes the same commands by name.
        const bare = await page.evaluate(() => document.getElementById('menubar') === null);
        const loaded = opts.case.endsWith('loaded') || opts.case === 'history-loaded-closed';
        const history = opts.case.startsWith('history');
        if (loaded && bare) {
            await page.evaluate(() => window.kelvara.perform('mnuNormal'));
        } else if (loaded) {
            await page.click('[data-name="mnuSpeedTitle"]');
            await page.click('[data-name="mnuNormal"]');
        }
        // The bare page has no History to open: it takes the History cases' load only.
        if (history && !bare && opts.case !== 'history-loaded-closed') {
            await page.evaluate(() => window.kelvara.perform('mnuHistory'));
        }
        // A long list: Fill All over and over (each refused copy is an event), the page's clock
        // moving between rounds so the list takes its rows.
        for (let round = 0; round < 2000 && opts.events > 0; ++round) {
            const count = await page.evaluate(() => {
                for (let i = 0; i < 40; ++i) window.kelvara.perform('mnuFillAll');
                return window.kelvara.historyCount();
            });
            if (count >= opts.events) break;
            await sleep(300);
        }
        const events = history && !bare ? await page.evaluate(() => window.kelvara.historyCount()) : 0;
        // The pointer rests where no control is, so no hover repaints anything.
        const rest = await page.evaluate(() => {
            const r = (document.getElementById('desk') ?? document.body).getBoundingClientRect();
            return [r.left + 4, r.top + 4];
        });
        await page.mouse.move(...rest);
        await sleep(1000); // start-up and the wasm compilation are not what is measured
        const root = chromium.browser.process().pid;
        const simStart = await page.evaluate(() => window.kelvara.now());
        const before = treeCpu(root);
        const started = performance.now();
        const ctrl = async (key) => {
            await page.keyboard.down('Control');
            await page.keyboard.press(key);
            await page.keyboard.up('Control');
        };
        if (loaded) {
            for (let at = 0; at < opts.seconds * 1000; at += 2000) {
                const wait = started + at - performance.now();
                if (wait > 0) await sleep(wait);
                if (bare) {
                    await page.evaluate((full) => {
                        window.kelvara.perform('mnuFillAll');
                        if (full) {
                            window.kelvara.perform('mnuFill(2)');
                            window.kelvara.perform('mnuAllFireFault');
                        }
                    }, history);
                } else {
                    await ctrl('KeyF');
                    if (history) {
                        await page.keyboard.press('F3');
                        await ctrl('KeyA');
                    }
                }
            }
        }
        const rest2 = started + opts.seconds * 1000 - performance.now();
        if (rest2 > 0) await sleep(rest2);
        const after = treeCpu(root);
        const elapsed = performance.now() - started;
        const simulated = (await page.evaluate(() => window.kelvara.now())) - simStart;
        let cpu = 0;
        for (const [pid, ms] of after) cpu += ms - (before.get(pid) ?? 0);
        const fires = await page.evaluate(() => window.kelvara.shown?.('txtFire(0)').text ?? '0');
        console.log(
            JSON.stringify({
                case: opts.case,
                cpuMs: Math.round(cpu),
                elapsedMs: Math.round(elapsed),
                simulatedMs: simulated,
                processes: after.size,
                events,
                panel1Fires: Number(fires),
            }),
        );
    } finally {
        await chromium.close();
        await server.close();
    }
}

main().catch((e) => {
    console.error(`measure-page: ${e.stack ?? e}`);
    process.exitCode = 1;
});
