// The docs' picture of the page with the History and its sequence chart, at 1920x1080: FIRE at
// Panel 1, Break Link between Panel 3 and Panel 6, FAULT at Panel 5 and FIRE at Panel 5 with pauses,
// then the link restored, and the whole viewport saved.
//
//   node tests/web/chart-shot.mjs --root SITE --out FILE.png [--size WxH]

import { openHistory, shoot, sleep } from './shot.mjs';

await shoot({ name: 'chart-shot', width: 1920, height: 1080 }, async (page, out) => {
    await openHistory(page);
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
});
