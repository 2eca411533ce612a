// Lessons in the page, in Chromium: one given in the address, its captions in the demonstration
// panel, Next and Previous, the copied link opening the same lesson, markup in a lesson shown as
// text, a bundled lesson by name, and a bad lesson refused in one box with nothing changed. The
// page runs on its virtual clock (?clock=manual).

import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const TWO_CUES = [
    'title Two cues',
    'say Press Next for a fire at Panel 1.',
    'wait for next',
    'say Panel 1 has a fire: watch it go round.',
    'at 500ms fire 1',
    '+6s say Every lamp is lit.',
    'wait for next',
    'say The end.',
].join('\n');

async function open(t, address) {
    await t.page.goto(t.url(address));
    await t.page.waitForFunction(() => document.body.dataset.state !== 'loading');
    assert.equal(await t.page.evaluate(() => document.body.dataset.state), 'ready');
}
const lessonAddress = (text) => `/?clock=manual#lesson=${encodeURIComponent(text)}`;
const runFor = (t, ms) => t.page.evaluate((n) => window.kelvara.runFor(n), ms);
const click = (t, name) => t.page.click(`[data-name="${name}"]`);

// The demonstration panel as the user sees it.
function panel(t) {
    return t.page.evaluate(() => {
        const get = (name) => document.querySelector(`[data-name="${name}"]`);
        const visible = (name) => get(name).checkVisibility({ visibilityProperty: true });
        const lamps = [0, 1, 2, 3, 4, 5].map(
            (p) => window.kelvara.shown(`shpFire(${6 * p})`).lit,
        );
        return {
            shown: visible('fmDemo'),
            logo: visible('picLogo'),
            text: get('txtDemo').textContent,
            elements: get('txtDemo').children.length,
            back: !get('cmdDemoBack').disabled,
            next: !get('cmdDemoNext').disabled,
            lit: lamps.filter(Boolean).length,
            refused: document.getElementById('lesson-errors').open,
        };
    });
}

export default [
    {
        name: 'a lesson in the address plays in the panel: its caption, Next past a cue, Previous back to it',
        async run(t) {
            await open(t, lessonAddress(TWO_CUES));
            let p = await panel(t);
            assert.equal(p.shown, true);
            assert.equal(p.logo, false);
            assert.equal(p.text, 'Two cues  (1/3)\nPress Next for a fire at Panel 1.');
            assert.deepEqual([p.back, p.next, p.lit], [false, true, 0]);

            await click(t, 'cmdDemoNext');
            await runFor(t, 6500);
            p = await panel(t);
            assert.equal(p.text, 'Two cues  (2/3)\nEvery lamp is lit.');
            assert.equal(p.lit, 6);
            assert.equal(p.back, true);

            await click(t, 'cmdDemoBack');
            p = await panel(t);
            assert.equal(p.text, 'Two cues  (1/3)\nPress Next for a fire at Panel 1.');
            assert.equal(p.lit, 0);
            assert.equal(p.back, false);

            await click(t, 'cmdEndDemo');
            assert.equal((await panel(t)).shown, false);
        },
    },
    {
        name: 'the copied link opens the same lesson',
        async run(t) {
            await t.browser.defaultBrowserContext().overridePermissions(t.url('/'), ['clipboard-read', 'clipboard-write']);
            await open(t, '/?clock=manual&lesson=pings');
            const first = await panel(t);
            assert.match(first.text, /^Pings: checking the ring/);
            await t.page.click('#copy-lesson');
            await t.page.waitForFunction(() => window.kelvara.copiedLink() !== null);
            const link = await t.page.evaluate(() => window.kelvara.copiedLink());
            // A bundled lesson's link is its name.
            assert.equal(new URL(link).searchParams.get('lesson'), 'pings', link);
            assert.equal(new URL(link).hash, '', link);

            const page2 = await t.browser.newPage();
            try {
                await page2.goto(link);
                await page2.waitForFunction(() => document.body.dataset.state === 'ready');
                const text = await page2.$eval('[data-name="txtDemo"]', (e) => e.textContent);
                assert.equal(text, first.text);
            } finally {
                await page2.close();
            }
        },
    },
    {
        name: 'a lesson from a file gets a compressed link that opens it; the plain form still reads',
        async run(t) {
            await t.browser.defaultBrowserContext().overridePermissions(t.url('/'), ['clipboard-read', 'clipboard-write']);
            await open(t, lessonAddress(TWO_CUES));
            const first = await panel(t);
            await t.page.click('#copy-lesson');
            await t.page.waitForFunction(() => window.kelvara.copiedLink() !== null);
            const link = await t.page.evaluate(() => window.kelvara.copiedLink());
            assert.match(new URL(link).hash, /^#lesson=deflate:[A-Za-z0-9_-]+$/, link);
            assert.ok(link.length < lessonAddress(TWO_CUES).length, link);
            const page2 = await t.browser.newPage();
            try {
                await page2.goto(link);
                await page2.waitForFunction(() => document.body.dataset.state === 'ready');
                assert.equal(await page2.$eval('[data-name="txtDemo"]', (e) => e.textContent), first.text);
                // A damaged one is refused, with what to do.
                await page2.evaluate(() => {
                    location.hash = 'lesson=deflate:AAAA!';
                });
                await page2.waitForFunction(() => document.getElementById('lesson-errors').open);
                assert.match(await page2.$eval('#lesson-errors-text', (e) => e.textContent), /damaged; copy the link again/);
            } finally {
                await page2.close();
            }
        },
    },
    {
        name: 'of two addresses given in a hurry the later opens, though the earlier takes longer to inflate',
        async run(t) {
            await open(t, '/?clock=manual');
            await t.page.evaluate(async () => {
                const big = new TextEncoder().encode(`title Big\nsay slow\n${'# filler line\n'.repeat(120000)}`);
                const stream = new Blob([big]).stream().pipeThrough(new CompressionStream('deflate-raw'));
                const bytes = new Uint8Array(await new Response(stream).arrayBuffer());
                let binary = '';
                for (const b of bytes) binary += String.fromCharCode(b);
                const packed = btoa(binary).replaceAll('+', '-').replaceAll('/', '_').replace(/=+$/, '');
                location.hash = `lesson=deflate:${packed}`;
                // The big one's read has begun when the small one is given.
                await new Promise((resolve) => window.addEventListener('hashchange', resolve, { once: true }));
                location.hash = `lesson=${encodeURIComponent('title Small\nsay quick')}`;
            });
            await t.page.waitForFunction(() =>
                document.querySelector('[data-name="txtDemo"]').textContent.startsWith('Small'),
            );
            await new Promise((resolve) => setTimeout(resolve, 1000));
            assert.equal((await panel(t)).text, 'Small\nquick');
        },
    },
    {
        name: 'an address typed by hand: a lone % is taken as it stands, an escape that is not UTF-8 says what to do',
        async run(t) {
            await open(t, '/?clock=manual');
            await t.page.evaluate(() => {
                location.hash = 'lesson=title Typed%0Asay 50% done, 100%';
            });
            await t.page.waitForFunction(() =>
                document.querySelector('[data-name="txtDemo"]').textContent.startsWith('Typed'),
            );
            assert.equal((await panel(t)).text, 'Typed\n50% done, 100%');
            await t.page.evaluate(() => {
                location.hash = 'lesson=say %FF';
            });
            await t.page.waitForFunction(() => document.getElementById('lesson-errors').open);
            assert.match(
                await t.page.$eval('#lesson-errors-text', (e) => e.textContent),
                /^the link: error: the lesson in the address is not URL-encoded text .*write a lone "%" as %25/,
            );
        },
    },
    {
        name: 'a line due on a link tick runs before the tick, as in the trace tool',
        async run(t) {
            await open(t, '/?clock=manual&lesson=priorities');
            await click(t, 'cmdDemoNext');
            await runFor(t, 3500);
            await click(t, 'cmdDemoNext');
            await runFor(t, 8500);
            const faults = await t.page.evaluate(() =>
                [0, 1, 2, 3, 4, 5].map((p) => window.kelvara.shown(`txtFault(${p})`).text),
            );
            // What `head -16 lessons/priorities.txt | kelvara-trace -` ends with.
            assert.deepEqual(faults, ['18', '18', '18', '19', '18', '17']);
        },
    },
    {
        name: 'markup and script in a lesson show as plain text and never run',
        async run(t) {
            const hostile = 'title <b>Bold</b> <img src=x onerror="window.hit=1">\nsay <script>window.hit=2</script> & <i>x</i>';
            await open(t, lessonAddress(hostile));
            const p = await panel(t);
            assert.equal(p.text, '<b>Bold</b> <img src=x onerror="window.hit=1">\n<script>window.hit=2</script> & <i>x</i>');
            assert.equal(p.elements, 0);
            assert.equal(await t.page.evaluate(() => window.hit ?? null), null);
        },
    },
    {
        name: 'a bad lesson in the address is refused in one box, every error listed, nothing changed',
        async run(t) {
            await open(t, '/?clock=manual');
            await click(t, 'cmdFire(2)');
            await runFor(t, 1000);
            const before = await panel(t);
            await t.page.evaluate((text) => {
                location.hash = `lesson=${encodeURIComponent(text)}`;
            }, 'say hello\nfire 9\nat 1s exit\n');
            await t.page.waitForFunction(() => document.getElementById('lesson-errors').open);
            const said = await t.page.$eval('#lesson-errors-text', (e) => e.textContent);
            assert.equal(
                said,
                'the link:2:6: error: expected a panel number 1-6, found "9"\n' +
                    'the link:3:7: error: a lesson cannot end the program; closing it is left to the user',
            );
            assert.deepEqual({ ...(await panel(t)), refused: false }, { ...before, refused: false });
            // The window's keys wait while the box is open.
            const fires = () => t.page.evaluate(() => window.kelvara.shown('txtFire(0)').text);
            const firesBefore = await fires();
            await t.page.keyboard.press('F1');
            assert.equal(await fires(), firesBefore);
            await t.page.click('#lesson-errors button');
            assert.equal((await panel(t)).refused, false);
        },
    },
    {
        name: 'a file from the picker opens, up to the 2 MiB a lesson may have; a larger one is refused whole',
        async run(t) {
            const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvara-lesson-'));
            try {
                const limit = 2 * 1024 * 1024;
                const body = 'title Large\nsay Ünïcödé fits.\nfire 2\n';
                const filler = '#'.repeat(99) + '\n';
                const fits = body + filler.repeat(Math.floor((limit - body.length - 3) / filler.length));
                fs.writeFileSync(path.join(dir, 'fits.txt'), fits);
                fs.writeFileSync(path.join(dir, 'large.txt'), fits + filler);
                await open(t, '/?clock=manual');
                const pick = async (file) => {
                    const [chooser] = await Promise.all([t.page.waitForFileChooser(), t.page.click('#open-lesson')]);
                    await chooser.accept([path.join(dir, file)]);
                };
                await pick('fits.txt');
                await t.page.waitForFunction(() =>
                    document.querySelector('[data-name="txtDemo"]').textContent.startsWith('Large'),
                );
                assert.equal((await panel(t)).text, 'Large\nÜnïcödé fits.');
                await pick('large.txt');
                await t.page.waitForFunction(() => document.getElementById('lesson-errors').open);
                assert.equal(
                    await t.page.$eval('#lesson-errors-text', (e) => e.textContent),
                    'large.txt: error: larger than 2 MiB (2097152 bytes), the most a lesson may have; nothing was opened',
                );
                assert.equal((await panel(t)).text, 'Large\nÜnïcödé fits.');
            } finally {
                fs.rmSync(dir, { recursive: true, force: true });
            }
        },
    },
    {
        name: 'the page hands the file\'s bytes to the core: a BOM reads as in the window, invalid UTF-8 is not inflated',
        async run(t) {
            const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvara-lesson-'));
            try {
                fs.writeFileSync(path.join(dir, 'bom.txt'), Buffer.from('\uFEFFtitle Marked\nsay It opened.\n'));
                // 1 MiB of 0xFF once became 3 MiB of U+FFFD: "larger than 2 MiB".
                fs.writeFileSync(path.join(dir, 'ff.txt'), Buffer.alloc(1 << 20, 0xff));
                // Incompressible enough that its link would pass what a browser opens.
                const noise = Buffer.alloc(2_000_000);
                for (let i = 0; i < noise.length; ++i) noise[i] = 0x80 + Math.floor(Math.random() * 128);
                for (let i = 0; i < noise.length; i += 1000) noise.write('\n# ', i, 'latin1');
                fs.writeFileSync(path.join(dir, 'noise.txt'), Buffer.concat([Buffer.from('title Noise\nsay hush\n'), noise]));
                await open(t, '/?clock=manual');
                const pick = async (file) => {
                    const [chooser] = await Promise.all([t.page.waitForFileChooser(), t.page.click('#open-lesson')]);
                    await chooser.accept([path.join(dir, file)]);
                };
                await pick('bom.txt');
                await t.page.waitForFunction(() =>
                    document.querySelector('[data-name="txtDemo"]').textContent.startsWith('Marked'),
                );
                await pick('ff.txt');
                await t.page.waitForFunction(() => document.getElementById('lesson-errors').open);
                const said = await t.page.$eval('#lesson-errors-text', (e) => e.textContent);
                assert.match(said, /^ff\.txt:1:1: error: unknown action "\\xff\\xff/);
                await t.page.click('#lesson-errors button');

                await pick('noise.txt');
                await t.page.waitForFunction(() =>
                    document.querySelector('[data-name="txtDemo"]').textContent.startsWith('Noise'),
                );
                await t.page.click('#copy-lesson');
                await t.page.waitForFunction(() => document.getElementById('lesson-note').textContent !== '');
                assert.match(
                    await t.page.$eval('#lesson-note', (e) => e.textContent),
                    /^This lesson is too long for a link \([\d,]+ characters; browsers open at most about 2,000,000\): share the file instead\.$/,
                );
                assert.equal(await t.page.evaluate(() => window.kelvara.copiedLink()), null);
            } finally {
                fs.rmSync(dir, { recursive: true, force: true });
            }
        },
    },
    {
        name: 'twenty errors stay in a box on the screen, the rest counted, its OK button in view',
        async run(t) {
            await t.page.setViewport({ width: 1366, height: 768 });
            await open(t, '/?clock=manual');
            await t.page.evaluate(() => {
                location.hash = `lesson=${encodeURIComponent('jump to the end of the ring and back again\n'.repeat(40))}`;
            });
            await t.page.waitForFunction(() => document.getElementById('lesson-errors').open);
            const box = await t.page.evaluate(() => {
                const rect = (e) => e.getBoundingClientRect().toJSON();
                const text = document.getElementById('lesson-errors-text');
                return {
                    dialog: rect(document.getElementById('lesson-errors')),
                    ok: rect(document.querySelector('#lesson-errors button')),
                    scrolls: text.scrollHeight > text.clientHeight,
                    lines: text.textContent.split('\n').length,
                };
            });
            assert.equal(box.lines, 21);
            assert.ok(box.scrolls, 'the errors scroll');
            assert.ok(box.dialog.top >= 0 && box.dialog.bottom <= 768, JSON.stringify(box.dialog));
            assert.ok(box.ok.top >= 0 && box.ok.bottom <= 768, JSON.stringify(box.ok));
        },
    },
    {
        name: 'a file dropped on the page opens',
        async run(t) {
            await open(t, '/?clock=manual');
            await t.page.evaluate(() => {
                const data = new DataTransfer();
                data.items.add(new File(['title Dropped\nsay It opened.\nfire 4\n'], 'dropped.txt', { type: 'text/plain' }));
                const at = document.querySelector('[data-name="txtFire(0)"]');
                at.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true }));
                at.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
            });
            await t.page.waitForFunction(() =>
                document.querySelector('[data-name="txtDemo"]').textContent.startsWith('Dropped'),
            );
            assert.equal((await panel(t)).text, 'Dropped\nIt opened.');
            assert.equal(await t.page.evaluate(() => window.kelvara.shown('txtFire(3)').text), '1');
        },
    },
    {
        name: 'the bundled lessons are in Extras and on the page, and each opens by name',
        async run(t) {
            await open(t, '/?clock=manual');
            const names = await t.page.$$eval('#lesson-list a', (all) => all.map((a) => new URL(a.href).searchParams.get('lesson')));
            assert.deepEqual(names, [
                'fire-round-the-ring',
                'reflection-at-a-break',
                'cut-off-panel',
                'priorities',
                'pings',
                'exercise-fire-round-the-ring',
                'exercise-reflection',
                'exercise-cut-off',
            ]);
            const titles = await t.page.$$eval('#lesson-list a', (all) => all.map((a) => a.textContent));
            const entries = await t.page.evaluate(() =>
                window.kelvara.description.menu.filter((m) => m.name.startsWith('mnuLesson(')).map((m) => m.caption),
            );
            assert.deepEqual(entries, titles);
            await t.page.evaluate(() => window.kelvara.perform('mnuLesson(1)'));
            assert.match((await panel(t)).text, /^Reflection at a broken link/);
            await t.page.click('#lesson-list a:nth-of-type(3)');
            assert.match((await panel(t)).text, /^Two breaks cut a panel off/);
        },
    },
    {
        name: 'an exercise waits for the task, shows its hint, marks answers by a link, a choice and a panel, and saves its result',
        async run(t) {
            await open(t, '/?clock=manual&lesson=exercise-reflection');
            await runFor(t, 3025);
            assert.match((await panel(t)).text, /\(Next: give up \/ show me\)$/);
            assert.equal((await panel(t)).next, true);
            await runFor(t, 30000);
            assert.match((await panel(t)).text, /\nHint: The Break Link button/);
            await click(t, 'cmdBreakLink(1)');
            await click(t, 'cmdFire(0)');
            await runFor(t, 6300);
            let p = await panel(t);
            assert.match(p.text, /Click the link at which the fire was turned back\./);
            const visible = (name) =>
                t.page.evaluate(
                    (n) => document.querySelector(`[data-name="${n}"]`).checkVisibility({ visibilityProperty: true }),
                    name,
                );
            assert.equal(await visible('cmdChoice(0)'), false);
            // The bar's own element (the link's button lies over its middle).
            const press = (name) => t.page.evaluate((n) => document.querySelector(`[data-name="${n}"]`).click(), name);
            await press('shpLink(0)');
            assert.match((await panel(t)).text, /Not link 1-2\. Try again \(1 try left\)\./);
            await press('shpLink(1)');
            assert.match((await panel(t)).text, /Right: link 2-3\./);
            await click(t, 'cmdDemoNext');
            assert.deepEqual(
                await Promise.all([0, 1, 2, 3].map((i) => visible(`cmdChoice(${i})`))),
                [true, true, true, false],
            );
            await click(t, 'cmdChoice(0)');
            assert.match((await panel(t)).text, /Not "Panel 2": the answer is "Panel 3"\./);
            await click(t, 'cmdDemoNext');
            assert.match(
                (await panel(t)).text,
                /Done\. Tasks done: 1 of 1\. Questions right: 1 of 2\. Hints used: 1\. Checks held: 1 of 1\./,
            );
            await t.page.evaluate(() => window.kelvara.perform('mnuSaveResult'));
            const saved = await t.page.evaluate(() => window.kelvara.lastDownload());
            assert.match(saved.file, /^kelvara-result-\d{8}-\d{6}\.json$/);
            const result = JSON.parse(saved.text);
            assert.equal(result.title, 'Exercise: turned back at a break');
            assert.equal(result.questionsRight, 1);
            assert.ok(result.record.some((r) => r.words === 'You answer link 2-3: right'));
            assert.match(result.run, /\nat \d+\.\d{3}s break 2-3\n/);

            // A question that asks for a panel takes a click on its frame.
            await open(t, lessonAddress('ask Who? pick panel\ncorrect panel 4\nsay End.'));
            await press('fmPanel(3)');
            p = await panel(t);
            assert.match(p.text, /Right: Panel 4\./);
        },
    },
    {
        name: 'a run saved with Ctrl+S downloads as a scenario; opened again with the file picker it plays the same History',
        async run(t) {
            await open(t, '/?clock=manual');
            await click(t, 'cmdFire(0)');
            await runFor(t, 1010);
            await click(t, 'cmdBreakLink(2)');
            await runFor(t, 700);
            await click(t, 'cmdFault(4)');
            await runFor(t, 5000);
            await t.page.keyboard.down('Control');
            await t.page.keyboard.press('KeyS');
            await t.page.keyboard.up('Control');
            const saved = await t.page.evaluate(() => window.kelvara.lastDownload());
            assert.ok(saved, 'Ctrl+S offered no download');
            assert.match(saved.file, /^kelvara-run-\d{8}-\d{6}\.txt$/);
            assert.match(saved.text, /\nat 0\.000s fire 1\n/);
            // Save as Lesson asks its one question; the CSV export is named as such.
            await t.page.evaluate(() => window.kelvara.perform('mnuSaveLesson'));
            assert.equal(await t.page.$eval('#save-lesson', (e) => e.open), true);
            await t.page.click('#cue-each');
            await t.page.click('#save-lesson-ok');
            await t.page.waitForFunction(() => window.kelvara.lastDownload().file.startsWith('kelvara-lesson'));
            const lesson = await t.page.evaluate(() => window.kelvara.lastDownload());
            assert.match(lesson.file, /^kelvara-lesson-\d{8}-\d{6}\.txt$/);
            assert.match(lesson.text, /\nat 0\.000s wait for next\nat 0\.000s say You press FIRE at Panel 1\.?\nat 0\.000s fire 1\n/);
            await t.page.evaluate(() => window.kelvara.perform('mnuExportCsv'));
            const csv = await t.page.evaluate(() => window.kelvara.lastDownload());
            assert.match(csv.file, /^kelvara-history-\d{8}-\d{6}\.csv$/);
            assert.ok(csv.text.startsWith('time,tick,kind,panel,message,words\r\n0.000,0,command,'), csv.text.slice(0, 80));
            // The History as text, but the commands' own lines (a lesson tells its commands as its own).
            const history = async () => {
                await t.page.evaluate(() => window.kelvara.perform('mnuExportText'));
                const text = (await t.page.evaluate(() => window.kelvara.lastDownload())).text;
                const lines = text.split('\n').filter((l) => l && !/  (You|The lesson) /.test(l));
                // Times from the first line's: a lesson starts the run afresh where the clock stands.
                const ms = (l) => {
                    const [m, s] = l.slice(0, l.indexOf('  ')).split(':');
                    return Math.round((Number(m) * 60 + Number(s)) * 1000);
                };
                const start = lines.length > 0 ? ms(lines[0]) : 0;
                return lines.map((l) => `${ms(l) - start}${l.slice(l.indexOf('  '))}`);
            };
            const want = await history();
            assert.ok(want.length > 50, `only ${want.length} lines`);

            const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvara-save-'));
            try {
                const file = path.join(dir, saved.file);
                fs.writeFileSync(file, saved.text);
                const picker = await t.page.$('#lesson-file');
                await picker.uploadFile(file);
                await t.page.waitForFunction(() =>
                    document.querySelector('[data-name="fmDemo"]').checkVisibility({ visibilityProperty: true }),
                );
            } finally {
                fs.rmSync(dir, { recursive: true, force: true });
            }
            assert.equal((await panel(t)).refused, false);
            await runFor(t, 6710);
            assert.deepEqual(await history(), want);
            assert.equal((await panel(t)).lit, 6);
        },
    },
];
