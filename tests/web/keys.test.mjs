// The page in front of a class, by keys alone: one tab ring through the window, the History, the
// lessons and their links; Ctrl+H into the History and Escape out; a presenter's Page Down / Page Up
// driving a lesson; Fit to Screen filling a 1920x1080 screen with the History beside, and Exit
// leaving full screen so that "Start again" can be reached; and a caption longer than its box,
// noted when the lesson opens and shown whole (smaller, then scrolling).

import assert from 'node:assert/strict';

import { open, runFor } from './page-helpers.mjs';

const press = async (t, key, modifier) => {
    if (modifier) await t.page.keyboard.down(modifier);
    await t.page.keyboard.press(key);
    if (modifier) await t.page.keyboard.up(modifier);
};
// Where the focus is: a control's name, or the element's id or text.
const focused = (t) =>
    t.page.evaluate(() => {
        const e = document.activeElement;
        if (!e || e === document.body) return 'body';
        return e.dataset.name ?? (e.id || e.textContent.trim());
    });
const caption = (t) => t.page.evaluate(() => document.querySelector('[data-name="txtDemo"]').textContent);

export default [
    {
        name: 'Tab walks one ring in reading order: the window, the History, the lessons, the links',
        async run(t) {
            await open(t);
            await press(t, 'KeyH', 'Control');
            assert.equal(await t.page.evaluate(() => document.querySelector('[data-name="frmHistory"]').contains(document.activeElement)), true, 'Ctrl+H moves the focus into the History');
            await press(t, 'Escape');
            assert.equal(await t.page.evaluate(() => document.querySelector('[data-name="frmHistory"]').hidden), true, 'Escape closes the History');
            assert.equal(await focused(t), 'cmdFire(0)', 'and gives the focus back');
            await press(t, 'KeyH', 'Control');
            await t.page.evaluate(() => document.querySelector('[data-name="cmdFire(0)"]').focus());
            const seen = [];
            for (let k = 0; k < 80; ++k) {
                await press(t, 'Tab');
                seen.push(await focused(t));
            }
            const first = (name) => seen.indexOf(name);
            for (const name of ['cmdClear', 'sldHistory', 'cboHistoryKind', 'cboHistoryPanel', 'lstHistory', 'open-lesson', 'Pings: checking the ring'])
                assert.ok(first(name) >= 0, `${name} reached in 80 Tabs: ${seen.join(', ')}`);
            assert.ok(first('cmdClear') < first('sldHistory') && first('sldHistory') < first('A fire goes round the ring'));
            assert.ok(first('Pings: checking the ring') < first('open-lesson'));
            // Round again into the window at its first button.
            assert.ok(seen.lastIndexOf('cmdFire(0)') > first('open-lesson'), 'the ring comes back to the window');
        },
    },
    {
        name: 'the keyboard menu passes over the greyed Event Timer, as the window\'s does',
        async run(t) {
            await open(t);
            await press(t, 'F10');
            for (const key of ['ArrowRight', 'ArrowRight', 'ArrowDown']) await press(t, key);
            const hot = () => t.page.evaluate(() => document.activeElement.dataset.name);
            assert.equal(await hot(), 'mnuPing');
            await press(t, 'ArrowDown');
            assert.equal(await hot(), 'mnuHistory', 'Down from Pings skips Event Timer');
            await press(t, 'ArrowUp');
            assert.equal(await hot(), 'mnuPing', 'and so does Up');
            await press(t, 'Escape');
        },
    },
    {
        name: 'Page Down / Page Up and the arrows drive a lesson; Enter on Next keeps the focus in the panel, never on End',
        async run(t) {
            await open(t, '?clock=manual&lesson=fire-round-the-ring');
            const atCue = await caption(t);
            assert.match(atCue, /\(1\/3\)/);
            assert.equal(await t.page.$eval('[data-name="cmdEndDemo"]', (e) => e.getAttribute('aria-label')), 'End lesson');
            await t.page.focus('[data-name="cmdDemoNext"]');
            await press(t, 'Enter');
            assert.match(await caption(t), /Panel 1 has a fire\./);
            const parked = await focused(t);
            assert.ok(parked !== 'body' && parked !== 'cmdEndDemo' && /^cmdDemo/.test(parked), `focus on ${parked}`);
            await runFor(t, 6500);
            assert.equal(await focused(t), 'cmdDemoNext', 'back on Next once it is enabled');
            await press(t, 'PageUp');
            assert.equal(await caption(t), atCue);
            await press(t, 'ArrowRight');
            assert.match(await caption(t), /Panel 1 has a fire\./);
            await runFor(t, 6500);
            await press(t, 'ArrowLeft');
            assert.equal(await caption(t), atCue);
            await press(t, 'PageDown');
            assert.match(await caption(t), /Panel 1 has a fire\./);
        },
    },
    {
        name: 'Fit to Screen fills a 1920x1080 screen with the History beside; Exit leaves full screen',
        async run(t) {
            await t.page.setViewport({ width: 1920, height: 1080 });
            await open(t);
            await press(t, 'KeyH', 'Control');
            await press(t, 'F11');
            await t.page.waitForFunction(() => document.fullscreenElement !== null && Number(document.body.dataset.zoom) > 1);
            const boxes = await t.page.evaluate(() =>
                [document.getElementById('window'), document.querySelector('[data-name="frmHistory"]')].map((e) => e.getBoundingClientRect().toJSON()),
            );
            const [win, hist] = boxes;
            assert.ok(win.width * 1.4 > 1000 || Number(await t.page.evaluate(() => document.body.dataset.zoom)) > 1.3, 'the window scaled up');
            assert.ok(hist.left >= win.right * 0.99 || hist.left >= win.left + win.width, 'the History beside it');
            await press(t, 'KeyE', 'Alt');
            await t.page.waitForFunction(() => document.fullscreenElement === null);
            await t.page.click('#again');
            assert.equal(await t.page.evaluate(() => document.body.dataset.state), 'ready');
        },
    },
    {
        name: 'a caption longer than its box is noted when the lesson opens, drawn smaller and scrolls',
        async run(t) {
            const text = `title Long\nsay Short.\nwait for next\nsay${' word'.repeat(160)}\nsay The end of it.\n`;
            await open(t, `?clock=manual#lesson=${encodeURIComponent(text)}`);
            assert.equal(await t.page.$eval('#lesson-errors', (e) => e.open), true, 'the note shows');
            const said = await t.page.$eval('#lesson-errors', (e) => e.textContent);
            assert.match(said, /The lesson opened\./);
            assert.match(said, /the link:4: warning: the caption is longer than the box shows at once; it scrolls/);
            await t.page.click('#lesson-errors button');
            const full = await t.page.$eval('[data-name="txtDemo"]', (e) => parseFloat(getComputedStyle(e).fontSize));
            await t.page.click('[data-name="cmdDemoNext"]');
            const box = await t.page.$eval('[data-name="txtDemo"]', (e) => ({
                size: parseFloat(getComputedStyle(e).fontSize),
                scrolls: e.scrollHeight > e.clientHeight,
                text: e.textContent,
            }));
            assert.ok(box.size < full && box.size >= full * 0.7 - 0.01, `drawn at ${box.size}px of ${full}px`);
            assert.ok(box.scrolls, 'and it scrolls');
            assert.ok(box.text.endsWith('The end of it.'), 'all of it is there');
        },
    },
];
