// The README's picture of the page, taken the way scripts/screenshot takes the window's: the page
// on its own clock in headless Chromium, FIRE at Panel 1, FAULT at Panel 5 and Break Link between
// Panel 3 and Panel 6 clicked with the same pauses, then the page's window alone saved.
//
//   node tests/web/page-shot.mjs --root SITE --out FILE.png

import path from 'node:path';

import { launchChromium } from './chromium.mjs';
import { serve } from './server.mjs';

const args = process.argv.slice(2);
const arg = (name) => {
    const i = args.indexOf(name);
    if (i < 0 || i + 1 >= args.length) throw new Error('usage: node tests/web/page-shot.mjs --root SITE --out FILE.png');
    return args[i + 1];
};
const root = arg('--root');
const out = path.resolve(arg('--out'));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const server = await serve(root);
const chromium = await launchChromium();
try {
    const page = await chromium.browser.newPage();
    await page.setViewport({ width: 900, height: 700, deviceScaleFactor: 1 });
    await page.goto(server.url + '/');
    await page.waitForFunction(() => document.body.dataset.state === 'ready');
    await page.click('[data-name="cmdFire(0)"]');
    await sleep(600);
    await page.click('[data-name="cmdFault(4)"]');
    await sleep(400);
    await page.click('[data-name="cmdBreakLink(2)"]');
    await sleep(500);
    await page.mouse.move(1, 1);
    await (await page.$('#window')).screenshot({ path: out });
    console.log(`page-shot: ${out}`);
} finally {
    await chromium.close();
    await server.close();
}
