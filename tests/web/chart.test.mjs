// The History's sequence chart in the page: it follows the run only while the panel is open, its
// download is the native trace tool's SVG of the same run, a click on a hop goes to its moment and
// chooses its row (and the reverse), and its zoom stays within a second and the whole run.
// The native build is $KELVARA_NATIVE_BUILD, by default build/.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { open, runFor } from './page-helpers.mjs';

const nativeTrace = (repo) => path.resolve(repo, process.env.KELVARA_NATIVE_BUILD ?? 'build', 'src/trace/kelvara-trace');

async function openHistory(t) {
    await open(t);
    await t.page.keyboard.down('Control');
    await t.page.keyboard.press('KeyH');
    await t.page.keyboard.up('Control');
}

const chartState = (t) =>
    t.page.evaluate(() => {
        const c = window.kelvara.chart();
        return { hops: c.hops.length, paints: c.paints, perTick: c.perTick, most: c.mostPerTick(), fewest: c.fewestPerTick() };
    });

export default [
    {
        name: 'Chart: the download equals kelvara-trace --svg of the same scenario and of the run saved',
        async run(t) {
            await openHistory(t);
            // The scenario the page plays by hand, at the same simulated times.
            const scenario = 'break 3-6\n+2s fire 1\n+3s restore 3-6\nrun 5s\n';
            const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'chart-test-'));
            try {
                fs.writeFileSync(path.join(dir, 'run.txt'), scenario);
                execFileSync(nativeTrace(t.repo), ['--svg', path.join(dir, 'run.svg'), path.join(dir, 'run.txt')], { stdio: 'ignore' });
                const want = fs.readFileSync(path.join(dir, 'run.svg'), 'utf8');
                const got = await t.page.evaluate(() => {
                    const k = window.kelvara;
                    // The trace takes a command before the tick due at its moment; the page's clock
                    // has run that tick once it reaches the moment: each command a millisecond early.
                    k.perform('cmdBreakLink(2)');
                    k.runFor(1999);
                    k.perform('cmdFire(0)');
                    k.runFor(3000);
                    k.perform('cmdRestoreLink(2)');
                    k.runFor(5001);
                    return k.chartSvg(false);
                });
                assert.ok(want.includes('L2 broken until'), 'the trace drew no break');
                assert.equal(got, want);
                // And the trace tool's chart of the run the page saves (Save Run) is the same.
                const saved = await t.page.evaluate(() => {
                    window.kelvara.perform('mnuSaveRun');
                    return window.kelvara.lastDownload().text;
                });
                fs.writeFileSync(path.join(dir, 'saved.txt'), saved);
                execFileSync(nativeTrace(t.repo), ['--svg', path.join(dir, 'saved.svg'), path.join(dir, 'saved.txt')], { stdio: 'ignore' });
                assert.equal(fs.readFileSync(path.join(dir, 'saved.svg'), 'utf8'), got);
            } finally {
                fs.rmSync(dir, { recursive: true, force: true });
            }
        },
    },
    {
        name: 'Chart: follows while the History shows, nothing while it is closed, and catches up',
        async run(t) {
            await openHistory(t);
            await t.page.evaluate(() => window.kelvara.perform('cmdFire(0)'));
            await runFor(t, 8000);
            const open1 = await chartState(t);
            assert.ok(open1.hops > 10, `only ${open1.hops} hops`);
            await t.page.click('[data-name="frmHistory"] .close');
            await t.page.evaluate(() => window.kelvara.perform('cmdFire(3)'));
            await runFor(t, 8000);
            const closed = await chartState(t);
            assert.equal(closed.hops, open1.hops, 'it followed while closed');
            assert.equal(closed.paints, open1.paints, 'it drew while closed');
            await t.page.keyboard.down('Control');
            await t.page.keyboard.press('KeyH');
            await t.page.keyboard.up('Control');
            await runFor(t, 25);
            assert.ok((await chartState(t)).hops > open1.hops, 'it did not catch up');
            // A picture named for what it is; Tab passes it and stops at its zoom buttons.
            const a11y = await t.page.$eval('[data-name="picHistoryChart"]', (c) => [c.getAttribute('role'), c.getAttribute('aria-label'), c.tabIndex]);
            assert.deepEqual(a11y, ['img', 'Sequence chart of the run', -1]);
            const buttons = await t.page.$$eval('[data-name="frmHistory"] .chart button', (l) => l.map((b) => b.tabIndex));
            assert.deepEqual(buttons, [0, 0]);
        },
    },
    {
        name: 'Chart: a click on a hop goes to its moment and chooses its row; a row chosen highlights its hop',
        async run(t) {
            await openHistory(t);
            await t.page.evaluate(() => window.kelvara.perform('cmdFire(0)'));
            await runFor(t, 6000);
            for (let i = 0; i < 30; i += 1) await t.page.click('[data-name="cmdHistoryChartIn"]');
            // Choosing a delivery in the list: the chart shows its moment and highlights its hop.
            const hop = await t.page.evaluate(() => {
                const c = window.kelvara.chart();
                return c.hops[Math.floor(c.hops.length / 2)];
            });
            const [event, , departed, arrived, from, to] = hop;
            // The list shows only the rows in sight: bring the event's row into sight first.
            await t.page.evaluate((n) => {
                const list = document.querySelector('[data-name="lstHistory"]');
                list.scrollTop = n * 13 - list.clientHeight / 2;
            }, event);
            await runFor(t, 0);
            await t.page.click(`[data-name="lstHistory"] li[data-event="${event}"]`);
            assert.equal(await t.page.evaluate(() => window.kelvara.chart().selected), event);
            const moment = await t.page.$eval('[data-name="txtHistoryTime"]', (e) => e.textContent);
            // Back one step and nothing chosen; then a click on the middle of the hop's line: its
            // moment again, its row chosen, its hop highlighted.
            await t.page.click('[data-name="cmdHistoryBack"]');
            await t.page.evaluate(() => {
                window.kelvara.chart().select(-1);
                document.querySelector('[data-name="picHistoryChart"]').scrollIntoView();
            });
            const point = await t.page.evaluate(
                (d, a, f, g) => {
                    const c = window.kelvara.chart();
                    const r = c.canvas.getBoundingClientRect();
                    const z = r.width / c.plotWidth; // the panel scales with the page on a small view
                    return [r.left + (z * (c.x(f) + c.x(g))) / 2, r.top + (z * (c.y(d) + c.y(a))) / 2, c.plotHeight];
                },
                departed,
                arrived,
                from,
                to,
            );
            await t.page.mouse.click(point[0], point[1]);
            const after = await t.page.evaluate(() => ({
                time: document.querySelector('[data-name="txtHistoryTime"]').textContent,
                current: document.querySelector('[data-name="lstHistory"] li.current')?.dataset.event,
            }));
            assert.equal(await t.page.evaluate(() => window.kelvara.chart().selected), event);
            assert.equal(Number(after.current), event, 'the list shows the event of the hop as its current row');
            assert.equal(after.time, moment);
        },
    },
    {
        name: "Chart: its box and key strip are in the core's look as soon as the panel shows",
        async run(t) {
            await open(t);
            const got = await t.page.evaluate(() => {
                window.kelvara.perform('mnuHistory');
                // Read in the same task as the opening, so before anything is painted.
                const chart = document.querySelector('[data-name="frmHistory"] .chart');
                const strip = getComputedStyle(chart.querySelector('.chart-footer'));
                return {
                    look: window.kelvara.chart().look,
                    shown: { back: getComputedStyle(chart).backgroundColor, bar: strip.backgroundColor, names: strip.color },
                };
            });
            const rgb = (hex) => `rgb(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ')})`;
            assert.deepEqual(got.shown, { back: rgb(got.look.back), bar: rgb(got.look.bar), names: rgb(got.look.names) });
        },
    },
    {
        name: 'Chart: zoom from a second filling the pane to the whole run, by buttons and Ctrl+wheel',
        async run(t) {
            await openHistory(t);
            await t.page.evaluate(() => window.kelvara.perform('cmdFire(0)'));
            await runFor(t, 60000);
            for (let i = 0; i < 40; i += 1) await t.page.click('[data-name="cmdHistoryChartIn"]');
            let s = await chartState(t);
            assert.equal(s.perTick, s.most);
            for (let i = 0; i < 60; i += 1) await t.page.click('[data-name="cmdHistoryChartOut"]');
            s = await chartState(t);
            assert.equal(s.perTick, s.fewest);
            await t.page.$eval('[data-name="picHistoryChart"]', (e) => e.scrollIntoView());
            const box = await (await t.page.$('[data-name="picHistoryChart"]')).boundingBox();
            await t.page.mouse.move(box.x + 50, box.y + 50);
            await t.page.keyboard.down('Control');
            await t.page.mouse.wheel({ deltaY: -100 });
            await t.page.keyboard.up('Control');
            assert.ok((await chartState(t)).perTick > s.fewest, 'Ctrl+wheel did not zoom in');
        },
    },
];
