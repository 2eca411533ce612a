// docs/web.md's picture of the page, taken the way scripts/screenshot takes the window's: the page
// on its own clock in headless Chromium, FIRE at Panel 1, FAULT at Panel 5 and Break Link between
// Panel 3 and Panel 6 clicked with the same pauses, then the page's window alone saved.
//
//   node tests/web/page-shot.mjs --root SITE --out FILE.png [--size WxH] [--history]
//
// With --history the History panel is opened first and, a few seconds after the clicks, a line
// near the top of its list is chosen; the picture holds the window and the panel beside it.

import { openHistory, shoot, sleep } from './shot.mjs';

const history = process.argv.includes('--history');

await shoot({ name: 'page-shot', options: '[--history]', width: history ? 1700 : 900, height: 700 }, async (page, out) => {
    if (history) await openHistory(page);
    await page.click('[data-name="cmdFire(0)"]');
    await sleep(600);
    await page.click('[data-name="cmdFault(4)"]');
    await sleep(400);
    await page.click('[data-name="cmdBreakLink(2)"]');
    await sleep(500);
    if (history) {
        await sleep(4000);
        await (await page.$$('[data-name="lstHistory"] li'))[12].click();
        await sleep(200);
    }
    await page.mouse.move(1, 1);
    if (history) {
        const box = await page.evaluate(() => {
            const a = document.getElementById('window').getBoundingClientRect();
            const b = document.querySelector('[data-name="frmHistory"]').getBoundingClientRect();
            return { x: a.left, y: Math.min(a.top, b.top), width: b.right - a.left, height: Math.max(a.bottom, b.bottom) - Math.min(a.top, b.top) };
        });
        await page.screenshot({ path: out, clip: box });
    } else {
        await (await page.$('#window')).screenshot({ path: out });
    }
});
