// The page beside the window: a screenshot of the page at start-up against the window program's
// own screenshot under Xvfb (tests/web/window-shot.sh), control by control. Font rendering
// differs between the two, so whole images are never compared: for every control the mean colours
// of the four quarters of its rectangle and of the one-pixel ring along its edges must agree,
// which a control drawn in another colour, missing, two pixels out of place, or with its caption
// off its centre fails. Where the tokens run, the pixels are
// left out: the window's tokens have moved on by the time it is photographed.
//
// Needs the native build ($KELVARA_NATIVE_BUILD, by default build/) with the window program.

import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

// How far the means may differ, per colour channel (0-255). Seen: at most 2.5 inside (text from
// another rasteriser) and 27 along an edge (where the run-control buttons overlap by a pixel).
const TOLERANCE = { inside: 10, edge: 32, ink: 1.5 };
// A pixel is ink when its colour is this far from the control's own (sum over the channels), and
// a control has a caption when it has this many.
const INK_CONTRAST = 120;
const MIN_INK = 6;

function nativeBuild(repo) {
    return path.resolve(repo, process.env.KELVARA_NATIVE_BUILD ?? 'build');
}

// A PNG as raw RGB through ImageMagick (installed by scripts/setup for the window's own tests).
function pixels(file) {
    const [w, h] = execFileSync('identify', ['-format', '%w %h', file], { encoding: 'utf8' }).split(' ').map(Number);
    const data = execFileSync('convert', [file, '-depth', '8', 'rgb:-'], { maxBuffer: 64 << 20 });
    return { w, h, data };
}

// Where the tokens may be: along each bar, as wide as its token, as far as a token reaches past
// the bar's ends.
function tokenPaths(d) {
    const byName = Object.fromEntries(d.controls.map((c) => [c.name, c]));
    return d.controls
        .filter((c) => c.kind === 'bar')
        .map((bar) => {
            const token = byName[`txtLink(${bar.index})`].client;
            const [x, y, w, h] = bar.client;
            const size = Math.max(token[2], token[3]);
            return w > h ? [x - size, token[1], w + 2 * size, token[3]] : [token[0], y - size, token[2], h + 2 * size];
        });
}
const outOfTolerance = (r) => r.inside > TOLERANCE.inside || r.edge > TOLERANCE.edge || r.ink > TOLERANCE.ink;
const inside = ([x, y, w, h], px, py) => px >= x && px < x + w && py >= y && py < y + h;

// Mean colour of the pixels of rect for which keep(x, y) holds; null when there are none.
function mean(img, [x0, y0, w, h], keep) {
    const sum = [0, 0, 0];
    let n = 0;
    for (let y = Math.max(0, y0); y < Math.min(img.h, y0 + h); ++y) {
        for (let x = Math.max(0, x0); x < Math.min(img.w, x0 + w); ++x) {
            if (!keep(x, y)) continue;
            const i = (y * img.w + x) * 3;
            sum[0] += img.data[i];
            sum[1] += img.data[i + 1];
            sum[2] += img.data[i + 2];
            ++n;
        }
    }
    return n === 0 ? null : sum.map((v) => v / n);
}

// The most frequent colour of rect (as one number), among the pixels keep allows.
function commonest(img, [x0, y0, w, h], keep) {
    const count = new Map();
    for (let y = y0; y < y0 + h; ++y) {
        for (let x = x0; x < x0 + w; ++x) {
            if (!keep(x, y)) continue;
            const i = (y * img.w + x) * 3;
            const c = (img.data[i] << 16) | (img.data[i + 1] << 8) | img.data[i + 2];
            count.set(c, (count.get(c) ?? 0) + 1);
        }
    }
    let best = 0;
    let most = -1;
    for (const [c, n] of count) if (n > most) [best, most] = [c, n];
    return [best >> 16, (best >> 8) & 255, best & 255];
}

// The centre and number of the pixels of rect that differ clearly from the ground colour.
function ink(img, [x0, y0, w, h], keep, ground) {
    let [sx, sy, n] = [0, 0, 0];
    for (let y = y0; y < y0 + h; ++y) {
        for (let x = x0; x < x0 + w; ++x) {
            if (!keep(x, y)) continue;
            const i = (y * img.w + x) * 3;
            const d = Math.abs(img.data[i] - ground[0]) + Math.abs(img.data[i + 1] - ground[1]) + Math.abs(img.data[i + 2] - ground[2]);
            if (d < INK_CONTRAST) continue;
            sx += x;
            sy += y;
            ++n;
        }
    }
    return { x: sx / n, y: sy / n, n };
}

// Every control shown at start-up, compared inside and along its edges; the worst channel
// difference of each.
export function compare(d, page, windowImg, visible) {
    const paths = tokenPaths(d);
    const free = (x, y) => !paths.some((p) => inside(p, x, y));
    const rows = [];
    for (const c of d.controls) {
        if (!visible[c.name] || c.kind === 'token' || c.kind === 'bar') continue;
        const [x, y, w, h] = c.client;
        const edge = (px, py) => free(px, py) && (px === x || py === y || px === x + w - 1 || py === y + h - 1);
        const differ = (keep) => {
            const a = mean(page, c.client, keep);
            const b = mean(windowImg, c.client, keep);
            return a && b ? Math.max(...a.map((v, k) => Math.abs(v - b[k]))) : 0;
        };
        // Where the ink sits: the centre of the pixels that stand out from the control's own
        // colour, inside its border, so a caption drawn off its place shows.
        const inner = [x + 2, y + 2, w - 4, h - 4];
        const ground = commonest(page, inner, free);
        const a = ink(page, inner, free, ground);
        const b = ink(windowImg, inner, free, ground);
        const enough = (i) => i.n >= MIN_INK;
        const offset = !enough(a) && !enough(b) ? 0 : enough(a) && enough(b) ? Math.max(Math.abs(a.x - b.x), Math.abs(a.y - b.y)) : Infinity;
        rows.push({ name: c.name, inside: differ(free), edge: differ(edge), ink: offset });
    }
    return rows;
}

export default [
    {
        name: 'the page at start-up looks like the window under Xvfb, control by control',
        timeoutMs: 60000,
        async run(t) {
            const build = nativeBuild(t.repo);
            const program = path.join(build, 'src/app/kelvara-simulation');
            const trace = path.join(build, 'src/trace/kelvara-trace');
            assert.ok(fs.existsSync(program), `no window program at ${program} (build/ is built by scripts/test)`);
            const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvara-look-'));
            try {
                const windowShot = path.join(tmp, 'window.png');
                execFileSync(path.join(t.repo, 'tests/web/window-shot.sh'), [program, trace, windowShot], { stdio: 'pipe' });

                await t.page.setViewport({ width: 1000, height: 800, deviceScaleFactor: 1 });
                await t.page.goto(t.url('/?clock=manual'));
                await t.page.waitForFunction(() => document.body.dataset.state !== 'loading');
                const d = await t.page.evaluate(() => window.kelvara.description);
                const visible = await t.page.evaluate(
                    (names) => Object.fromEntries(names.map((n) => [n, document.querySelector(`[data-name="${n}"]`).checkVisibility({ visibilityProperty: true })])),
                    d.controls.map((c) => c.name),
                );
                const pageShot = path.join(tmp, 'page.png');
                await (await t.page.$('#client')).screenshot({ path: pageShot });
                if (process.env.KELVARA_KEEP_SHOTS) {
                    fs.copyFileSync(pageShot, path.join(process.env.KELVARA_KEEP_SHOTS, 'look-page.png'));
                    fs.copyFileSync(windowShot, path.join(process.env.KELVARA_KEEP_SHOTS, 'look-window.png'));
                }
                const page = pixels(pageShot);
                const windowImg = pixels(windowShot);
                assert.deepEqual([page.w, page.h], d.window.pixels.slice(2));
                assert.deepEqual([windowImg.w, windowImg.h], d.window.pixels.slice(2));

                const rows = compare(d, page, windowImg, visible);
                assert.ok(rows.length > 150, `only ${rows.length} controls compared`);
                if (process.env.KELVARA_LOOK_TABLE) {
                    for (const k of ['inside', 'edge', 'ink']) {
                        for (const r of [...rows].sort((a, b) => b[k] - a[k]).slice(0, 8)) console.log(k, JSON.stringify(r));
                    }
                }
                const off = rows
                    .filter(outOfTolerance)
                    .map((r) => `${r.name}: inside ${r.inside.toFixed(1)}, edge ${r.edge.toFixed(1)}, ink ${r.ink.toFixed(1)} px off`);
                assert.deepEqual(off, [], 'controls that differ from the window');

                // The comparison sees misplaced controls: the page's picture moved two pixels down
                // and right differs from the window's nearly everywhere.
                const shifted = { w: page.w, h: page.h, data: Buffer.alloc(page.data.length) };
                for (let y = 2; y < page.h; ++y) page.data.copy(shifted.data, (y * page.w + 2) * 3, (y - 2) * page.w * 3, ((y - 1) * page.w - 2) * 3);
                const moved = compare(d, shifted, windowImg, visible).filter(outOfTolerance);
                assert.ok(moved.length > rows.length * 0.9, `a shift by two pixels went unseen (${moved.length} of ${rows.length})`);
            } finally {
                fs.rmSync(tmp, { recursive: true, force: true });
            }
        },
    },
];
