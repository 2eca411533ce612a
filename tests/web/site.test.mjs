// The site that scripts/web writes, served as a static host would: its page starts, and every
// Liberation font in it is a copy of Debian's that the browser accepts as a web font.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

const DEBIAN_FONTS = '/usr/share/fonts/truetype/liberation';

export default [
    {
        name: 'the page starts',
        async run(t) {
            await t.page.goto(t.url('/'));
            await t.page.waitForFunction(() => document.body.dataset.state !== 'loading');
            assert.equal(await t.page.evaluate(() => document.body.dataset.state), 'ready');
        },
    },
    {
        name: 'every Liberation font is served as a loadable web font',
        async run(t) {
            const fonts = fs.readdirSync(path.join(t.root, 'fonts')).filter((f) => f.endsWith('.ttf'));
            assert.deepEqual(fonts.sort(), fs.readdirSync(DEBIAN_FONTS).filter((f) => f.endsWith('.ttf')).sort());
            assert.ok(fonts.includes('LiberationSans-Regular.ttf') && fonts.includes('LiberationSans-Bold.ttf'));
            for (const f of fonts) {
                const same = fs.readFileSync(path.join(t.root, 'fonts', f)).equals(fs.readFileSync(path.join(DEBIAN_FONTS, f)));
                assert.ok(same, `fonts/${f} is not Debian's file`);
            }
            assert.ok(fs.statSync(path.join(t.root, 'fonts/COPYING')).size > 0, 'the fonts travel without their licence');
            await t.page.goto(t.url('/'));
            const loaded = await t.page.evaluate(async (files) => {
                const result = {};
                for (const f of files) {
                    // A family name of our own, so an installed system font cannot stand in for it.
                    const face = new FontFace(`Served ${f}`, `url(/fonts/${f})`);
                    try {
                        await face.load();
                        result[f] = face.status;
                    } catch (e) {
                        result[f] = String(e);
                    }
                }
                return result;
            }, fonts);
            assert.deepEqual(loaded, Object.fromEntries(fonts.map((f) => [f, 'loaded'])));
        },
    },
];
