// The page for a screen reader, a keyboard alone, forced colours and a narrow screen: its
// accessibility tree, the menu bar by keyboard, the legend, forced colours, fitting the width.

import assert from 'node:assert/strict';
import path from 'node:path';

import { open, runFor } from './page-helpers.mjs';

const focused = (t) => t.page.evaluate(() => document.activeElement?.dataset?.name ?? document.activeElement?.id ?? document.activeElement?.tagName);
const press = async (t, ...keys) => {
    for (const k of keys) await t.page.keyboard.press(k);
};

// The accessibility tree's controls (what a screen reader moves between), as [role, name].
const CONTROL_ROLES = new Set(['button', 'img', 'image', 'group', 'status', 'menubar', 'menu', 'menuitem', 'menuitemradio', 'menuitemcheckbox']);
async function controls(t) {
    const cdp = await t.page.createCDPSession();
    const { nodes } = await cdp.send('Accessibility.getFullAXTree');
    await cdp.detach();
    return nodes
        .filter((n) => !n.ignored && CONTROL_ROLES.has(n.role?.value))
        .map((n) => ({ role: n.role.value, name: n.name?.value ?? '', checked: n.properties?.find((p) => p.name === 'checked')?.value?.value }));
}

// Every shown element of the window and of the History panel that stands for a control, with the
// accessibility tree's node for it (by the DOM node behind each), as {where, name, role, label, ignored}.
async function controlNodes(t) {
    const cdp = await t.page.createCDPSession();
    const { nodes } = await cdp.send('Accessibility.getFullAXTree');
    const byDom = new Map(nodes.filter((n) => n.backendDOMNodeId !== undefined).map((n) => [n.backendDOMNodeId, n]));
    const { result } = await cdp.send('Runtime.evaluate', {
        expression: `[...document.querySelectorAll('#window [data-name], .history[data-name], .history [data-name]')]
            .filter((e) => e.checkVisibility({ visibilityProperty: true }))`,
    });
    const { result: items } = await cdp.send('Runtime.getProperties', { objectId: result.objectId, ownProperties: true });
    const out = [];
    for (const item of items.filter((p) => /^\d+$/.test(p.name))) {
        const { objectId } = item.value;
        const { result: about } = await cdp.send('Runtime.callFunctionOn', {
            objectId,
            functionDeclaration: 'function () { return [this.dataset.name, this.closest(".history") ? "history" : "window"]; }',
            returnByValue: true,
        });
        const [name, where] = about.value;
        const { node } = await cdp.send('DOM.describeNode', { objectId });
        const ax = byDom.get(node.backendNodeId);
        out.push({ where, name, role: ax?.role?.value ?? 'none', label: ax?.name?.value ?? '', ignored: ax === undefined || ax.ignored });
    }
    await cdp.detach();
    return out;
}

export default [
    {
        name: 'every shown control of the window and of the History panel is in the accessibility tree, named once in its window',
        async run(t) {
            const d = await open(t);
            await t.page.evaluate(() => window.kelvara.perform('mnuHistory'));
            await runFor(t, 100);
            const all = await controlNodes(t);
            // At start every control of the description is shown but the hidden ones (Restore Link,
            // the event timer and the demonstration), and the History panel's.
            assert.ok(all.filter((c) => c.where === 'window').length >= 150, `${all.length} shown`);
            assert.ok(all.filter((c) => c.where === 'history').length >= d.history.controls.length, 'the History panel');
            const seen = new Map();
            const problems = [];
            for (const c of all) {
                if (c.ignored || ['none', 'generic', 'presentation'].includes(c.role)) {
                    problems.push(`${c.name} is not in the tree as a control (${c.ignored ? 'ignored' : c.role})`);
                } else if (c.label.trim() === '') {
                    problems.push(`${c.name} (${c.role}) has no name`);
                } else if (c.label.includes('\n')) {
                    problems.push(`${c.name} has a line break in its name`);
                } else if (seen.has(`${c.where} ${c.label}`)) {
                    problems.push(`${seen.get(`${c.where} ${c.label}`)} and ${c.name} are both "${c.label}"`);
                } else {
                    seen.set(`${c.where} ${c.label}`, c.name);
                }
            }
            assert.deepEqual(problems, []);
        },
    },
    {
        name: 'the accessibility tree names every control once, with its panel, link and state',
        async run(t) {
            await open(t);
            const before = await controls(t);
            assert.ok(before.length >= 190, `${before.length} controls`);
            const names = new Map();
            for (const c of before) {
                assert.ok(c.name.trim() !== '', `an unnamed ${c.role}`);
                assert.ok(!names.has(c.name), `two controls named "${c.name}" (${c.role}, ${names.get(c.name)})`);
                names.set(c.name, c.role);
            }
            for (const [name, role] of [
                ['FIRE, Panel 1', 'button'],
                ['Break link between Panel 3 and Panel 6', 'button'],
                ['Panel 1', 'group'],
                ['Panel 2: fire from Panel 1, unlit', 'image'],
                ['Panel 2 fire counter: 0', 'image'],
                ['Token on link 1-2: empty', 'image'],
                ['Speed', 'menuitem'],
            ]) {
                assert.ok(names.has(name), `no "${name}"`);
                if (role !== 'image') assert.equal(names.get(name), role, name);
            }
            // Entries in closed menus are out of the tree; their roles and states are on them.
            const roles = await t.page.evaluate(() =>
                ['mnuSlow', 'mnuNormal', 'mnuPing', 'mnuMultiple'].map((n) => {
                    const e = document.querySelector(`#menubar [data-name="${n}"]`);
                    return [e.getAttribute('role'), e.getAttribute('aria-checked') ?? e.getAttribute('aria-haspopup')];
                }),
            );
            assert.deepEqual(roles, [
                ['menuitemradio', 'true'],
                ['menuitemradio', 'false'],
                ['menuitemcheckbox', 'false'],
                ['menuitem', 'menu'],
            ]);
            await t.page.click('[data-name="cmdFire(0)"]');
            await runFor(t, 20000);
            const after = new Set((await controls(t)).map((c) => c.name));
            for (const name of ['Panel 2: fire from Panel 1, lit', 'Panel 2 fire counter: 1', 'Panel 6 fire counter: 1']) {
                assert.ok(after.has(name), `no "${name}" after FIRE`);
            }
            await t.page.evaluate(() => window.kelvara.perform('mnuDemo'));
            await runFor(t, 100);
            // The demonstration's text is a polite live region: a screen reader says each step.
            const live = await t.page.$eval('[data-name="txtDemo"]', (e) => [e.getAttribute('aria-live'), e.textContent, e.getAttribute('aria-label')]);
            assert.equal(live[0], 'polite');
            assert.ok(live[1].length > 40 && live[2].endsWith(live[1]), live[2]);
        },
    },
    {
        name: 'the menu bar by keyboard: F10 and Alt, arrows, Return, Escape back to where the focus was',
        async run(t) {
            await open(t);
            assert.equal(await focused(t), 'cmdFire(0)', 'the focus starts on Panel 1\'s FIRE');
            await press(t, 'F10');
            assert.equal(await focused(t), 'mnuSpeedTitle');
            await press(t, 'ArrowRight');
            assert.equal(await focused(t), 'mnuMultiple');
            await press(t, 'Enter');
            assert.equal(await focused(t), 'mnuFaults');
            assert.equal(await t.page.$eval('[data-name="mnuMultiple"]', (e) => e.getAttribute('aria-expanded')), 'true');
            await press(t, 'ArrowRight');
            assert.equal(await focused(t), 'mnuAllFault');
            await press(t, 'Escape');
            assert.equal(await focused(t), 'cmdFire(0)', 'Escape gives the focus back');
            assert.equal(await t.page.$$eval('#menubar .open', (l) => l.length), 0);

            // Alt alone, then Down opens Speed; Normal is chosen with Return and the check moves.
            await press(t, 'Alt', 'ArrowDown', 'ArrowDown', 'Enter');
            assert.equal(await t.page.$eval('[data-name="mnuNormal"]', (e) => e.getAttribute('aria-checked')), 'true');
            assert.equal(await t.page.$eval('[data-name="mnuSlow"]', (e) => e.getAttribute('aria-checked')), 'false');
            assert.equal(await focused(t), 'cmdFire(0)');

            // Every title is reachable: Demonstration (a title without a menu) runs with Return.
            await press(t, 'F10', 'ArrowLeft', 'ArrowLeft');
            assert.equal(await focused(t), 'mnuDemo');
            await press(t, 'Enter');
            await runFor(t, 100);
            assert.ok(await t.page.$eval('[data-name="fmDemo"]', (e) => e.checkVisibility({ visibilityProperty: true })));
            // Extras → Legend takes the focus to the legend beside the window.
            await press(t, 'F10', 'ArrowRight', 'ArrowRight', 'ArrowDown');
            for (let k = 0; k < 16 && (await focused(t)) !== 'mnuLegend'; ++k) await press(t, 'ArrowDown');
            await press(t, 'Enter');
            assert.equal(await focused(t), 'legend');
        },
    },
    {
        name: 'the focus ring is two pixels of black once a key is pressed',
        async run(t) {
            await open(t);
            const ring = () => t.page.$eval('[data-name="cmdFault(0)"]', (e) => {
                const s = getComputedStyle(e);
                return [s.outlineStyle, s.outlineWidth, s.outlineColor];
            });
            await press(t, 'Tab');
            assert.equal(await focused(t), 'cmdFault(0)');
            assert.deepEqual(await ring(), ['solid', '2px', 'rgb(0, 0, 0)']);
        },
    },
    {
        name: 'the legend beside the window names every colour\'s kinds and the eight queue boxes',
        async run(t) {
            const d = await open(t);
            const text = await t.page.$eval('#legend', (e) => e.innerText);
            for (const line of d.legend.lines) assert.ok(text.includes(line.words), line.words);
            for (const kind of ['fire', 'fault', 'reset', 'network break', 'ping', 'demonstration', 'passed on', 'own messages']) {
                assert.ok(text.includes(kind), kind);
            }
            const [win, legend] = await Promise.all(['#window', '#legend'].map((s) => t.page.$eval(s, (e) => e.getBoundingClientRect().toJSON())));
            assert.ok(legend.left >= win.right || legend.top >= win.bottom, 'beside or below the window, not over it');
        },
    },
    {
        name: 'forced colours keep lit lamps, token kinds and waiting queues apart',
        async run(t) {
            await open(t);
            const cdp = await t.page.createCDPSession();
            await cdp.send('Emulation.setEmulatedMedia', { features: [{ name: 'forced-colors', value: 'active' }] });
            assert.ok(await t.page.evaluate(() => matchMedia('(forced-colors: active)').matches));
            await t.page.click('[data-name="cmdFire(0)"]');
            await t.page.click('[data-name="cmdFault(1)"]');
            await t.page.evaluate(() => window.kelvara.perform('mnuPing'));
            const look = (name) => t.page.$eval(`[data-name="${name}"]`, (e) => {
                const s = getComputedStyle(e);
                const a = getComputedStyle(e, '::after');
                return { back: s.backgroundColor, border: `${s.borderTopStyle} ${s.borderTopWidth}`, fill: a.backgroundColor };
            });
            const lit = await look('shpFire(0)');
            const unlit = await look('shpFire(1)');
            assert.notEqual(lit.fill, unlit.fill, 'a lit lamp differs from an unlit one');
            const fire = await look('txtHiPanel(0)');
            const fault = await look('txtLowPanel(2)');
            const idle = await look('txtHiNet(0)');
            assert.equal(new Set([fire.back, fault.back, idle.back]).size, 3, JSON.stringify([fire, fault, idle]));
            assert.equal(new Set([fire.border, fault.border]).size, 2, 'each kind has its own edge too');
            // Tokens of every kind the run produces, each kind with its own look.
            const kinds = new Map();
            for (let k = 0; k < 400 && kinds.size < 3; ++k) {
                await runFor(t, 25);
                for (let l = 0; l < 6; ++l) {
                    const s = await look(`txtLink(${l})`);
                    const back = await t.page.$eval(`[data-name="txtLink(${l})"]`, (e) => e.dataset.back);
                    if (back && back !== '#c0c0c0') kinds.set(back, `${s.back} ${s.border}`);
                }
            }
            assert.ok(kinds.size >= 3, JSON.stringify([...kinds]));
            assert.equal(new Set(kinds.values()).size, kinds.size, JSON.stringify([...kinds]));
            await cdp.detach();
        },
        timeoutMs: 60000,
    },
    {
        name: 'a ping token and a blue queue box have white text; the Replay picture is 16x16',
        async run(t) {
            await open(t);
            await t.page.evaluate(() => window.kelvara.perform('mnuPing'));
            let colour = null;
            for (let k = 0; k < 2000 && colour === null; ++k) {
                await runFor(t, 25);
                colour = await t.page.evaluate(() => {
                    const e = [...document.querySelectorAll('.token')].find((x) => x.dataset.back === '#0000ff');
                    return e ? getComputedStyle(e).color : null;
                });
            }
            assert.equal(colour, 'rgb(255, 255, 255)');
            // A queue box that last took a ping: its count is white on the blue too.
            const boxes = (await t.page.evaluate(() => window.kelvara.description.controls.map((c) => c.name))).filter((n) =>
                /^txt(Hi|Low)(Panel|Net)\(/.test(n),
            );
            let fore = null;
            for (let k = 0; k < 2000 && fore === null; ++k) {
                fore = await t.page.evaluate((names) => {
                    for (const n of names) {
                        const v = window.kelvara.shown(n);
                        if (v && v.back === '#0000ff') return v.fore;
                    }
                    return null;
                }, boxes);
                if (fore === null) await runFor(t, 25);
            }
            assert.equal(fore, '#ffffff', 'a blue queue box counts in white');
            await t.page.evaluate(() => window.kelvara.perform('mnuDemo'));
            await runFor(t, 100);
            const box = await (await t.page.$('[data-name="cmdDemoRepeat"] img')).boundingBox();
            assert.deepEqual([box.width, box.height], [16, 16]);
        },
        timeoutMs: 60000,
    },
    {
        name: 'a narrow view scales the window to its width, with no sideways scrolling, and clicks land',
        async run(t) {
            await t.page.setViewport({ width: 480, height: 700, deviceScaleFactor: 1 });
            await open(t);
            const fit = await t.page.evaluate(() => ({
                scroll: document.documentElement.scrollWidth,
                width: document.documentElement.clientWidth,
                zoom: Number(document.body.dataset.zoom),
                window: document.getElementById('window').getBoundingClientRect().width,
            }));
            assert.ok(fit.scroll <= fit.width, JSON.stringify(fit));
            assert.ok(fit.zoom < 0.7 && fit.window <= fit.width, JSON.stringify(fit));
            const b = await (await t.page.$('[data-name="cmdFire(2)"]')).boundingBox();
            await t.page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
            assert.equal(await t.page.evaluate(() => window.kelvara.shown('txtFire(2)').text), '1');
        },
    },
    {
        name: 'menu titles stand where the window\'s do; tokens stay on whole device pixels at a ratio of 1.5',
        async run(t) {
            await t.page.setViewport({ width: 1000, height: 800, deviceScaleFactor: 1.5 });
            await open(t);
            // The window's bar under Xvfb with its fonts: its titles' left edges.
            const lefts = await t.page.evaluate(() => {
                const bar = document.getElementById('menubar').getBoundingClientRect().left;
                return [...document.querySelectorAll('#menubar > .title')].map((e) => e.getBoundingClientRect().left - bar);
            });
            assert.deepEqual(lefts, [6, 52, 141, 187, 273]);
            const off = [];
            for (let k = 0; k < 40; ++k) {
                await runFor(t, 25);
                const edges = await t.page.$$eval('.token', (l) => l.map((e) => [e.getBoundingClientRect().left, e.getBoundingClientRect().top]));
                for (const [x, y] of edges) {
                    for (const v of [x, y]) if (Math.abs(v * 1.5 - Math.round(v * 1.5)) > 0.01) off.push(v);
                }
            }
            assert.deepEqual(off, [], 'token edges between device pixels');
        },
    },
    {
        name: 'opened from a file it says it must be served, and how',
        async run(t) {
            const page = await t.browser.newPage();
            try {
                await page.goto('file://' + path.join(t.root, 'index.html'));
                await page.waitForFunction(() => document.body.dataset.state === 'failed');
                const text = await page.$eval('#message', (e) => e.textContent);
                assert.match(text, /served/);
                assert.match(text, /scripts\/web/);
            } finally {
                await page.close();
            }
        },
    },
];
