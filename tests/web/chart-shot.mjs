// The docs' picture of the page with the History and its sequence chart, at 1920x1080: FIRE at
// Panel 1, Break Link between Panel 3 and Panel 6, FAULT at Panel 5 and FIRE at Panel 5 with pauses,
// then the link restored, and the whole viewport saved.
//
//   node tests/web/chart-shot.mjs --root SITE --out FILE.png

import path from 'node:path';

import { launchChromium } from './chromium.mjs';
import { serve } from './server.mjs';

const args = process.argv.slice(2);
const arg = (name) => {
    const i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.length) throw new Error('usage: node tests/web/chart-shot.mjs --root SITE --out FILE.png');
    return args[i + 1];
};
const root = arg('--root');
const out = path.resolve(arg('--out'));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const server = await serve(root);
const chromium = await launchChromium();
try {
    const page = await chromium.browser.newPage();
    await page.setViewport({ width: 1920, height: 1080, deviceScaleFactor: 1 });
    await page.goto(server.url + '/');
    await page.waitForFunction(() => document.body.dataset.state === 'ready');
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyH');
    await page.keyboard.up('Control');
    await page.evaluate(() => window.kelvara.perform('mnuNormal'));
    await page.click('[data-name="cmdFire(0)"]');
    await sleep(300);
    await page.click('[data-name="cmdBreakLink(2)"]');
    await sleep(200);
    await page.click('[data-name="cmdFault(3)"]');
    await sleep(500);
    await page.click('[data-name="cmdFire(4)"]');
    await sleep(2500);
    await page.click('[data-name="cmdRestoreLink(2)"]');
    await sleep(2500);
    await page.mouse.move(1, 1);
    await page.screenshot({ path: out });
    console.log(`chart-shot: ${out}`);
} finally {
    await chromium.close();
    await server.close();
}
