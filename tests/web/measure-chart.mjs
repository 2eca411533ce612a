// The History's sequence chart in the page on a run as long as the History keeps: four hours at
// Normal speed with pings on and loaded ("Fill All Event Buffers" every 2 s, the event store at its
// bound), or with a fire a minute. How long the chart takes to open (the core's chart sent whole,
// read and drawn) and the slowest of 50 scrolling frames, zoomed to the whole run, at the chart's
// own zoom and at a second filling the pane: the median and slowest of 50 frames, one an animation
// frame, and which frame was the slowest.
//
//   node tests/web/measure-chart.mjs --root SITE

import { launchChromium } from './chromium.mjs';
import { serve } from './server.mjs';

const args = process.argv.slice(2);
const root = args[args.indexOf('--root') + 1];
if (!root || args.indexOf('--root') < 0) throw new Error('usage: node tests/web/measure-chart.mjs --root SITE');

const server = await serve(root);
const chromium = await launchChromium();
try {
    for (const loaded of [false, true]) {
        const page = await chromium.browser.newPage();
        await page.setViewport({ width: 1800, height: 1000, deviceScaleFactor: 1 });
        await page.goto(server.url + '/?clock=manual');
        await page.waitForFunction(() => document.body.dataset.state === 'ready');
        await page.evaluate((load) => {
            const k = window.kelvara;
            k.perform('mnuNormal');
            k.perform('mnuPing');
            const every = load ? 2000 : 60000;
            for (let t = 0; t < 4 * 3600 * 1000; t += every) {
                k.runFor(every);
                k.perform(load ? 'mnuFillAll' : `cmdFire(${(t / 60000) % 6})`);
            }
        }, loaded);
        const open = await page.evaluate(() => {
            const t0 = performance.now();
            window.kelvara.perform('mnuHistory');
            return Math.round((performance.now() - t0) * 10) / 10;
        });
        // Each zoom's frames in a task of their own, after the page has settled: the median and
        // the slowest of 50.
        const frames = (steps) =>
            page.evaluate(async (n) => {
                const c = window.kelvara.chart();
                c.zoom(n);
                const times = [];
                // One frame each, as the browser shows them.
                for (let i = 0; i < 50; i += 1) {
                    await new Promise((r) => requestAnimationFrame(r));
                    const s = performance.now();
                    c.scroller.scrollTop = (i * c.plotHeight) / 10;
                    c.paint(0, c.plotHeight);
                    times.push(performance.now() - s);
                }
                const worstAt = times.indexOf(Math.max(...times));
                times.sort((x, y) => x - y);
                const r = (v) => Math.round(v * 100) / 100;
                return [r(times[25]), r(times[49]), worstAt];
            }, steps);
        const figures = { hops: await page.evaluate(() => window.kelvara.chart().hops.length), open };
        for (const [name, steps] of [['own', 0], ['second', 1000], ['whole', -1000]]) {
            await new Promise((r) => setTimeout(r, 500));
            figures[name] = await frames(steps);
        }
        console.log(`${loaded ? 'loaded' : 'a fire a minute'}: ${JSON.stringify(figures)} (ms)`);
        await page.close();
    }
} finally {
    await chromium.close();
    await server.close();
}
