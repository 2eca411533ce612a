// The page as a user meets it, in Chromium: every control where the window description puts it,
// the menu bar, the shortcuts, the panels' buttons, a broken link, the demonstration, Tab, Exit,
// and the clock. Most tests run the page on its virtual clock (?clock=manual) and move it with
// window.kelvara.runFor(ms), so seconds of simulation take no time and no test sleeps.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';

import { open, runFor } from './page-helpers.mjs';

const click = (t, name) => t.page.click(`[data-name="${name}"]`);
// Every line of the History's list, as the core holds it (the document holds only those in sight).
const historyLines = (t) => t.page.evaluate(() => window.kelvara.historyLines());
const historyKey = async (t, key, modifier) => {
    await t.page.focus('[data-name="lstHistory"]');
    if (modifier) await t.page.keyboard.down(modifier);
    await t.page.keyboard.press(key);
    if (modifier) await t.page.keyboard.up(modifier);
};
const currentRow = (t) =>
    t.page.$eval('[data-name="lstHistory"]', (e) => {
        const id = e.getAttribute('aria-activedescendant');
        return id ? Number(document.getElementById(id).dataset.row) : -1;
    });

// What a control shows: its text (a frame's caption), whether it is visible and enabled, its
// background, and a lamp's fill. The lamps and the queue boxes' and counters' values are drawn
// on the values' canvas, which says what it draws (the test that it draws them as the document
// would is below).
function shown(t, names) {
    return t.page.evaluate((list) => {
        const rgb = (hex) => `rgb(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ')})`;
        const out = {};
        for (const name of list) {
            const e = document.querySelector(`[data-name="${name}"]`);
            if (!e) throw new Error(`no element for ${name}`);
            const caption = e.querySelector(':scope > .caption, :scope > .label');
            const drawn = window.kelvara.shown(name);
            out[name] = {
                text: drawn ? drawn.text : (caption ?? e).textContent,
                visible: e.checkVisibility({ visibilityProperty: true }),
                enabled: !e.disabled,
                back: drawn ? rgb(drawn.back) : getComputedStyle(e).backgroundColor,
                fill: drawn ? (drawn.lit ? rgb(drawn.lamp) : 'rgba(0, 0, 0, 0)') : getComputedStyle(e, '::after').backgroundColor,
            };
        }
        return out;
    }, names);
}
async function texts(t, names) {
    const s = await shown(t, names);
    return names.map((n) => s[n].text);
}

const RED = 'rgb(255, 0, 0)';
const YELLOW = 'rgb(255, 255, 0)';
const UNLIT = 'rgba(0, 0, 0, 0)';
const panels = [0, 1, 2, 3, 4, 5];
const panelBoxes = (p) => [`txtHiPanel(${2 * p})`, `txtLowPanel(${2 * p})`, `txtLowPanel(${2 * p + 1})`, `txtHiPanel(${2 * p + 1})`];

// The demonstration's texts, step by step, as the window shows them.
const DEMO_TEXTS = [
    "The blue boxes represent panels, they have red/yellow indicators to show status of panels 1-6 together with a fire/fault counter. The grey moving boxes represent tokens, they become coloured as they carry messages : red=fire, yellow=fault, green=reset, blue='ping'",
    "Each network card generates 'pings' at intervals which travel around the network to confirm the status of each node",
    'All messages travel both ways around the network, this gets messages to all points as quickly as possible. It also means that even if a single break is present all nodes receive all messages',
    'Because each link has its own token each link can carry its own message, this allows many messages to travel around the network at the same time',
    'If a network break is detected a message is sent informing all nodes by the nodes either side of the break. From this time all messages are reflected at the break so that confirmed delivery is maintained',
    'If the network is busy transmitting faults, fire messages still have priority and are not delayed',
    'The combination of all these factors creates a system which has reliability and capacity second to none!',
];

export default [
    {
        name: 'every control sits where the window description puts it, buttons as buttons with their tooltips',
        async run(t) {
            const d = await open(t);
            const found = await t.page.evaluate((controls) => {
                const client = document.getElementById('client').getBoundingClientRect();
                return controls.map((c) => {
                    const all = document.querySelectorAll(`#client [data-name="${c.name}"]`);
                    if (all.length !== 1) return { name: c.name, count: all.length };
                    const e = all[0];
                    const r = e.getBoundingClientRect();
                    return {
                        name: c.name,
                        count: 1,
                        rect: [r.left - client.left, r.top - client.top, r.width, r.height],
                        tag: e.tagName,
                        title: e.title ?? '',
                    };
                });
            }, d.controls);
            const client = await t.page.$eval('#client', (e) => [e.clientWidth, e.clientHeight]);
            assert.deepEqual(client, d.window.pixels.slice(2));
            // Nothing on the client area that the description does not have.
            assert.equal(await t.page.$$eval('#client [data-name]', (l) => l.length), d.controls.length);
            const misplaced = [];
            for (const [i, c] of d.controls.entries()) {
                const f = found[i];
                assert.equal(f.count, 1, `${c.name}: ${f.count} elements`);
                if (f.rect.some((v, k) => Math.abs(v - c.client[k]) > 1)) misplaced.push(`${c.name} at ${f.rect} not ${c.client}`);
                assert.equal(f.tag === 'BUTTON', c.kind === 'button', `${c.name} is a ${f.tag}`);
                if (c.kind === 'button') assert.equal(f.title, c.tooltip, `${c.name}'s tooltip`);
            }
            assert.deepEqual(misplaced, []);
        },
    },
    {
        name: 'the menu bar: the window entries, submenus, shortcuts, check marks and greying',
        async run(t) {
            const d = await open(t);
            const menu = await t.page.evaluate((entries) => {
                return entries.map((m) => {
                    const e = document.querySelector(`#menubar [data-name="${m.name}"]`);
                    const owner = e.parentElement.closest('[data-name]');
                    return {
                        name: m.name,
                        caption: e.querySelector(':scope > .label').textContent,
                        owner: owner ? owner.dataset.name : null,
                        keys: e.querySelector(':scope > .keys')?.textContent ?? '',
                        check: e.querySelector(':scope > .check')?.textContent ?? '',
                        disabled: e.getAttribute('aria-disabled'),
                        underlined: e.querySelector('.u')?.textContent ?? '',
                    };
                });
            }, d.menu);
            // The owner of each entry is the nearest entry above it one level up.
            const owners = [];
            const shortcut = Object.fromEntries(
                [...d.commands, ...d.history.commands, ...d.documents].map((c) => [c.name, c.shortcut]),
            );
            for (const [k, m] of d.menu.entries()) {
                owners[m.level] = m.name;
                const got = menu[k];
                assert.equal(got.caption, m.caption.replace('&', ''), m.name);
                assert.equal(got.owner, m.level === 1 ? null : owners[m.level - 1], `${m.name} in the wrong submenu`);
                if (m.level > 1) assert.equal(got.keys, shortcut[m.name] ?? m.shortcut ?? '', `${m.name}'s shortcut`);
            }
            const byName = Object.fromEntries(menu.map((m) => [m.name, m]));
            assert.equal(byName['mnuFill(2)'].keys, 'F3');
            assert.equal(byName.mnuFillAll.keys, 'Ctrl+F');
            assert.equal(byName.mnuExit.underlined, 'E');
            assert.equal(byName.mnuPing.caption, 'Network "Pings"');
            assert.deepEqual([byName.mnuSlow.check, byName.mnuNormal.check, byName.mnuPing.check], ['\u2713', '', '']);
            assert.equal(byName.mnuTimer.disabled, 'true');
            assert.equal(byName.mnuSlow.disabled, 'false');

            // Normal chosen with the mouse moves the check mark; the menu closes.
            await click(t, 'mnuSpeedTitle');
            assert.ok(await t.page.$eval('[data-name="mnuNormal"]', (e) => e.checkVisibility()), 'the Speed menu did not open');
            await click(t, 'mnuNormal');
            const after = await t.page.evaluate(() => ({
                slow: document.querySelector('[data-name="mnuSlow"] .check').textContent,
                normal: document.querySelector('[data-name="mnuNormal"] .check').textContent,
                open: document.querySelectorAll('#menubar .open').length,
            }));
            assert.deepEqual(after, { slow: '', normal: '\u2713', open: 0 });

            // Paused, the speed entries are greyed and choosing one does nothing.
            await click(t, 'cmdPause');
            await click(t, 'mnuSpeedTitle');
            assert.equal(await t.page.$eval('[data-name="mnuSlow"]', (e) => e.getAttribute('aria-disabled')), 'true');
            await click(t, 'mnuSlow');
            assert.equal(await t.page.$eval('[data-name="mnuNormal"] .check', (e) => e.textContent), '\u2713');
            assert.equal(await t.page.$eval('[data-name="mnuSpeedTitle"]', (e) => e.classList.contains('open')), true, 'a greyed entry closed the menu');
            await t.page.keyboard.press('Escape');
            assert.equal(await t.page.$$eval('#menubar .open', (l) => l.length), 0);

            // A press outside an open menu closes it and presses nothing beneath.
            await click(t, 'mnuMultiple');
            await click(t, 'cmdFire(0)');
            assert.equal(await t.page.$$eval('#menubar .open', (l) => l.length), 0);
            assert.deepEqual(await texts(t, ['txtFire(0)']), ['0']);

            // The pings toggle through a submenu reached by the keyboard: Down to the entry, Return.
            await click(t, 'mnuExtra');
            await t.page.keyboard.press('ArrowDown');
            await t.page.keyboard.press('Enter');
            assert.equal(await t.page.$eval('[data-name="mnuPing"] .check', (e) => e.textContent), '\u2713');
        },
    },
    {
        name: 'FIRE at Panel 1 lights the Panel 1 indicator in all six panels',
        async run(t) {
            await open(t);
            const lamps = panels.map((p) => `shpFire(${6 * p})`);
            const before = await shown(t, lamps);
            assert.ok(lamps.every((n) => before[n].fill === UNLIT));
            await click(t, 'cmdFire(0)');
            const now = await shown(t, ['shpFire(0)', 'shpFire(6)', 'txtFire(0)']);
            assert.equal(now['shpFire(0)'].fill, RED, 'Panel 1 shows its own fire at once');
            assert.equal(now['shpFire(6)'].fill, UNLIT, 'the fire reached Panel 2 without a tick');
            assert.equal(now['txtFire(0)'].text, '1');
            await runFor(t, 5000);
            const after = await shown(t, [...lamps, 'shpFire(1)', ...panels.map((p) => `txtFire(${p})`)]);
            for (const n of lamps) assert.equal(after[n].fill, RED, `${n} is not lit`);
            assert.equal(after['shpFire(1)'].fill, UNLIT, 'Panel 2 raised no fire');
            for (const p of panels) assert.equal(after[`txtFire(${p})`].text, '1');
        },
    },
    {
        name: 'F1 to F6, Ctrl+A and Ctrl+F act like their entries and are kept from the browser',
        async run(t) {
            await open(t);
            await t.page.evaluate(() => {
                window.defaults = [];
                window.addEventListener('keydown', (ev) => window.defaults.push(ev.defaultPrevented));
            });
            for (const p of panels) {
                await t.page.keyboard.press(`F${p + 1}`);
                assert.deepEqual(await texts(t, [...panelBoxes(p), `txtFire(${p})`, `txtFault(${p})`]), Array(6).fill('10'), `F${p + 1}`);
                const s = await shown(t, panelBoxes(p));
                assert.deepEqual(panelBoxes(p).map((n) => s[n].back), [RED, YELLOW, YELLOW, RED], `F${p + 1}: colours`);
                const other = (p + 1) % 6;
                assert.deepEqual(await texts(t, panelBoxes(other)), ['0', '0', '0', '0'], `F${p + 1} filled Panel ${other + 1}`);
                await click(t, 'cmdClear');
            }
            await t.page.keyboard.down('Control');
            await t.page.keyboard.press('KeyA');
            await t.page.keyboard.up('Control');
            const fires = panels.flatMap((p) => [`txtFire(${p})`, `txtFault(${p})`]);
            assert.deepEqual(await texts(t, fires), Array(12).fill('1'), 'Ctrl+A');
            await click(t, 'cmdClear');
            await t.page.keyboard.down('Control');
            await t.page.keyboard.press('KeyF');
            await t.page.keyboard.up('Control');
            assert.deepEqual(await texts(t, fires), Array(12).fill('9'), 'Ctrl+F');
            assert.deepEqual(await texts(t, panels.flatMap((p) => [`txtHiPanel(${2 * p})`])), Array(6).fill('9'));
            // Every one of the eight reached the page's default handling already prevented (the
            // Control presses themselves are no shortcut).
            const defaults = await t.page.evaluate(() => window.defaults);
            assert.deepEqual(defaults, [true, true, true, true, true, true, false, true, false, true]);
            // Nothing was selected by Ctrl+A.
            assert.equal(await t.page.evaluate(() => String(getSelection())), '');
        },
    },
    {
        name: 'Break Link between Panel 3 and Panel 6 shows Restore and "Fault" on every panel',
        async run(t) {
            await open(t);
            const labels = panels.map((p) => `lblFault(${p})`);
            const link = ['cmdBreakLink(2)', 'cmdRestoreLink(2)', 'shpLink(2)', 'txtLink(2)'];
            const before = await shown(t, [...labels, ...link]);
            assert.deepEqual(link.map((n) => before[n].visible), [true, false, true, true]);
            assert.ok(labels.every((n) => !before[n].visible));
            await click(t, 'cmdBreakLink(2)');
            await runFor(t, 10000);
            const after = await shown(t, [...labels, ...link, 'txtHiNet(5)', 'txtHiNet(11)', 'txtHiNet(4)']);
            assert.deepEqual(link.map((n) => after[n].visible), [false, true, false, false], 'Restore in place of the link');
            for (const n of labels) assert.deepEqual([after[n].visible, after[n].text, after[n].back], [true, 'Fault', YELLOW], n);
            // The two ports on the broken link show blank count boxes; the others their counts.
            assert.deepEqual(['txtHiNet(5)', 'txtHiNet(11)', 'txtHiNet(4)'].map((n) => after[n].text), ['', '', '0']);
            await click(t, 'cmdRestoreLink(2)');
            const restored = await shown(t, link);
            assert.deepEqual(link.map((n) => restored[n].visible), [true, false, true, true]);
        },
    },
    {
        name: "the demonstration: its seven texts, Previous, Replay, Next and End",
        async run(t) {
            await open(t);
            const buttons = ['cmdDemoBack', 'cmdDemoRepeat', 'cmdDemoNext', 'cmdEndDemo'];
            const look = async () => {
                const s = await shown(t, ['fmDemo', 'txtDemo', ...buttons]);
                return { shown: s.fmDemo.visible, text: s.txtDemo.text, enabled: buttons.map((b) => s[b].enabled) };
            };
            assert.equal((await look()).shown, false);
            await click(t, 'mnuDemo');
            let now = await look();
            assert.equal(now.shown, true);
            assert.equal(now.text, DEMO_TEXTS[0], 'step 0 shows its text at once');
            await runFor(t, 1100);
            assert.deepEqual((await look()).enabled, [false, true, true, true], 'after step 0');
            // Next through every step, each pause served; Previous comes back at step 2, Next goes at 6.
            const pause = [1000, 1000, 1000, 2000, 1000, 4600, 1600];
            const wantBack = [false, false, true, true, true, true, true];
            for (let step = 1; step <= 6; ++step) {
                await click(t, 'cmdDemoNext');
                assert.equal((await look()).text, DEMO_TEXTS[step], `step ${step}`);
                await runFor(t, pause[step] + 100);
                now = await look();
                assert.deepEqual(now.enabled, [wantBack[step], true, step < 6, true], `after step ${step}`);
            }
            // Replay keeps the step; Previous from 6 runs step 5, whose end enables Next again.
            await click(t, 'cmdDemoRepeat');
            assert.equal((await look()).text, DEMO_TEXTS[6]);
            await click(t, 'cmdDemoBack');
            assert.equal((await look()).text, DEMO_TEXTS[5]);
            await runFor(t, 4700);
            assert.deepEqual((await look()).enabled, [true, true, true, true]);
            // End hides the panel and sets the speed back to Slow.
            await click(t, 'cmdEndDemo');
            assert.equal((await look()).shown, false);
            assert.equal(await t.page.$eval('[data-name="mnuSlow"] .check', (e) => e.textContent), '\u2713');
        },
    },
    {
        name: 'quick clicks and keys during a demonstration pause end as if walked one by one',
        async run(t) {
            await open(t);
            await click(t, 'mnuDemo');
            // Ten quick clicks on Next inside step 0's pause, and the fill keys hammered meanwhile.
            for (let k = 0; k < 10; ++k) {
                await click(t, 'cmdDemoNext');
                await t.page.keyboard.press('F3');
            }
            const s = await shown(t, ['txtDemo', 'txtFire(2)']);
            assert.equal(s.txtDemo.text, DEMO_TEXTS[6], 'Next past the last step is ignored');
            // The F3 after the sixth Next filled Panel 3's queues (the later ones found them full),
            // and the ignored Next clicks cleared nothing.
            assert.equal(s['txtFire(2)'].text, '10');
            await runFor(t, 2000);
            const after = await shown(t, ['txtDemo', 'cmdDemoBack', 'cmdDemoNext']);
            assert.deepEqual([after.cmdDemoBack.enabled, after.cmdDemoNext.enabled], [true, false]);
            assert.equal(after.txtDemo.text, DEMO_TEXTS[6]);
        },
    },
    {
        name: 'Tab walks the buttons in the window order from Panel 1\'s FIRE, and leaves the window at either end',
        async run(t) {
            const d = await open(t);
            // At start-up: Restore, Step, Restart and the side panels' buttons cannot take the focus.
            const expected = d.controls
                .filter((c) => c.tab >= 0)
                .sort((a, b) => a.tab - b.tab)
                .map((c) => c.name)
                .filter((n) => !/^cmdRestoreLink|^cmdStep$|^cmdRestart$|^cmdDemo|^cmdEndDemo$|^cmdTime|^cmdChoice/.test(n));
            assert.equal(expected.length, 6 * 3 + 6 + 2);
            // A control's name while the focus is in the window, else "outside".
            const focused = () =>
                t.page.evaluate(() =>
                    document.getElementById('window').contains(document.activeElement) ? document.activeElement.dataset.name : 'outside');
            const shiftTab = async () => {
                await t.page.keyboard.down('Shift');
                await t.page.keyboard.press('Tab');
                await t.page.keyboard.up('Shift');
            };
            // The focus starts where the window's does.
            assert.equal(await focused(), 'cmdFire(0)');
            const seen = [];
            for (let k = 1; k <= expected.length; ++k) {
                await t.page.keyboard.press('Tab');
                seen.push(await focused());
            }
            // After the last button the focus leaves the window (for the lessons below it).
            assert.deepEqual(seen, [...expected.slice(1), 'outside']);
            // Shift+Tab on the first button is left to the browser, which takes the focus out of
            // the window too.
            await t.page.evaluate(() => {
                document.querySelector('[data-name="cmdFire(0)"]').focus();
                window.tabKept = [];
                window.addEventListener('keydown', (ev) => ev.key === 'Tab' && window.tabKept.push(ev.defaultPrevented));
            });
            await shiftTab();
            assert.deepEqual(await t.page.evaluate(() => window.tabKept), [false], 'Shift+Tab on the first button leaves the window');
            assert.equal(await focused(), 'outside');
            // Shift+Tab from the first thing after the window comes back to its last button.
            await t.page.evaluate(() => document.querySelector('#lessons a, #lessons button').focus());
            await shiftTab();
            assert.equal(await focused(), expected.at(-1));
            // Space presses the focused button, as on the window.
            await t.page.keyboard.press('Space');
            assert.equal((await shown(t, ['cmdStep'])).cmdStep.enabled, false, 'Clear pressed, nothing paused');
            await t.page.keyboard.down('Shift');
            for (let k = 0; k < 2; ++k) await t.page.keyboard.press('Tab');
            await t.page.keyboard.up('Shift');
            assert.equal(await t.page.evaluate(() => document.activeElement.dataset.name), 'cmdBreakLink(5)');
        },
    },
    {
        name: 'Exit (Alt+E or the menu) ends the program; Start again starts it afresh',
        async run(t) {
            await open(t);
            await click(t, 'cmdFire(0)');
            await t.page.keyboard.down('Alt');
            await t.page.keyboard.press('KeyE');
            await t.page.keyboard.up('Alt');
            assert.equal(await t.page.evaluate(() => document.body.dataset.state), 'ended');
            const ended = await t.page.evaluate(() => ({
                window: document.getElementById('window').checkVisibility(),
                text: document.getElementById('ended').innerText,
            }));
            assert.equal(ended.window, false);
            assert.match(ended.text, /The simulation has ended/);
            assert.equal(await t.page.evaluate(() => window.kelvara.runFor(1000)), 0, 'the clock stopped');
            await t.page.keyboard.press('F1');
            await t.page.click('#again');
            assert.equal(await t.page.evaluate(() => document.body.dataset.state), 'ready');
            assert.deepEqual(await texts(t, ['fmPanel(0)', 'txtFire(0)', ...panelBoxes(0)]), ['Panel 1', '0', '0', '0', '0', '0']);
            assert.equal((await shown(t, ['shpFire(0)']))['shpFire(0)'].fill, UNLIT);
            await click(t, 'mnuExit');
            assert.equal(await t.page.evaluate(() => document.body.dataset.state), 'ended');
        },
    },
    {
        // A token rounds its position, not its edges: 26 or 27 pixels wide by where it stands would
        // make it wobble as it moves.
        name: 'a token keeps one size wherever it stands',
        async run(t) {
            await open(t);
            const sizes = new Set();
            let moved = 0;
            let last = null;
            for (let tick = 0; tick < 60; ++tick) {
                await runFor(t, 25);
                const rects = await t.page.evaluate(() =>
                    [0, 1, 2, 3, 4, 5].map((l) => {
                        const r = document.querySelector(`[data-name="txtLink(${l})"]`).getBoundingClientRect();
                        return [r.left, r.top, r.width, r.height];
                    }),
                );
                for (const [, , w, h] of rects) sizes.add(`${w}x${h}`);
                if (last !== null && JSON.stringify(rects) !== last) ++moved;
                last = JSON.stringify(rects);
            }
            assert.ok(moved > 50, `the tokens moved on only ${moved} of 60 ticks`);
            assert.deepEqual([...sizes], ['27x27']);
        },
    },
    {
        name: "the page's own clock moves the tokens, and Pause stops them",
        async run(t) {
            await open(t, '');
            const token = () => t.page.$eval('[data-name="txtLink(0)"]', (e) => e.getBoundingClientRect().left);
            const start = await token();
            await t.page.waitForFunction(
                (x) => document.querySelector('[data-name="txtLink(0)"]').getBoundingClientRect().left !== x,
                { timeout: 5000 },
                start,
            );
            await click(t, 'cmdPause');
            const paused = await token();
            const simulated = await t.page.evaluate(() => window.kelvara.now());
            await new Promise((r) => setTimeout(r, 300));
            assert.equal(await token(), paused, 'a token moved while paused');
            assert.equal(await t.page.evaluate(() => window.kelvara.now()), simulated);
            await click(t, 'cmdStep');
            assert.notEqual(await token(), paused, 'Step moved nothing');
        },
    },
    {
        name: 'History: open it, go back to the moment of a press and forward to now; beside the window, below on a narrow screen',
        async run(t) {
            await open(t);
            assert.equal(await t.page.$eval('[data-name="frmHistory"]', (e) => e.hidden), true);
            await t.page.keyboard.down('Control');
            await t.page.keyboard.press('KeyH');
            await t.page.keyboard.up('Control');
            assert.equal(await t.page.$eval('[data-name="frmHistory"]', (e) => e.hidden), false, 'Ctrl+H opens History');
            await runFor(t, 200);
            await click(t, 'cmdFire(0)');
            await runFor(t, 20000);
            const others = [1, 2, 3, 4, 5].map((p) => `shpFire(${6 * p})`);
            const fills = async () => Object.values(await shown(t, others)).map((s) => s.fill);
            assert.deepEqual(await fills(), others.map(() => RED));

            // The list tells the press and the five panels acting on it.
            const lines = await historyLines(t);
            const press = lines.findIndex((l) => l.endsWith('You press FIRE at Panel 1'));
            assert.ok(press >= 0, 'no press in the list');
            assert.equal(lines.filter((l) => / shows fire from Panel 1, #1: first copy/.test(l)).length, 5);

            // Choosing the press shows that moment, the clock paused: only Panel 1 shows the fire.
            await t.page.$eval('[data-name="lstHistory"]', (e) => {
                e.scrollTop = 0;
                e.dispatchEvent(new Event('scroll'));
            });
            await t.page.click(`[data-name="lstHistory"] li[data-row="${press}"]`);
            assert.deepEqual(await fills(), others.map(() => UNLIT));
            assert.equal((await shown(t, ['shpFire(0)']))['shpFire(0)'].fill, RED);
            // The press came after the tick of its millisecond, so it counts from the next.
            assert.equal(await t.page.$eval('[data-name="txtHistoryTime"]', (e) => e.textContent), '0:00.201 \u00b7 tick 8');
            await runFor(t, 2000);
            assert.deepEqual(await fills(), others.map(() => UNLIT), 'the past does not move');
            await click(t, 'cmdHistoryNow');
            assert.deepEqual(await fills(), others.map(() => RED));

            const boxes = () =>
                t.page.evaluate(() =>
                    ['window', 'frmHistory'].map((id) => {
                        const e = document.getElementById(id) ?? document.querySelector(`[data-name="${id}"]`);
                        const r = e.getBoundingClientRect();
                        return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
                    }),
                );
            const viewport = t.page.viewport();
            // The page lays itself out again on the resize event, a frame later.
            const resize = async (width, height) => {
                await t.page.setViewport({ width, height });
                await t.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
            };
            await resize(1800, 900);
            const [wide, wideHistory] = await boxes();
            assert.ok(wideHistory.left >= wide.right, 'beside the window on a wide screen');
            await resize(900, 900);
            const [narrow, narrowHistory] = await boxes();
            assert.ok(narrowHistory.top >= narrow.bottom, 'below the window on a narrow screen');
            // A projector's sizes: the History never covers the network, and both are wholly in view.
            for (const [width, height] of [[1024, 768], [1920, 1080]]) {
                await resize(width, height);
                const [win, hist] = await boxes();
                const apart = hist.left >= win.right || hist.top >= win.bottom;
                assert.ok(apart, `the History beside or below the window at ${width}x${height}`);
                for (const b of [win, hist]) assert.ok(b.left >= 0 && b.right <= width && b.top >= 0 && b.bottom <= height, `in view at ${width}x${height}`);
            }
            if (viewport) await t.page.setViewport(viewport);
        },
    },
    {
        name: 'History: Back and the arrow keys step through the rows, the current row follows; a command in the past is undone by Return; the banner says the past is shown',
        async run(t) {
            await open(t);
            await t.page.keyboard.down('Control');
            await t.page.keyboard.press('KeyH');
            await t.page.keyboard.up('Control');
            await runFor(t, 200);
            await click(t, 'cmdFire(0)');
            await runFor(t, 20000);
            const lines = await historyLines(t);
            const rows = lines.length;
            assert.ok(rows > 10);
            const banner = async () => (await shown(t, ['lblHistoryPast']))['lblHistoryPast'];
            assert.equal((await banner()).visible, false);
            assert.equal(await t.page.$eval('[data-name="cmdHistoryReturn"]', (e) => e.disabled), true);

            await click(t, 'cmdHistoryBack');
            assert.equal(await currentRow(t), rows - 2);
            await click(t, 'cmdHistoryBack');
            assert.equal(await currentRow(t), rows - 3);
            assert.deepEqual(await t.page.$$eval('[data-name="lstHistory"] li.chosen', (l) => l.map((li) => Number(li.dataset.row))), [rows - 3]);
            await historyKey(t, 'ArrowUp');
            assert.equal(await currentRow(t), rows - 4);
            await historyKey(t, 'Home');
            assert.equal(await currentRow(t), 0);
            const b = await banner();
            assert.equal(b.visible, true);
            assert.match(b.text, /^Showing 0:00\.\d{3} \u2014 the run is paused\./);
            const run = await shown(t, ['cmdPause', 'cmdStep']);
            assert.equal(run.cmdPause.enabled, false, 'the past shows its clock standing');
            assert.equal(run.cmdStep.enabled, true);

            // Ctrl+A and Ctrl+C: every row, one a line.
            await historyKey(t, 'KeyA', 'Control');
            await historyKey(t, 'KeyC', 'Control');
            const copied = await t.page.evaluate(() => window.kelvara.historyCopied());
            assert.equal(copied, lines.map((l) => `${l}\n`).join(''));

            // Pause in the past cuts nothing; a click does, and Return brings the run back.
            await t.page.evaluate(() => window.kelvara.perform('cmdPause'));
            assert.equal((await historyLines(t)).length, rows, 'Pause in the past cut the run');
            await click(t, 'cmdFault(2)');
            const cut = await historyLines(t);
            assert.ok(cut.length < rows);
            assert.ok(cut.some((l) => / You go on from 0:00\.\d{3}; the run you left is kept$/.test(l)));
            assert.equal(await t.page.$eval('[data-name="cmdHistoryReturn"]', (e) => e.disabled), false);
            await click(t, 'cmdHistoryReturn');
            assert.deepEqual(await historyLines(t), lines);
            assert.equal(await currentRow(t), 0);
            // The time line's end is now, whatever its step.
            await t.page.focus('[data-name="sldHistory"]');
            await t.page.keyboard.press('End');
            assert.equal((await banner()).visible, false);
        },
    },
    {
        name: 'History: the list holds every event the core keeps, and the document only the rows in sight',
        async run(t) {
            await open(t);
            await t.page.keyboard.down('Control');
            await t.page.keyboard.press('KeyH');
            await t.page.keyboard.up('Control');
            await t.page.evaluate(() => window.kelvara.perform('mnuNormal'));
            let rows = 0;
            for (let i = 0; i < 200 && rows < 65536; ++i) {
                rows = await t.page.evaluate(() => {
                    window.kelvara.perform('mnuFillAll');
                    window.kelvara.runFor(2000);
                    return window.kelvara.historyCount();
                });
            }
            assert.equal(rows, 65536, 'the list holds what the core keeps');
            const inDocument = await t.page.$$eval('[data-name="lstHistory"] li', (l) => l.length);
            assert.ok(inDocument > 10 && inDocument < 80, `${inDocument} rows in the document`);
            const last = await t.page.$$eval('[data-name="lstHistory"] li', (l) =>
                l.reduce((a, b) => (Number(b.dataset.row) > Number(a.dataset.row) ? b : a)).textContent,
            );
            assert.equal(last, (await t.page.evaluate(() => window.kelvara.historyLines().at(-1))));
        },
    },
    {
        name: 'the values canvas draws the lamps and boxes as the document does, and hands them back under forced colours',
        async run(t) {
            // The client area as RGB bytes (ImageMagick, as the look test reads its screenshots).
            const picture = async (page) => {
                const png = await (await page.$('#client')).screenshot();
                return execFileSync('convert', ['png:-', '-depth', '8', 'rgb:-'], { input: png, maxBuffer: 64 << 20 });
            };
            // The same run on either page: a loaded ring, a fire, a fault and a broken link.
            const play = (page) =>
                page.evaluate(() => {
                    window.kelvara.perform('mnuFillAll');
                    window.kelvara.runFor(1500);
                    window.kelvara.perform('cmdFire(0)');
                    window.kelvara.perform('cmdFault(4)');
                    window.kelvara.perform('cmdBreakLink(2)');
                    window.kelvara.runFor(700);
                });
            // Pixels clearly apart (more than 24 in a channel): none where the two draw alike,
            // bar the odd one at a lamp's rounded edge.
            const apart = (a, b) => {
                assert.equal(a.length, b.length);
                let n = 0;
                for (let i = 0; i < a.length; ++i) if (Math.abs(a[i] - b[i]) > 24) ++n;
                return n;
            };
            // Who draws the values: a canvas over each of the six panels, or the document.
            const canvasUsed = (page) =>
                page.evaluate(() => ({
                    canvases: [...document.querySelectorAll('canvas.values')].map((c) => c.checkVisibility()),
                    rim: getComputedStyle(document.querySelector('[data-name="shpFire(0)"]'), '::after').content,
                    text: document.querySelector('[data-name="txtFire(0)"]').textContent,
                }));

            await open(t);
            await play(t.page);
            assert.deepEqual(await canvasUsed(t.page), { canvases: Array(6).fill(true), rim: 'none', text: '' });
            const byCanvas = await picture(t.page);

            const other = await t.browser.newPage();
            try {
                await open({ ...t, page: other }, '?clock=manual&render=document');
                await play(other);
                assert.deepEqual((await canvasUsed(other)).canvases, Array(6).fill(false));
                const byDocument = await picture(other);
                assert.ok(apart(byCanvas, byDocument) <= 8, `${apart(byCanvas, byDocument)} values of pixels apart`);

                // Forced colours: the document takes over and shows every value as it is now.
                const cdp = await t.page.createCDPSession();
                await cdp.send('Emulation.setEmulatedMedia', { features: [{ name: 'forced-colors', value: 'active' }] });
                // The page hears of it with the next frame.
                await t.page.waitForFunction(() => [...document.querySelectorAll('canvas.values')].every((c) => c.hidden));
                const handed = await t.page.evaluate(() =>
                    window.kelvara.description.controls
                        .filter((c) => window.kelvara.shown(c.name))
                        .map((c) => {
                            const e = document.querySelector(`[data-name="${c.name}"]`);
                            const v = window.kelvara.shown(c.name);
                            const lamp = c.kind === 'indicator';
                            return [c.name, lamp ? e.classList.contains('lit') : e.textContent, lamp ? v.lit : v.text];
                        })
                        .filter(([, document, drawn]) => document !== drawn),
                );
                assert.deepEqual(handed, []);
                // And back, drawn as before.
                await cdp.send('Emulation.setEmulatedMedia', { features: [{ name: 'forced-colors', value: 'none' }] });
                await t.page.waitForFunction(() => [...document.querySelectorAll('canvas.values')].every((c) => !c.hidden));
                assert.deepEqual(await canvasUsed(t.page), { canvases: Array(6).fill(true), rim: 'none', text: '' });
                assert.ok(apart(await picture(t.page), byDocument) <= 8);
            } finally {
                await other.close();
            }
        },
    },
];
