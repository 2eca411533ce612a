// What the page's browser tests share: opening the page on its virtual clock, and running it.

import assert from 'node:assert/strict';

// Opens the page (by default on its virtual clock) and waits until it is up; its description.
export async function open(t, query = '?clock=manual') {
    await t.page.goto(t.url('/' + query));
    await t.page.waitForFunction(() => document.body.dataset.state !== 'loading');
    assert.equal(await t.page.evaluate(() => document.body.dataset.state), 'ready');
    return t.page.evaluate(() => window.kelvara.description);
}

export const runFor = (t, ms) => t.page.evaluate((n) => window.kelvara.runFor(n), ms);
