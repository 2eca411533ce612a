// What the docs' pictures of the page share: their arguments, the site served on the loopback
// address, headless Chromium, and a page of the picture's size that has started. A script gives
// its own size and what it does before the picture; --size WxH takes it at another size.
//
//   node tests/web/NAME.mjs --root SITE --out FILE.png [--size WxH] [its own options]

import path from 'node:path';

import { launchChromium } from './chromium.mjs';
import { serve } from './server.mjs';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Ctrl+H, as a user opens the History.
export async function openHistory(page) {
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyH');
    await page.keyboard.up('Control');
}

// Runs take(page, out) on the started page at { width, height } (or --size) and says where the
// picture went; name and options are the script's, for its usage line.
export async function shoot({ name, options = '', width, height }, take) {
    const args = process.argv.slice(2);
    const usage = `usage: node tests/web/${name}.mjs --root SITE --out FILE.png [--size WxH]${options ? ` ${options}` : ''}`;
    const arg = (flag, needed = true) => {
        const i = args.indexOf(flag);
        if (i < 0 && !needed) return null;
        if (i < 0 || i + 1 >= args.length) throw new Error(usage);
        return args[i + 1];
    };
    const root = arg('--root');
    const out = path.resolve(arg('--out'));
    const size = arg('--size', false);
    if (size !== null) {
        const m = /^(\d+)x(\d+)$/.exec(size);
        if (!m) throw new Error(usage);
        [width, height] = [Number(m[1]), Number(m[2])];
    }
    const server = await serve(root);
    const chromium = await launchChromium();
    try {
        const page = await chromium.browser.newPage();
        await page.setViewport({ width, height, deviceScaleFactor: 1 });
        await page.goto(server.url + '/');
        await page.waitForFunction(() => document.body.dataset.state === 'ready');
        await take(page, out);
        console.log(`${name}: ${out}`);
    } finally {
        await chromium.close();
        await server.close();
    }
}
