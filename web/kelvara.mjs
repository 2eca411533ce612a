// Kelvara Simulation in the browser: the simulation core as WebAssembly (kelvara-web.js and its
// wasm), and this page as its window. The page is built once from the window description the
// core exports (every control at its pixel rectangle, the menu bar, the command table) and then
// only shows what the core reports as changed; it keeps no state of the simulation of its own.
//
// The clock: the core's host fires due timer ticks when the page tells it the time
// (kelvara_advance with performance.now()), and says when the next one is due, so the page sleeps
// until then. "?clock=manual" leaves the clock to whoever calls window.kelvara.runFor(ms): tests
// run seconds of simulation at once and never wait.
//
// Lessons: "?lesson=NAME" opens a bundled one, "#lesson=" and the URL-encoded text any other; a
// file opens from the picker or dropped on the page. The core reads the text (it can do nothing
// but the scenario language's commands) and the page shows its captions as plain text.

import createKelvara from './kelvara-web.js';
import { SequenceChart } from './chart.mjs';
import { ValueCanvas, drawnOnCanvas } from './values.mjs';

// A colour as the description names it: "#rrggbb", or one of the desktop theme's ("system:face"),
// which are the CSS file's custom properties ("--face").
const colour = (name) => {
    if (name === null || name === '-') return 'transparent';
    return name.startsWith('system:') ? `var(--${name.slice(7)})` : name;
};

// The controls' font family, written out: a custom property in every control's font shorthand
// would be resolved again with each change of a count or a token's place.
const SANS = '"Kelvara Sans", "Liberation Sans", Arial, sans-serif';

// The height Qt gives a line of Liberation Sans (its ascent and descent, each rounded), which
// places a frame's etched edge through the middle of its caption.
const captionHeight = (px) => Math.round(px * 0.905) + Math.round(px * 0.212);

const SVG_NS = 'http://www.w3.org/2000/svg';

// The most a lesson may have, as the trace tool and the window read it: a file is read one byte
// past it, so the core can tell it is too large without the page holding all of it.
const LESSON_LIMIT = 2 * 1024 * 1024;
// The longest address the browsers open (Chromium's limit is 2 MiB of characters; a little is
// kept for the page's own part).
const LINK_LIMIT = 2_000_000;
// "#lesson=" followed by this marks a lesson compressed (raw deflate, then base64url); a plain one
// is URL-encoded, where ":" is written %3A, so the two never meet.
const PACKED = 'deflate:';

// base64url of bytes, without padding.
function base64url(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(binary).replaceAll('+', '-').replaceAll('/', '_').replace(/=+$/, '');
}

// The bytes of base64url text, or null when it is not that.
function unbase64url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) return null;
    const binary = atob(text.replaceAll('-', '+').replaceAll('_', '/'));
    return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

// A lesson's bytes as "#lesson=" carries them from "Copy link".
async function packLesson(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    return PACKED + base64url(new Uint8Array(await new Response(stream).arrayBuffer()));
}

// At most limit bytes of a stream, and whether it had more (the rest is never taken).
async function readAtMost(stream, limit) {
    const reader = stream.getReader();
    const parts = [];
    let size = 0;
    try {
        while (size <= limit) {
            const { done, value } = await reader.read();
            if (done) break;
            parts.push(value);
            size += value.length;
        }
    } finally {
        reader.cancel().catch(() => {});
    }
    const out = new Uint8Array(Math.min(size, limit + 1));
    let at = 0;
    for (const p of parts) {
        const take = Math.min(p.length, out.length - at);
        out.set(p.subarray(0, take), at);
        at += take;
    }
    return out;
}

// What "#lesson=" holds: { bytes } or { problem }. Compressed text is inflated up to one byte
// over a lesson's limit (so the core says it is too large); URL-encoded text is decoded, and text
// typed by hand with a "%" that starts no escape is taken as it stands.
async function lessonInAddress(rest) {
    if (rest.startsWith(PACKED)) {
        const packed = unbase64url(rest.slice(PACKED.length));
        if (packed === null) return { problem: 'the compressed lesson in the address is damaged; copy the link again' };
        try {
            const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
            return { bytes: await readAtMost(stream, LESSON_LIMIT) };
        } catch {
            return { problem: 'the compressed lesson in the address is damaged; copy the link again' };
        }
    }
    try {
        return { bytes: new TextEncoder().encode(decodeURIComponent(rest.replace(/%(?![0-9A-Fa-f]{2})/g, '%25'))) };
    } catch {
        return {
            problem:
                'the lesson in the address is not URL-encoded text (a "%" and two hex digits that are not ' +
                'UTF-8); write a lone "%" as %25, or open the lesson as a file and use "Copy link" to make its address',
        };
    }
}

function element(tag, className, parent) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (parent) parent.appendChild(e);
    return e;
}

function place(e, [x, y, w, h]) {
    e.style.left = `${x}px`;
    e.style.top = `${y}px`;
    e.style.width = `${w}px`;
    e.style.height = `${h}px`;
}

function setFont(e, font, fallbackPx) {
    if (!font) {
        e.style.fontSize = `${fallbackPx}px`;
        return fallbackPx;
    }
    // The description gives each font's pixel size as the window sizes it.
    const px = font.pixels;
    e.style.font = `${font.italic ? 'italic ' : ''}${font.bold ? 'bold ' : ''}${px}px ${SANS}`;
    return px;
}

// The "Previous" and "Next" arrows, drawn as the window draws them: the description's triangle
// (arrows.previous or arrows.next) on a square of arrows.side pixels.
function triangle(arrows, picture) {
    const svg = document.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('width', `${arrows.side}`);
    svg.setAttribute('height', `${arrows.side}`);
    svg.setAttribute('viewBox', `0 0 ${arrows.side} ${arrows.side}`);
    svg.setAttribute('aria-hidden', 'true');
    const p = document.createElementNS(SVG_NS, 'polygon');
    p.setAttribute('points', arrows[picture].map(([x, y]) => `${x},${y}`).join(' '));
    svg.appendChild(p);
    return svg;
}

// A caption with its "&" access key: the letter after it underlined, the "&" not shown.
function captionNodes(caption) {
    const at = caption.indexOf('&');
    if (at < 0 || at + 1 >= caption.length) return { nodes: [document.createTextNode(caption)], key: null };
    const u = document.createElement('span');
    u.className = 'u';
    u.textContent = caption[at + 1];
    return {
        nodes: [document.createTextNode(caption.slice(0, at)), u, document.createTextNode(caption.slice(at + 2))],
        key: caption[at + 1].toUpperCase(),
    };
}

// One control's element, by its kind; `text` is where its text goes, if it has one. `d` is the
// window description, whose pictures the buttons draw.
function makeControl(c, d) {
    let e;
    let text = null;
    switch (c.kind) {
        case 'frame': {
            e = element('div', 'ctl frame');
            e.setAttribute('role', 'group');
            e.style.background = colour(c.back);
            e.style.color = colour(c.fore);
            const px = setFont(e, c.font, 11);
            if (c.border === 'etched') {
                const top = c.caption ? Math.floor(captionHeight(px) / 2) : 0;
                const [, , w, h] = c.pixels;
                for (const dx of [0, 1]) {
                    const etch = element('div', 'etch', e);
                    place(etch, [dx, top + dx, w - 1, h - top - 1]);
                }
                text = element('span', 'caption', e);
                text.style.background = colour(c.back);
                text.style.height = text.style.lineHeight = `${captionHeight(px)}px`;
            } else if (c.border === 'plain') {
                e.classList.add('plain');
            }
            break;
        }
        case 'button': {
            e = element('button', 'ctl button');
            e.type = 'button';
            setFont(e, c.font, 11);
            if (c.tooltip) e.title = c.tooltip;
            if (c.picture === 'previous' || c.picture === 'next') {
                e.appendChild(triangle(d.arrows, c.picture));
            } else if (c.picture === 'replay') {
                const img = element('img', 'replay', e);
                img.src = 'replay.svg';
                img.width = img.height = d.replaySide;
                img.alt = '';
            } else {
                text = element('span', 'label', e);
            }
            break;
        }
        case 'textbox':
        case 'token':
        case 'label': {
            e = element('div', `ctl text ${c.kind}`);
            if (c.border === 'sunken') e.classList.add('sunken');
            if (c.wordWrap) {
                // The demonstration's text: read out as it changes.
                e.setAttribute('role', 'status');
                e.setAttribute('aria-live', 'polite');
            } else {
                e.setAttribute('role', 'img');
            }
            e.style.color = colour(c.fore);
            setFont(e, c.font, 11);
            // After the font, whose shorthand resets the line height.
            if (c.wordWrap) {
                e.classList.add('wrap');
            } else {
                e.style.lineHeight = `${c.pixels[3] - (c.border === 'sunken' ? 2 : 0)}px`;
            }
            text = e;
            break;
        }
        case 'indicator':
            e = element('div', 'ctl lamp');
            e.setAttribute('role', 'img');
            e.style.background = colour(c.back);
            e.style.setProperty('--lamp', colour(c.fore));
            break;
        case 'bar':
            e = element('div', 'ctl bar');
            e.setAttribute('role', 'img');
            e.style.borderColor = colour(c.fore);
            break;
        case 'line':
            e = element('div', 'ctl line');
            e.setAttribute('role', 'img');
            e.style.background = colour(c.fore);
            break;
        case 'picture':
        default:
            e = element('div', 'ctl picture');
            e.setAttribute('role', c.picture === 'logo' ? 'img' : 'group');
            e.style.background = colour(c.back);
            if (c.picture === 'logo') {
                const img = element('img', '', e);
                img.src = 'logo.svg';
                img.alt = '';
                img.draggable = false;
            }
            break;
    }
    e.dataset.name = c.name;
    if (c.tooltip && c.kind !== 'button') e.title = c.tooltip;
    place(e, c.pixels);
    if (c.z !== 0) e.style.zIndex = String(c.z);
    // The text is one text node whose data changes: cheaper than replacing it on every change.
    const textNode = text ? text.appendChild(document.createTextNode('')) : null;
    return { element: e, text: textNode, kind: c.kind, name: c.name, tab: c.tab, pixels: c.pixels };
}

// --- the menu bar ------------------------------------------------------------------------------

class MenuBar {
    // actions[k] is what entry k does when chosen (nothing for a submenu title).
    constructor(bar, entries, shortcuts, actions) {
        this.bar = bar;
        this.items = [];
        this.accessKeys = new Map();
        this.active = false;
        const parents = [bar];
        entries.forEach((m, k) => {
            const onBar = m.level === 1;
            const e = element('div', onBar ? 'title' : 'entry', null);
            e.dataset.name = m.name;
            e.tabIndex = -1;
            e.setAttribute('role', m.checkable ? 'menuitemcheckbox' : 'menuitem');
            let check = null;
            if (!onBar) check = element('span', 'check', e);
            const labelHost = element('span', 'label', e);
            if (!onBar) {
                const keys = element('span', 'keys', e);
                keys.textContent = shortcuts.get(m.name) ?? m.shortcut ?? '';
                if (keys.textContent) e.setAttribute('aria-keyshortcuts', keys.textContent.replace('Ctrl', 'Control'));
                element('span', 'arrow', e);
                if (m.submenu) e.classList.add('submenu');
            }
            const { nodes, key } = captionNodes(m.caption);
            labelHost.append(...nodes);
            if (key && onBar) this.accessKeys.set(key, k);
            const into = onBar ? bar : parents[m.level - 1];
            into.appendChild(e);
            let popup = null;
            if (m.submenu) {
                e.setAttribute('aria-haspopup', 'menu');
                e.setAttribute('aria-expanded', 'false');
                popup = element('div', 'popup', e);
                popup.setAttribute('role', 'menu');
                popup.setAttribute('aria-label', m.caption.replace('&', ''));
                parents[m.level] = popup;
            }
            this.items.push({ entry: m, element: e, check, popup, enabled: true, action: actions[k] });
        });
        // Checkable entries that share their menu with another checkable one are a choice of one
        // (Slow or Normal); a checkable entry alone is a toggle.
        for (const item of this.items) {
            if (!item.entry.checkable) continue;
            const group = this.siblings(item).filter((i) => i.entry.checkable);
            if (group.length > 1) item.element.setAttribute('role', 'menuitemradio');
        }
        this.titles = this.items.filter((i) => i.entry.level === 1);
        // Where the focus goes back to when the menu bar is left.
        this.returnTo = null;
        // Alt pressed and released alone focuses the bar, as F10 does.
        this.altAlone = false;
        for (const item of this.items) this.bind(item);
        // A press outside an open menu only closes it, as on the desktop: the control under the
        // pointer does not get the click.
        let swallow = false;
        document.addEventListener(
            'mousedown',
            (ev) => {
                swallow = this.active && !this.bar.contains(ev.target);
                if (!swallow) return;
                this.close();
                ev.preventDefault();
                ev.stopPropagation();
            },
            true,
        );
        document.addEventListener(
            'click',
            (ev) => {
                if (!swallow) return;
                swallow = false;
                ev.preventDefault();
                ev.stopPropagation();
            },
            true,
        );
        window.addEventListener('blur', () => this.close());
    }

    bind(item) {
        const e = item.element;
        e.addEventListener('mousedown', (ev) => {
            ev.preventDefault();
            ev.stopPropagation();
            if (item.entry.level !== 1) return;
            if (!item.popup) return;
            if (e.classList.contains('open')) {
                this.close();
            } else {
                this.openTitle(item);
            }
        });
        e.addEventListener('mouseup', (ev) => {
            ev.stopPropagation();
            if (item.popup) return;
            if (item.entry.level === 1 || this.active) this.activate(item);
        });
        e.addEventListener('mouseenter', () => {
            if (!this.active) return;
            if (item.entry.level === 1) {
                // Another title takes over the open menu; one without a menu is only marked.
                if (!e.classList.contains('open')) this.openTitle(item);
                return;
            }
            this.hover(item);
        });
        e.addEventListener('mouseleave', () => {
            if (item.entry.level !== 1 && !item.popup) e.classList.remove('hot');
        });
    }

    // The entries of the popup that holds item, in order.
    siblings(item) {
        return this.items.filter((i) => i.element.parentElement === item.element.parentElement);
    }

    // Each title as wide as its caption in whole pixels, as the window's bar measures it, so the
    // titles do not drift from the window's one by one. Once the fonts are in and the bar shows.
    measure() {
        for (const t of this.titles) {
            t.element.style.width = '';
            const label = t.element.querySelector(':scope > .label');
            t.element.style.width = `${Math.ceil(label.getBoundingClientRect().width) + 8}px`;
        }
    }

    // Remembers where the focus was before it came to the menu bar, to give it back there.
    remember() {
        if (!this.bar.contains(document.activeElement)) this.returnTo = document.activeElement;
    }

    openTitle(item) {
        this.remember();
        this.close(false);
        this.active = true;
        item.element.classList.add('open');
        this.expanded(item, true);
        item.element.focus({ preventScroll: true });
    }

    expanded(item, open) {
        if (item.popup) item.element.setAttribute('aria-expanded', String(open));
    }

    // The bar has the focus on a title, no menu open (F10, Alt, or Escape from a menu).
    focusTitle(item) {
        this.remember();
        this.close(false);
        this.active = true;
        item.element.classList.add('hot');
        item.element.focus({ preventScroll: true });
    }

    hover(item) {
        for (const s of this.siblings(item)) {
            if (s === item) continue;
            s.element.classList.remove('hot');
            this.closeBelow(s);
        }
        item.element.classList.add('hot');
        item.element.focus({ preventScroll: true });
        if (item.popup && item.enabled) {
            item.element.classList.add('open');
            this.expanded(item, true);
        }
    }

    closeBelow(item) {
        item.element.classList.remove('open');
        this.expanded(item, false);
        for (const e of item.element.querySelectorAll('.open, .hot')) e.classList.remove('open', 'hot');
        for (const e of item.element.querySelectorAll('[aria-expanded="true"]')) e.setAttribute('aria-expanded', 'false');
    }

    // Closes every menu; unless told otherwise the focus goes back where it was before.
    close(giveBack = true) {
        this.active = false;
        for (const e of this.bar.querySelectorAll('.open, .hot')) e.classList.remove('open', 'hot');
        for (const e of this.bar.querySelectorAll('[aria-expanded="true"]')) e.setAttribute('aria-expanded', 'false');
        if (giveBack && this.bar.contains(document.activeElement)) {
            const back = this.returnTo;
            this.returnTo = null;
            if (back && back.isConnected && back !== document.body) {
                back.focus({ preventScroll: true });
            } else {
                document.activeElement.blur();
            }
        }
    }

    // A leaf entry chosen: the menus close and its command runs, unless the entry is greyed.
    activate(item) {
        if (!item.enabled) return;
        this.close();
        item.action?.();
    }

    show(k, enabled, checked) {
        const item = this.items[k];
        item.enabled = enabled;
        item.element.setAttribute('aria-disabled', String(!enabled));
        if (item.entry.checkable) {
            item.element.setAttribute('aria-checked', String(checked));
            item.check.textContent = checked ? '\u2713' : '';
        }
    }

    // The keyboard on the menu bar: F10 or Alt alone focuses the first title; on the bar the arrows
    // move between titles and Return, Space or Down opens one; in a menu the arrows move, Return
    // chooses, Escape closes and gives the focus back. True when the key was the menu bar's.
    key(ev) {
        const plain = !ev.ctrlKey && !ev.altKey && !ev.shiftKey && !ev.metaKey;
        if (ev.key !== 'Alt') this.altAlone = false;
        if (ev.key === 'Alt' && !ev.ctrlKey && !ev.shiftKey && !ev.metaKey) this.altAlone = true;
        if (ev.key === 'F10' && plain) {
            if (this.active) {
                this.close();
            } else {
                this.focusTitle(this.titles[0]);
            }
            return true;
        }
        if (!this.active) return false;
        const open = [...this.bar.querySelectorAll('.open')];
        const title = this.items.find((i) => i.element === open[0]);
        if (!title) return this.barKey(ev);
        const deepest = open.length > 0 ? this.items.find((i) => i.element === open[open.length - 1]) : null;
        const hot = [...this.bar.querySelectorAll('.hot')].pop();
        const hotItem = hot ? this.items.find((i) => i.element === hot) : null;
        const list = hotItem ? this.siblings(hotItem) : deepest?.popup ? this.items.filter((i) => i.element.parentElement === deepest.popup) : [];
        const titles = this.titles;
        const move = (d) => {
            // A greyed entry is passed over, as the window's menus do.
            const usable = list.filter((i) => i === hotItem || i.element.getAttribute('aria-disabled') !== 'true');
            if (usable.length === 0) return;
            const at = hotItem ? usable.indexOf(hotItem) : d > 0 ? -1 : 0;
            const next = usable[(at + d + usable.length) % usable.length];
            this.hover(next);
            this.closeBelow(next);
        };
        switch (ev.key) {
            case 'Escape':
            case 'Tab':
                this.close();
                return true;
            case 'ArrowDown':
                move(1);
                return true;
            case 'ArrowUp':
                move(-1);
                return true;
            case 'ArrowRight':
                if (hotItem?.popup) {
                    hotItem.element.classList.add('open');
                    this.expanded(hotItem, true);
                    const first = this.items.find((i) => i.element.parentElement === hotItem.popup);
                    if (first) this.hover(first);
                } else {
                    const next = titles[(titles.indexOf(title) + 1) % titles.length];
                    this.step(next);
                }
                return true;
            case 'ArrowLeft':
                if (hotItem && hotItem.element.parentElement.parentElement !== title.element) {
                    hotItem.element.classList.remove('hot');
                    const parent = this.items.find((i) => i.popup === hotItem.element.parentElement);
                    if (parent) {
                        this.closeBelow(parent);
                        parent.element.classList.add('hot');
                        parent.element.focus({ preventScroll: true });
                    }
                } else {
                    const prev = titles[(titles.indexOf(title) - 1 + titles.length) % titles.length];
                    this.step(prev);
                }
                return true;
            case 'Enter':
            case ' ':
                if (!hotItem && !title.popup) {
                    this.activate(title);
                } else if (hotItem?.popup) {
                    hotItem.element.classList.add('open');
                    this.expanded(hotItem, true);
                    const first = this.items.find((i) => i.element.parentElement === hotItem.popup);
                    if (first) this.hover(first);
                } else if (hotItem) {
                    this.activate(hotItem);
                }
                return true;
            default:
                return false;
        }
    }

    // To another title with a menu open: its menu opens with its first entry marked; a title
    // without a menu is only focused.
    step(next) {
        if (next.popup) {
            this.openTitle(next);
            const first = this.items.find((i) => i.element.parentElement === next.popup);
            if (first) this.hover(first);
        } else {
            this.focusTitle(next);
        }
    }

    // A title has the focus and no menu is open.
    barKey(ev) {
        const at = this.titles.findIndex((i) => i.element.classList.contains('hot'));
        const title = this.titles[Math.max(0, at)];
        const go = (d) => this.focusTitle(this.titles[(this.titles.indexOf(title) + d + this.titles.length) % this.titles.length]);
        switch (ev.key) {
            case 'ArrowRight':
                go(1);
                return true;
            case 'ArrowLeft':
                go(-1);
                return true;
            case 'Home':
                this.focusTitle(this.titles[0]);
                return true;
            case 'End':
                this.focusTitle(this.titles[this.titles.length - 1]);
                return true;
            case 'Enter':
            case ' ':
            case 'ArrowDown':
            case 'ArrowUp': {
                if (!title.popup) {
                    if (ev.key === 'Enter' || ev.key === ' ') this.activate(title);
                    return true;
                }
                this.openTitle(title);
                const entries = this.items.filter((i) => i.element.parentElement === title.popup);
                const first = ev.key === 'ArrowUp' ? entries[entries.length - 1] : entries[0];
                if (first) this.hover(first);
                return true;
            }
            case 'Escape':
            case 'Tab':
                this.close();
                return true;
            default:
                return false;
        }
    }

    // Alt released with no other key between: the bar takes the focus, or gives it back.
    keyUp(ev) {
        if (ev.key !== 'Alt' || !this.altAlone) return false;
        this.altAlone = false;
        if (this.active) {
            this.close();
        } else {
            this.focusTitle(this.titles[0]);
        }
        return true;
    }
}

// --- the page ------------------------------------------------------------------------------------

// "Ctrl+A", "Alt+E", "F1" for a key event. A letter is the one the key types; where a held Alt
// (Option) makes the key type another character, the letter on its place stands in.
// The command table's key names (Qt's) that a browser names otherwise.
const DOM_KEYS = { PgDown: 'PageDown', PgUp: 'PageUp', Right: 'ArrowRight', Left: 'ArrowLeft' };

function keyName(ev) {
    let key = ev.key.length === 1 ? ev.key.toUpperCase() : ev.key;
    if (!/^[A-Z]$/.test(key) && /^Key[A-Z]$/.test(ev.code)) key = ev.code.slice(3);
    return `${ev.ctrlKey ? 'Ctrl+' : ''}${ev.altKey ? 'Alt+' : ''}${ev.shiftKey ? 'Shift+' : ''}${ev.metaKey ? 'Meta+' : ''}${key}`;
}

class Page {
    constructor(core, manual) {
        this.core = core;
        this.manual = manual;
        this.timer = 0;
        // Lessons read from a file or an address, counted: a read overtaken by a later choice opens nothing.
        this.lessonReads = 0;
        this.ratio = window.devicePixelRatio;
        this.origin = [0, 0];
        this.description = JSON.parse(core.description());
        this.bundled = JSON.parse(core.lessons());
        this.build();
    }

    build() {
        const d = this.description;
        document.title = d.window.caption;
        document.getElementById('caption').textContent = d.window.caption;
        const client = document.getElementById('client');
        client.dataset.name = d.window.name;
        // Named as the window names its client area, so the panels' groups have one group round them.
        client.setAttribute('role', 'group');
        client.setAttribute('aria-label', d.window.accessibleName);
        const [, , cw, ch] = d.window.pixels;
        client.style.width = `${cw}px`;
        client.style.height = `${ch}px`;
        client.style.background = colour(d.window.back);
        client.style.setProperty('--lamp-rim', colour(d.window.lampRim));

        // Each button, menu entry and shortcut is bound to what it does once, here, by its name.
        this.local = new Set(d.menu.filter((m) => m.local).map((m) => m.name));
        this.documents = new Map(d.documents.map((doc) => [doc.name, doc]));
        // The History panel's own controls act through go(); its menu entry opens it.
        const entries = new Set(d.menu.map((m) => m.name));
        this.opensHistory = new Set(d.history.commands.map((c) => c.name).filter((name) => entries.has(name)));
        this.actions = new Map();
        const bound = (name) => {
            if (!this.actions.has(name)) this.actions.set(name, this.actionFor(name));
            return this.actions.get(name);
        };
        const byName = new Map();
        // A panel's frame and a link's bar have commands too: a click answers a lesson's question.
        const commanded = new Set(d.commands.map((c) => c.name));
        this.controls = d.controls.map((c) => {
            const made = makeControl(c, d);
            (c.container === null ? client : byName.get(c.container).element).appendChild(made.element);
            byName.set(c.name, made);
            if (made.kind === 'button' || commanded.has(c.name)) made.element.addEventListener('click', bound(c.name));
            return made;
        });
        this.byName = byName;
        this.values = new ValueCanvas(SANS, colour, colour(d.window.lampRim));
        const described = new Map(d.controls.map((c) => [c.name, c]));
        d.controls.forEach((c, i) => {
            if (!drawnOnCanvas(c)) return;
            // Over its panel: the canvas then covers no more than the panels do.
            const holder = c.container === null ? null : described.get(c.container);
            if (holder) this.values.add(this.controls[i], c, byName.get(holder.name).element, holder.client);
            else this.values.add(this.controls[i], c, client, [0, 0, cw, ch]);
        });
        // The canvas draws the values unless the document must: under forced colours, or when
        // the address asks for it ("?render=document").
        const byDocument = new URLSearchParams(location.search).get('render') === 'document';
        const forced = matchMedia('(forced-colors: active)');
        const choose = () => this.drawValues(!byDocument && !forced.matches);
        forced.addEventListener('change', choose);
        choose();
        this.tabOrder = this.controls.filter((c) => c.tab >= 0).sort((a, b) => a.tab - b.tab);
        // One button at a time is in the browser's tab sequence (the page walks the rest itself),
        // so that Tab leaves the window after its last button and Shift+Tab before its first.
        for (const c of this.tabOrder) c.element.tabIndex = -1;
        this.tabOrder[0].element.tabIndex = 0;
        client.addEventListener('focusout', (ev) => {
            if (!client.contains(ev.relatedTarget)) this.tabEnds(this.tabOrder.filter((c) => !c.element.disabled));
        });
        client.addEventListener('focusin', (ev) => {
            for (const c of this.tabOrder) c.element.tabIndex = c.element === ev.target ? 0 : -1;
        });

        // Shortcuts from the command table; the access key of "&Exit" comes with its caption.
        const shortcuts = new Map();
        this.shortcuts = new Map();
        // The presenter's keys (Next, Previous) are the arrows too, which belong to a text field or
        // the History's controls while one has the focus.
        this.presenterKeys = new Set();
        for (const c of [...d.commands, ...d.history.commands]) {
            if (!c.shortcut) continue;
            const keys = c.shortcut.split('; ').map((k) => DOM_KEYS[k] ?? k);
            if (keys.length === 1) shortcuts.set(c.name, c.shortcut);
            if (c.accessKey) continue;
            for (const k of keys) {
                this.shortcuts.set(k, bound(c.name));
                if (k !== c.shortcut || keys.length > 1) this.presenterKeys.add(k);
            }
            const button = byName.get(c.name);
            if (button && keys.length > 1) button.element.setAttribute('aria-keyshortcuts', keys.join(' '));
        }
        // The entries that write a document offer it as a download.
        for (const doc of d.documents) {
            if (!doc.shortcut) continue;
            shortcuts.set(doc.name, doc.shortcut);
            this.shortcuts.set(doc.shortcut, bound(doc.name));
        }
        // The page's own entries (the legend, fitting to the screen) run no command of the core.
        for (const m of d.menu) if (m.local && m.shortcut) this.shortcuts.set(m.shortcut, bound(m.name));
        const entryActions = d.menu.map((m) => (m.submenu ? undefined : bound(m.name)));
        this.menu = new MenuBar(document.getElementById('menubar'), d.menu, shortcuts, entryActions);
        for (const [key, k] of this.menu.accessKeys) this.shortcuts.set(`Alt+${key}`, bound(d.menu[k].name));

        this.history = new HistoryPanel(
            d.history,
            (name, arg) => this.historyCommand(name, arg),
            (first, count) => JSON.parse(this.core.historyRows(first, count)),
            { eventAt: (tick) => this.core.chartEvent(tick), words: (n) => this.core.eventWords(n) },
        );
        // In reading order: the window, the History, then the lessons and their links.
        document.getElementById('window').after(this.history.element);
        this.historyOpen = false;

        document.addEventListener('keydown', (ev) => this.key(ev));
        document.addEventListener('keyup', (ev) => {
            if (document.body.dataset.state === 'ready' && this.menu.keyUp(ev)) ev.preventDefault();
        });
        this.buildLegend(d.legend);
        this.fit();
        window.addEventListener('resize', () => this.fit());
        document.addEventListener('fullscreenchange', () => this.fit());
        document.getElementById('again').addEventListener('click', () => this.start());
        this.buildLessons();
        document.addEventListener('visibilitychange', () => {
            if (!document.hidden) this.wake();
        });
    }

    // The program from its start: a fresh simulation, every control brought to its state.
    start() {
        clearTimeout(this.timer);
        this.core.create();
        if (!this.manual) this.core.advance(performance.now());
        document.getElementById('ended').hidden = true;
        document.getElementById('window').hidden = false;
        document.getElementById('lessons').hidden = false;
        document.getElementById('legend').hidden = false;
        this.menu.measure();
        this.fit();
        this.render();
        // As in the window: the focus starts on Panel 1's FIRE, where Space presses it.
        this.byName.get('cmdFire(0)').element.focus({ preventScroll: true, focusVisible: false });
        this.schedule();
    }

    // The legend beside the window: each colour with the kinds it stands for, then the lamps and
    // the queue boxes.
    buildLegend(legend) {
        const box = document.getElementById('legend');
        box.tabIndex = -1;
        element('h2', '', box).textContent = legend.title;
        const list = element('ul', '', box);
        for (const line of legend.lines) {
            const li = element('li', line.colour ? 'swatch' : 'note', list);
            if (line.colour) {
                const sample = element('span', 'sample', li);
                sample.style.background = colour(line.colour);
                sample.style.color = colour(line.text);
                sample.dataset.back = line.colour;
                sample.textContent = '1';
                sample.setAttribute('aria-hidden', 'true');
            }
            element('span', 'words', li).textContent = line.words;
        }
    }

    // The window at its design size while the view has room for it; narrower views, and full
    // screen, scale it uniformly (CSS zoom lays it out again at that size, so it stays sharp and
    // every click lands where it is drawn), and nothing scrolls sideways. An open History stands
    // beside it where the network keeps at least 60% of its size next to it; elsewhere it is a
    // pane along the bottom of the view (collapsible) and the window scales to the room above it,
    // so neither covers the other.
    fit() {
        const w = document.getElementById('window');
        const stage = document.getElementById('stage');
        const desk = document.getElementById('desk');
        const h = this.history.element;
        w.style.zoom = '';
        h.style.zoom = '';
        this.history.shorten(0);
        desk.style.paddingBottom = '';
        const full = document.fullscreenElement === stage;
        const { width, height } = w.getBoundingClientRect();
        if (width === 0) return;
        const style = getComputedStyle(desk);
        const pads = full ? 0 : parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
        const view = (full ? window.innerWidth : document.documentElement.clientWidth) - pads;
        const open = !h.hidden;
        h.classList.remove('sheet');
        stage.classList.remove('beside');
        const gap = 16;
        const hw = open ? h.getBoundingClientRect().width : 0;
        const beside = open && (view - hw - gap) / width >= 0.6;
        let room = view;
        let below = 0; // the height the bottom pane takes
        if (beside) {
            stage.classList.add('beside');
            room -= hw + gap;
        } else if (open) {
            h.classList.add('sheet');
            const hz = Math.min(1, view / hw);
            if (Math.abs(hz - 1) > 1e-3) h.style.zoom = String(hz);
            // Along the bottom it takes at most 40% of the view's height (300 px at least, a dozen
            // rows): its list is shortened.
            const over = h.getBoundingClientRect().height - Math.max(300, window.innerHeight * 0.4);
            if (over > 0) this.history.shorten(over / hz);
            below = h.getBoundingClientRect().height;
            desk.style.paddingBottom = `${below + gap}px`;
        }
        const lessons = document.getElementById('lessons').getBoundingClientRect().height;
        // A pixel to spare: each control's edges round on their own at the scale.
        let z = Math.min(1, (room - 1) / width);
        const tall = window.innerHeight - below - (full ? 0 : parseFloat(style.paddingTop) + gap) - lessons - 10;
        if (full && beside) {
            // On a projector the History grows with the window, the two side by side.
            z = Math.min((view - gap - 1) / (width + hw), tall / height);
            h.style.zoom = String(z);
        } else if (full) {
            z = Math.min(room / width, tall / height);
        } else if (open && !beside) {
            z = Math.min(z, Math.max(0.25, tall / height));
        }
        if (Math.abs(z - 1) > 1e-3) w.style.zoom = String(z);
        this.ratio = window.devicePixelRatio * z;
        // Where the client area starts on the page, in its own pixels.
        const at = document.getElementById('client').getBoundingClientRect();
        this.origin = [(at.left + window.scrollX) / z, (at.top + window.scrollY) / z];
        this.values.scale(this.ratio, this.origin);
        document.body.dataset.zoom = String(Math.round(z * 1000) / 1000);
    }

    // The page's own menu entries.
    localCommand(name) {
        if (name === 'mnuLegend') {
            const box = document.getElementById('legend');
            box.scrollIntoView({ block: 'nearest' });
            box.focus({ preventScroll: true });
        } else if (name === 'mnuSaveChart') {
            this.askChartSpan();
        } else if (name === 'mnuFitToScreen') {
            // The window with the History and the lessons: all of them stay in view.
            const stage = document.getElementById('stage');
            if (document.fullscreenElement) {
                document.exitFullscreen().catch(() => {});
            } else if (stage.requestFullscreen) {
                stage.requestFullscreen().catch(() => this.fit());
            }
        }
    }

    // Extras -> Save Chart: the whole run kept, or (with the History open) the span its chart shows.
    askChartSpan() {
        if (!this.historyOpen || !this.history.chart) {
            this.saveChart(false);
            return;
        }
        const ask = document.getElementById('chart-span');
        ask.returnValue = '';
        ask.onclose = () => {
            if (ask.returnValue === 'whole' || ask.returnValue === 'shown') this.saveChart(ask.returnValue === 'shown');
        };
        ask.showModal();
    }

    // The chart's SVG (the trace tool's bytes for the same run) as a download; returns its text.
    saveChart(shown) {
        if (!this.manual) this.core.advance(performance.now());
        const [from, to] = shown ? this.history.chart.spanInView() : [-1, 0];
        const svg = this.core.chartSvg(from, to);
        const url = URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' }));
        const a = document.createElement('a');
        a.href = url;
        a.download = 'kelvara-chart.svg';
        a.hidden = true;
        document.body.appendChild(a);
        a.click();
        a.remove();
        setTimeout(() => URL.revokeObjectURL(url), 0);
        this.lastDownload = { file: a.download, text: svg };
        return svg;
    }

    // Sleeps until the next tick is due; no timer running means nothing to wake for.
    schedule() {
        clearTimeout(this.timer);
        if (this.manual) return;
        const due = this.core.nextDue();
        if (due < 0) return;
        this.timer = setTimeout(() => this.wake(), Math.max(0, due - performance.now()));
    }

    wake() {
        if (this.manual) return;
        if (this.core.advance(performance.now()) > 0) this.render();
        this.schedule();
    }

    // What a click on the control or menu entry `name` (or its shortcut) does, found once when the
    // page builds it: the page's own entry, a lesson, opening the History panel, or the command of
    // the core the control is bound to (by its binding id, the same in every run). Nothing once the
    // program has ended.
    actionFor(name) {
        const unlessEnded = (act) => () => {
            if (document.body.dataset.state !== 'ended') act();
        };
        if (this.local.has(name)) return unlessEnded(() => this.localCommand(name));
        if (this.documents.has(name)) return unlessEnded(() => this.saveDocument(this.documents.get(name)));
        if (name === 'mnuOpenLesson') return unlessEnded(() => document.getElementById('lesson-file').click());
        const bundled = /^mnuLesson\((\d+)\)$/.exec(name);
        if (bundled) {
            const b = this.bundled[Number(bundled[1])];
            return unlessEnded(() => {
                ++this.lessonReads;
                if (b) this.openLesson(b.text, `${b.name}.txt`, b.name);
            });
        }
        if (this.opensHistory.has(name)) {
            const open = () => {
                if (this.core.history(name, 0)) this.historyOpen = true;
            };
            return unlessEnded(() => {
                const before = document.activeElement;
                this.perform(open);
                // Ctrl+H takes the keyboard into the History; Escape there gives it back.
                if (!this.history.element.contains(before)) this.beforeHistory = before;
                this.fit();
                this.history.focusFirst();
            });
        }
        const control = this.core.bind(name);
        return unlessEnded(() => this.perform(() => this.core.perform(control)));
    }

    // A command of the core: the time is brought up to now first, so a timer the command starts
    // counts from this moment.
    perform(call) {
        if (!this.manual) this.core.advance(performance.now());
        call();
        this.render();
        this.schedule();
    }

    // The control or menu entry of that name, as a click on it (for tests and the console).
    command(name) {
        (this.actions.get(name) ?? this.actionFor(name))();
    }

    // --- lessons ---

    buildLessons() {
        const list = document.getElementById('lesson-list');
        for (const b of this.bundled) {
            const a = element('a', '', list);
            const url = new URL(location.href);
            url.searchParams.set('lesson', b.name);
            url.hash = '';
            a.href = url.href;
            a.textContent = b.title;
            a.addEventListener('click', (ev) => {
                ev.preventDefault();
                history.replaceState(null, '', a.href);
                ++this.lessonReads;
                this.openLesson(b.text, `${b.name}.txt`, b.name);
            });
        }
        const picker = document.getElementById('lesson-file');
        document.getElementById('open-lesson').addEventListener('click', () => picker.click());
        picker.addEventListener('change', () => {
            if (picker.files.length === 1) this.openLessonFile(picker.files[0]);
            picker.value = '';
        });
        document.getElementById('copy-lesson').addEventListener('click', () => this.copyLessonLink());
        // A file dropped anywhere on the page opens as a lesson.
        document.addEventListener('dragover', (ev) => {
            if (ev.dataTransfer?.types.includes('Files')) ev.preventDefault();
        });
        document.addEventListener('drop', (ev) => {
            const files = ev.dataTransfer?.files;
            if (!files || files.length === 0) return;
            ev.preventDefault();
            if (files.length === 1) this.openLessonFile(files[0]);
        });
        window.addEventListener('hashchange', () => this.lessonFromAddress());
    }

    // The lesson the address names, if any: "#lesson=" with the text compressed (as "Copy link"
    // writes it) or URL-encoded (as it may be typed), or "?lesson=NAME" for a bundled one.
    async lessonFromAddress() {
        const read = ++this.lessonReads;
        const lesson = await this.readAddress();
        // Only the newest of the reads under way opens (an address changed twice in a hurry).
        if (read === this.lessonReads) this.openFromAddress(lesson);
    }

    // What the address holds: { bytes, name, bundled }, { problem }, or null for no lesson.
    async readAddress() {
        if (location.hash.startsWith('#lesson=')) {
            const read = await lessonInAddress(location.hash.slice('#lesson='.length));
            if (read.problem) return { problem: `the link: error: ${read.problem}` };
            return { bytes: read.bytes, name: 'the link', bundled: null };
        }
        const name = new URLSearchParams(location.search).get('lesson');
        if (name === null) return null;
        const b = this.bundled.find((l) => l.name === name);
        if (b) return { bytes: b.text, name: `${b.name}.txt`, bundled: b.name };
        const known = this.bundled.map((l) => l.name).join(', ');
        return { problem: `${name}: error: no lesson of that name comes with the program; they are ${known}` };
    }

    openFromAddress(read) {
        if (read === null) return;
        if (read.problem) {
            this.refuseLesson(read.problem);
        } else {
            this.openLesson(read.bytes, read.name, read.bundled);
        }
    }

    // The file's bytes as they are, as the window reads them: the core alone decides what they say.
    async openLessonFile(file) {
        const read = ++this.lessonReads;
        const bytes = new Uint8Array(await file.slice(0, LESSON_LIMIT + 1).arrayBuffer());
        if (read === this.lessonReads) this.openLesson(bytes, file.name);
    }

    // The core reads the lesson (text or bytes); a refused one has changed nothing, and one box
    // says why. bundled: the name of the lesson that comes with the program, if it is one.
    openLesson(lesson, name, bundled = null) {
        if (document.body.dataset.state === 'ended') return false;
        if (!this.manual) this.core.advance(performance.now());
        const bytes = typeof lesson === 'string' ? new TextEncoder().encode(lesson) : lesson;
        const why = this.core.openLesson(bytes, name);
        this.render();
        this.schedule();
        if (why) {
            this.refuseLesson(why);
            return false;
        }
        this.lesson = { bytes, bundled };
        const notes = this.core.lessonNotes(bytes, name);
        if (notes) this.noteLesson(notes);
        document.getElementById('copy-lesson').disabled = false;
        document.getElementById('lesson-link').hidden = true;
        document.getElementById('lesson-note').textContent = '';
        return true;
    }

    // The box that lists a refused lesson's errors, saying instead that the lesson opened and what
    // of it the author may want to mend.
    noteLesson(notes) {
        document.getElementById('lesson-errors-head').textContent =
            'The lesson opened. Some of its captions are longer than the box shows at once: they are drawn smaller and scroll.';
        document.getElementById('lesson-errors-text').textContent = notes.trimEnd();
        const box = document.getElementById('lesson-errors');
        if (!box.open) box.showModal();
    }

    // Save Run…, Save as Lesson… (its one choice asked first) and the History's exports.
    saveDocument(doc) {
        if (!doc.lesson) {
            this.download(doc.name, false);
            return;
        }
        const box = document.getElementById('save-lesson');
        box.returnValue = '';
        box.onclose = () => {
            if (box.returnValue === 'save') this.download(doc.name, document.getElementById('cue-each').checked);
        };
        if (!box.open) box.showModal();
    }

    // The document as the core writes it of the run kept up to now, offered as a file to keep.
    download(name, cueEach) {
        if (!this.manual) this.core.advance(performance.now());
        const when = `${new Date().toISOString().slice(0, 19).replace('T', ' ')} UTC`;
        const doc = JSON.parse(this.core.document(name, cueEach ? 1 : 0, when));
        if (doc.problem) {
            document.getElementById('save-errors-text').textContent = doc.problem;
            const box = document.getElementById('save-errors');
            if (!box.open) box.showModal();
            return;
        }
        const type = doc.file.endsWith('.csv') ? 'text/csv' : 'text/plain';
        const url = URL.createObjectURL(new Blob([doc.text], { type: `${type};charset=utf-8` }));
        const a = document.createElement('a');
        a.href = url;
        a.download = doc.file;
        a.hidden = true;
        document.body.appendChild(a);
        a.click();
        a.remove();
        setTimeout(() => URL.revokeObjectURL(url), 0);
        this.lastDownload = { file: doc.file, text: doc.text };
    }

    refuseLesson(why) {
        document.getElementById('lesson-errors-head').textContent = 'The lesson could not be opened; nothing was changed.';
        document.getElementById('lesson-errors-text').textContent = why.trimEnd();
        const box = document.getElementById('lesson-errors');
        if (!box.open) box.showModal();
    }

    // The address of the lesson opened last: "?lesson=NAME" for a bundled one; for any other this
    // page with the lesson's whole text, compressed, after "#lesson=".
    async lessonLink() {
        if (this.lesson === undefined) return null;
        const url = new URL(location.href);
        url.hash = '';
        if (this.lesson.bundled !== null) {
            url.searchParams.set('lesson', this.lesson.bundled);
            return url.href;
        }
        url.searchParams.delete('lesson');
        url.hash = `lesson=${await packLesson(this.lesson.bytes)}`;
        return url.href;
    }

    async copyLessonLink() {
        const link = await this.lessonLink();
        if (link === null) return;
        const note = document.getElementById('lesson-note');
        const field = document.getElementById('lesson-link');
        if (link.length > LINK_LIMIT) {
            // Such a link would not open: say so rather than copy it.
            this.copiedLink = null;
            field.hidden = true;
            note.textContent =
                `This lesson is too long for a link (${link.length.toLocaleString('en')} characters; browsers open ` +
                `at most about ${LINK_LIMIT.toLocaleString('en')}): share the file instead.`;
            return;
        }
        this.copiedLink = link;
        try {
            await navigator.clipboard.writeText(link);
            note.textContent = 'Link copied.';
        } catch {
            // No clipboard here: the link is shown to be copied by hand.
            field.value = link;
            field.hidden = false;
            field.select();
            note.textContent = 'Copy the link from the box.';
        }
    }

    // A control of the History panel: a move through the run's history, or closing the panel.
    historyCommand(name, arg) {
        if (document.body.dataset.state === 'ended') return;
        if (!this.manual) this.core.advance(performance.now());
        this.core.history(name, arg);
        const inside = this.history.element.contains(document.activeElement);
        this.render();
        if (name === 'close') {
            this.historyOpen = false;
            this.fit();
            if (inside) {
                const back = this.beforeHistory;
                if (back?.isConnected && !back.disabled && back.checkVisibility()) back.focus();
                else this.byName.get('cmdFire(0)').element.focus();
            }
        }
        this.schedule();
    }

    runFor(ms) {
        const fired = this.core.runFor(ms);
        this.render();
        return fired;
    }

    render() {
        const changes = JSON.parse(this.core.changes());
        for (const [i, f] of changes.controls) this.show(this.controls[i], f);
        this.values.paint();
        for (const [k, enabled, checked] of changes.menu) this.menu.show(k, enabled, checked);
        // Nothing of the History panel is asked for until it is first opened.
        if (this.historyOpen) {
            const was = this.history.element.hidden;
            const s = JSON.parse(this.core.historyState());
            this.history.show(s);
            if (was !== this.history.element.hidden) this.fit();
            // The chart follows the run only while the panel shows; live, with the list's time, a few
            // times a second.
            if (s.open && (s.past || s.reset || s.time !== undefined)) {
                this.history.chart?.update(JSON.parse(this.core.chartState()), s.past);
            }
        }
        if (changes.ended) {
            this.end();
        } else if (document.body.dataset.state !== 'ready') {
            document.body.dataset.state = 'ready';
        }
    }

    // Who draws the values of the controls the canvas can draw: it (on) or the document.
    drawValues(on) {
        if (!this.values.use(on)) return;
        document.getElementById('client').classList.toggle('canvas-values', on);
        for (const c of this.values.all) {
            // The document shows them all as they are now, or nothing under the canvas.
            if (on) {
                if (c.text) c.text.data = '';
            } else {
                this.showInDocument(c, c.value);
            }
        }
    }

    show(c, f) {
        if (c.value) {
            this.values.note(c, f);
            if (this.values.on) {
                if (f.name !== undefined) c.element.setAttribute('aria-label', f.name);
                if (f.visible !== undefined) c.element.classList.toggle('hidden', !f.visible);
                return;
            }
        }
        this.showInDocument(c, f);
    }

    showInDocument(c, f) {
        const e = c.element;
        if (f.text !== undefined && c.text) c.text.data = f.text;
        if (f.text !== undefined && e.classList.contains('wrap')) this.fitCaption(e);
        if (f.back !== undefined && (c.kind === 'textbox' || c.kind === 'token' || c.kind === 'label')) {
            e.style.backgroundColor = colour(f.back);
            // Under forced colours the kind is drawn as a border pattern (kelvara.css).
            e.dataset.back = f.back;
        }
        if (f.fore !== undefined) e.style.color = colour(f.fore);
        if (f.name !== undefined) e.setAttribute('aria-label', f.name);
        if (f.tip !== undefined) e.title = f.tip;
        if (f.rect !== undefined && c.kind === 'token') {
            // On whole device pixels: at a ratio of 1.5 a whole CSS pixel is half a device pixel
            // now and then, and the token's edge would blur and sharpen as it moves.
            const [x, y] = f.rect;
            const r = this.ratio;
            const [ox, oy] = this.origin;
            const dx = Math.round((ox + x) * r) / r - ox - c.pixels[0];
            const dy = Math.round((oy + y) * r) / r - oy - c.pixels[1];
            e.style.transform = `translate(${dx}px, ${dy}px)`;
        }
        if (f.visible !== undefined) e.classList.toggle('hidden', !f.visible);
        if (f.enabled !== undefined && c.kind === 'button') {
            // A greyed button would drop the focus to the page: it goes on within the panel instead.
            if (!f.enabled && document.activeElement === e) this.focusAfterGrey(c);
            e.disabled = !f.enabled;
            if (f.enabled && c === this.greyedFrom && document.activeElement === this.parkedOn) e.focus();
        }
        if (f.lit !== undefined) e.classList.toggle('lit', f.lit);
    }

    // A caption too long for its box is drawn smaller, down to the description's floor, and then
    // scrolls (the box scrolls as any element does).
    fitCaption(e) {
        const full = Number(e.dataset.px ?? (e.dataset.px = parseFloat(getComputedStyle(e).fontSize)));
        let size = full;
        e.style.fontSize = `${size}px`;
        e.scrollTop = 0;
        const floor = full * this.description.captionFloor;
        while (e.scrollHeight > e.clientHeight + 1 && size > floor) {
            size = Math.max(floor, size - 0.5);
            e.style.fontSize = `${size}px`;
        }
        e.classList.toggle('scrolls', e.scrollHeight > e.clientHeight + 1);
    }

    // The next enabled button of the panel in the tab order, round to the first, but never End (a
    // second Enter on ▶ Next must not end the lesson); the focus comes back to the greyed button
    // when it is enabled again, if it has stayed where it went.
    focusAfterGrey(c) {
        if (c.element !== this.parkedOn || !this.greyedFrom) this.greyedFrom = c;
        const ring = this.tabOrder.filter((o) => o.element.parentElement === c.element.parentElement);
        const at = ring.indexOf(c);
        for (let k = 1; k < ring.length; ++k) {
            const o = ring[(at + k) % ring.length];
            if (o.name === 'cmdEndDemo' || o.element.disabled || !o.element.checkVisibility({ visibilityProperty: true })) continue;
            o.element.focus();
            this.parkedOn = o.element;
            return;
        }
        this.parkedOn = null;
    }

    shown(name) {
        const c = this.byName.get(name);
        if (!c) throw new Error(`no control ${name}`);
        if (c.value) return ValueCanvas.shown(c);
        return null;
    }

    // A page cannot close itself: it says the program has ended and offers to start again.
    end() {
        clearTimeout(this.timer);
        this.menu.close();
        // Out of full screen, where "Start again" could not be reached.
        if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
        this.history.element.hidden = true;
        this.historyOpen = false;
        document.getElementById('window').hidden = true;
        document.getElementById('lessons').hidden = true;
        document.getElementById('legend').hidden = true;
        document.getElementById('ended').hidden = false;
        document.body.dataset.state = 'ended';
        document.getElementById('again').focus();
    }

    key(ev) {
        if (document.body.dataset.state !== 'ready') return;
        // The keys belong to a box while it is open (why a lesson was refused, saving).
        if (document.querySelector('dialog[open]')) return;
        document.body.dataset.keyboard = '';
        if (this.menu.key(ev)) {
            ev.preventDefault();
            return;
        }
        if (ev.key === 'Tab' && !ev.ctrlKey && !ev.altKey && !ev.metaKey) {
            if (this.tab(ev.shiftKey ? -1 : 1)) ev.preventDefault();
            return;
        }
        const inHistory = this.history.element.contains(document.activeElement);
        if (ev.key === 'Escape' && inHistory) {
            ev.preventDefault();
            this.historyCommand('close', 0);
            return;
        }
        const name = keyName(ev);
        const action = this.shortcuts.get(name);
        if (action === undefined) return;
        if (this.presenterKeys.has(name) && (inHistory || document.activeElement?.matches('input, select, textarea'))) return;
        // F1 help, F5 reload, Ctrl+F find, Ctrl+A select all: the window's keys, not the browser's.
        ev.preventDefault();
        this.menu.close();
        action();
    }

    // Tab and Shift+Tab walk the buttons that can take the focus now, in the window's order.
    // After the last (before the first) the browser takes the focus on, out of the window: false
    // then, and the key is left to it.
    tab(step) {
        const open = this.tabOrder.filter((c) => !c.element.disabled && c.element.checkVisibility({ visibilityProperty: true }));
        if (open.length === 0) return false;
        const at = open.findIndex((c) => c.element === document.activeElement);
        // From anywhere else on the page the browser walks on: into the window at its first
        // button (its last with Shift+Tab), on to the History, the lessons and the links.
        if (at < 0) {
            this.tabEnds(open);
            return false;
        }
        if (at + step < 0 || at + step >= open.length) {
            // The ways in again: Tab comes to the first button, Shift+Tab to the last.
            for (const c of this.tabOrder) c.element.tabIndex = -1;
            open[0].element.tabIndex = 0;
            open[open.length - 1].element.tabIndex = 0;
            return false;
        }
        open[at + step].element.focus({ focusVisible: true });
        return true;
    }

    // The window's first and last buttons that take the focus are the ways into it from outside.
    tabEnds(open) {
        if (open.length === 0) return;
        for (const c of this.tabOrder) c.element.tabIndex = -1;
        open[0].element.tabIndex = 0;
        open[open.length - 1].element.tabIndex = 0;
    }
}

// --- the History panel ---------------------------------------------------------------------------

// The run's events in plain words and a time line, built from the description's History table;
// its controls act through the history commands (go), and show() brings it in line with what
// the core's History view reports. The list is a listbox of the core's rows: only the rows in
// sight are in the document, asked of the core (rows) when they come into sight, so a list of
// 65,536 events costs a tick no more than one of ten.
const ROW_HEIGHT = 13;

class HistoryPanel {
    // chart: what the sequence chart asks the core (eventAt, words).
    constructor(desc, go, rows, chart) {
        this.go = go;
        this.fetchRows = rows;
        this.chartCore = chart;
        this.choices = desc.choices;
        this.count = 0;
        this.current = -1;
        this.past = false;
        this.selected = new Set(); // the event numbers of the selected rows
        this.all = false; // every row selected (Ctrl+A)
        this.anchor = -1;
        this.drawn = null; // [first, last, count, current] of the rows in the document
        const e = document.createElement('section');
        e.className = 'window history';
        e.dataset.name = desc.window.name;
        e.hidden = true;
        e.setAttribute('aria-label', desc.window.caption);
        const bar = document.createElement('div');
        bar.className = 'titlebar';
        this.title = document.createElement('span');
        this.title.textContent = desc.window.caption;
        const close = document.createElement('button');
        close.type = 'button';
        close.className = 'close';
        close.title = 'Close History and return to the live run';
        close.textContent = '\u00d7';
        close.addEventListener('click', () => this.go('close', 0));
        // Folded to its title bar where it is a pane along the bottom of a small view.
        const fold = document.createElement('button');
        fold.type = 'button';
        fold.className = 'fold';
        fold.title = 'Fold the History away or open it out';
        fold.setAttribute('aria-expanded', 'true');
        fold.textContent = '\u25be';
        fold.addEventListener('click', () => {
            const folded = e.classList.toggle('folded');
            fold.setAttribute('aria-expanded', String(!folded));
            fold.textContent = folded ? '\u25b8' : '\u25be';
            window.dispatchEvent(new Event('resize'));
        });
        const buttons = document.createElement('span');
        buttons.append(fold, close);
        bar.append(this.title, buttons);
        const client = document.createElement('div');
        client.className = 'client';
        const [, , w, h] = desc.window.pixels;
        client.style.width = `${w}px`;
        client.style.height = `${h}px`;
        for (const c of desc.controls) client.appendChild(this.make(c, desc.sliderStep));
        // A mark above the time line at each of the user's commands.
        this.marks = document.createElement('div');
        this.marks.className = 'marks';
        const [x, y, w2] = desc.controls.find((c) => c.kind === 'slider').pixels;
        Object.assign(this.marks.style, { left: `${x + 8}px`, top: `${y - 2}px`, width: `${w2 - 16}px` });
        client.appendChild(this.marks);
        this.menu = this.makeMenu();
        client.appendChild(this.menu);
        // Shift with the arrow keys: one tick, wherever the focus is in the panel.
        e.addEventListener('keydown', (ev) => {
            if (!ev.shiftKey || ev.ctrlKey || ev.altKey || ev.metaKey) return;
            if (ev.key !== 'ArrowLeft' && ev.key !== 'ArrowRight') return;
            ev.preventDefault();
            ev.stopPropagation();
            this.go(ev.key === 'ArrowLeft' ? 'cmdHistoryBackTick' : 'cmdHistoryForwardTick', 0);
        });
        e.append(bar, client);
        this.element = e;
    }

    make(c, sliderStep) {
        let e;
        if (c.kind === 'chart') {
            // Picking on the chart goes to an event's moment as choosing it in the list does; the
            // list then shows it as its current row.
            this.chart = new SequenceChart(c, { ...this.chartCore, seek: (event) => this.go('lstHistory', event) });
            this[c.name] = this.chart.element;
            return this.chart.element;
        }
        if (c.kind === 'button') {
            e = document.createElement('button');
            e.type = 'button';
            e.textContent = c.caption;
            const tick = { cmdHistoryBack: 'cmdHistoryBackTick', cmdHistoryForward: 'cmdHistoryForwardTick' }[c.name];
            e.addEventListener('click', (ev) => this.go(tick && ev.shiftKey ? tick : c.name, 0));
        } else if (c.kind === 'slider') {
            e = document.createElement('input');
            e.type = 'range';
            e.step = sliderStep;
            // Its end is now, whatever the step rounds the value to.
            e.addEventListener('input', () => {
                const v = Number(e.value);
                const end = Number(e.max);
                this.go(v + Number(e.step) > end ? 'cmdHistoryNow' : c.name, v);
            });
        } else if (c.kind === 'choice') {
            e = document.createElement('select');
            for (const text of this.choices[c.name]) e.add(new Option(text));
            e.addEventListener('change', () => this.go(c.name, e.selectedIndex));
        } else if (c.kind === 'list') {
            e = document.createElement('div');
            e.className = 'events';
            e.tabIndex = 0;
            e.setAttribute('role', 'listbox');
            e.setAttribute('aria-multiselectable', 'true');
            e.setAttribute('aria-label', c.tooltip);
            this.spacer = document.createElement('div');
            this.spacer.className = 'spacer';
            this.items = document.createElement('ol');
            this.items.setAttribute('role', 'presentation');
            e.append(this.spacer, this.items);
            e.addEventListener('scroll', () => this.draw());
            e.addEventListener('click', (ev) => {
                const li = ev.target.closest('li');
                if (li) this.choose(Number(li.dataset.row), Number(li.dataset.event), ev);
            });
            e.addEventListener('keydown', (ev) => this.listKey(ev));
            e.addEventListener('contextmenu', (ev) => {
                ev.preventDefault();
                const li = ev.target.closest('li');
                if (li && !this.isSelected(Number(li.dataset.event))) this.choose(Number(li.dataset.row), Number(li.dataset.event), ev);
                this.openMenu(ev.clientX, ev.clientY);
            });
            this.list = e;
        } else {
            e = document.createElement('div');
            e.className = 'moment';
            e.textContent = c.caption;
            // A clock's readout: named for what it shows, read when asked rather than at each change.
            e.setAttribute('role', 'timer');
            e.setAttribute('aria-label', c.tooltip);
        }
        e.dataset.name = c.name;
        e.title = c.tooltip;
        const [x, y, w, h] = c.pixels;
        Object.assign(e.style, { left: `${x}px`, top: `${y}px`, width: `${w}px`, height: `${h}px` });
        this[c.name] = e;
        return e;
    }

    // Its list (and so the panel) shorter by px, down to a few rows; 0 gives back its design height.
    shorten(px) {
        const client = this.element.querySelector('.client');
        client.dataset.height ??= client.style.height;
        this.list.dataset.height ??= this.list.style.height;
        const cut = Math.max(0, Math.min(px, parseFloat(this.list.dataset.height) - 5 * ROW_HEIGHT));
        client.style.height = `${parseFloat(client.dataset.height) - cut}px`;
        this.list.style.height = `${parseFloat(this.list.dataset.height) - cut}px`;
        if (cut > 0 || px === 0) this.draw();
    }

    // Its first control that takes the focus now (the list while the buttons are greyed).
    focusFirst() {
        if (this.element.hidden) return;
        const first = [...this.element.querySelectorAll('.client button, .client input, .client select, .client [tabindex="0"]')].find(
            (c) => !c.disabled && c.checkVisibility(),
        );
        (first ?? this.element.querySelector('.close')).focus();
    }

    makeMenu() {
        const m = document.createElement('div');
        m.className = 'context';
        m.setAttribute('role', 'menu');
        m.hidden = true;
        for (const [label, act] of [
            ['Copy', () => this.copy()],
            ['Select All', () => this.selectAll()],
        ]) {
            const b = document.createElement('button');
            b.type = 'button';
            b.setAttribute('role', 'menuitem');
            b.textContent = label;
            b.addEventListener('click', () => {
                m.hidden = true;
                act();
                this.list.focus();
            });
            m.appendChild(b);
        }
        m.addEventListener('focusout', (ev) => {
            if (!m.contains(ev.relatedTarget)) m.hidden = true;
        });
        m.addEventListener('keydown', (ev) => {
            if (ev.key === 'Escape') {
                ev.stopPropagation();
                m.hidden = true;
                this.list.focus();
            }
        });
        return m;
    }
    openMenu(x, y) {
        const box = this.menu.parentElement.getBoundingClientRect();
        Object.assign(this.menu.style, { left: `${x - box.left}px`, top: `${y - box.top}px` });
        this.menu.firstElementChild.disabled = !this.all && this.selected.size === 0;
        this.menu.hidden = false;
        (this.menu.querySelector('button:not(:disabled)') ?? this.menu.firstElementChild).focus();
    }

    isSelected(event) {
        return this.all || this.selected.has(event);
    }
    // A click or a key on a row: that event is shown; Ctrl adds the row to the selection, Shift
    // selects the rows from the last one chosen.
    choose(row, event, ev = {}) {
        if (ev.shiftKey && this.anchor >= 0) {
            const [a, b] = [Math.min(this.anchor, row), Math.max(this.anchor, row)];
            this.all = false;
            this.selected = new Set(this.fetchRows(a, b - a + 1).map((r) => r[0]));
        } else if (ev.ctrlKey || ev.metaKey) {
            if (this.all) this.selected = new Set(this.fetchRows(0, this.count).map((r) => r[0]));
            this.all = false;
            if (this.selected.has(event)) this.selected.delete(event);
            else this.selected.add(event);
            this.anchor = row;
        } else {
            this.all = false;
            this.selected = new Set([event]);
            this.anchor = row;
        }
        this.chart?.select(event);
        this.drawn = null;
        // The selection made here stays as the moment moves to the row.
        this.choosing = true;
        try {
            this.go('lstHistory', event);
        } finally {
            this.choosing = false;
        }
    }
    selectAll() {
        this.all = true;
        this.drawn = null;
        this.draw();
    }
    // The selected rows' lines, oldest first, one a line.
    selectedText() {
        const rows = this.fetchRows(0, this.count).filter((r) => this.isSelected(r[0]));
        return rows.map((r) => `${r[1]}\n`).join('');
    }
    copy() {
        const text = this.selectedText();
        this.copied = text;
        if (text && navigator.clipboard) navigator.clipboard.writeText(text).catch(() => {});
    }
    listKey(ev) {
        if ((ev.ctrlKey || ev.metaKey) && !ev.altKey && (ev.key === 'a' || ev.key === 'A')) {
            ev.preventDefault();
            ev.stopPropagation();
            this.selectAll();
            return;
        }
        if ((ev.ctrlKey || ev.metaKey) && !ev.altKey && (ev.key === 'c' || ev.key === 'C')) {
            ev.preventDefault();
            ev.stopPropagation();
            this.copy();
            return;
        }
        const page = Math.max(1, Math.floor(this.list.clientHeight / ROW_HEIGHT) - 1);
        const from = this.current < 0 ? -1 : this.current;
        const to = {
            ArrowUp: from - 1,
            ArrowDown: from + 1,
            PageUp: from - page,
            PageDown: from + page,
            Home: 0,
            End: this.count - 1,
            Enter: from,
        }[ev.key];
        if (to === undefined || ev.altKey || (ev.shiftKey && (ev.key === 'ArrowLeft' || ev.key === 'ArrowRight'))) return;
        ev.preventDefault();
        ev.stopPropagation();
        if (this.count === 0) return;
        const row = Math.max(0, Math.min(this.count - 1, to));
        const [r] = this.fetchRows(row, 1);
        if (r) this.choose(row, r[0], ev);
    }

    // Only the rows in sight are in the document: drawn again when the list scrolls, its rows
    // or its current row change, never on a tick that changes neither. A row still in sight keeps
    // its element (by its event), so following the newest adds and removes only the rows that
    // came and went.
    draw() {
        if (this.element.hidden) return;
        const first = Math.floor(this.list.scrollTop / ROW_HEIGHT);
        const last = Math.min(this.count, first + Math.ceil(this.list.clientHeight / ROW_HEIGHT) + 1);
        const d = this.drawn;
        if (d && d[0] === first && d[1] === last && d[2] === this.count && d[3] === this.current) return;
        this.drawn = [first, last, this.count, this.current];
        const kept = this.rowItems ?? new Map();
        const now = new Map();
        for (const [k, [event, line]] of this.fetchRows(first, last - first).entries()) {
            const row = first + k;
            let li = kept.get(event);
            if (li) {
                kept.delete(event);
            } else {
                li = document.createElement('li');
                li.setAttribute('role', 'option');
                li.dataset.event = event;
                li.textContent = line;
                // A row too long for the list ends in an ellipsis; the whole of it shows as its tooltip.
                li.title = line;
                this.items.appendChild(li);
            }
            if (li.dataset.row !== String(row)) {
                li.dataset.row = row;
                li.id = `history-row-${row}`;
                li.style.top = `${row * ROW_HEIGHT}px`;
            }
            const selected = this.isSelected(event);
            if (li.classList.contains('chosen') !== selected) {
                li.classList.toggle('chosen', selected);
                li.setAttribute('aria-selected', String(selected));
            } else if (!li.hasAttribute('aria-selected')) {
                li.setAttribute('aria-selected', String(selected));
            }
            li.classList.toggle('current', row === this.current);
            now.set(event, li);
        }
        for (const li of kept.values()) li.remove();
        this.rowItems = now;
        if (this.current >= first && this.current < last) this.list.setAttribute('aria-activedescendant', `history-row-${this.current}`);
        else this.list.removeAttribute('aria-activedescendant');
    }
    // Brings the current row into sight.
    reveal(row) {
        const top = row * ROW_HEIGHT;
        if (top < this.list.scrollTop) this.list.scrollTop = top;
        else if (top + ROW_HEIGHT > this.list.scrollTop + this.list.clientHeight)
            this.list.scrollTop = top + ROW_HEIGHT - this.list.clientHeight;
    }

    show(s) {
        const opening = this.element.hidden && s.open;
        this.element.hidden = !s.open;
        if (!s.open) return;
        if (s.title !== undefined) {
            this.title.textContent = s.title;
            this.cmdHistoryBack.disabled = !s.back;
            this.cmdHistoryForward.disabled = !s.forward;
            this.cmdHistoryNow.disabled = !s.now;
            this.cmdHistoryReturn.disabled = !s.return;
            this.cboHistoryKind.selectedIndex = s.kind;
            this.cboHistoryPanel.selectedIndex = s.panel;
        }
        if (s.time !== undefined) this.txtHistoryTime.textContent = s.time;
        if (s.slider) {
            const [first, last, value] = s.slider;
            const line = this.sldHistory;
            line.min = first;
            line.max = last;
            if (document.activeElement !== line) line.value = value;
            this.span = [first, last];
        }
        if (s.marks) this.markTimes = s.marks;
        // The marks move as the line grows: redrawn when they change and every simulated second.
        if (this.span && (s.marks || Math.abs(this.span[1] - (this.marksDrawn ?? -1e9)) >= 1000)) {
            const [first, last] = this.span;
            this.marksDrawn = last;
            const span = Math.max(1, last - first);
            const columns = new Set((this.markTimes ?? []).map((m) => Math.round(((m - first) / span) * 1000) / 10));
            this.marks.dataset.count = (this.markTimes ?? []).length;
            this.marks.style.background =
                [...columns].map((p) => `linear-gradient(#000080, #000080) ${p}% 0 / 1px 100% no-repeat`).join(',') || 'none';
        }
        const wasPast = this.past;
        this.past = s.past;
        const grown = s.rows !== this.count || s.dropped > 0 || s.reset;
        if (s.reset) {
            this.selected = new Set();
            this.all = false;
            this.anchor = -1;
            // After a cut or a return the same event numbers may stand for other events.
            this.items.replaceChildren();
            this.rowItems = null;
        }
        if (grown || s.reset) {
            // The list keeps its place over the rows dropped off its top, and follows the newest
            // while live and at the bottom.
            const atBottom = this.list.scrollTop + this.list.clientHeight >= this.list.scrollHeight - ROW_HEIGHT;
            if (s.dropped > 0 && !atBottom) this.list.scrollTop = Math.max(0, this.list.scrollTop - s.dropped * ROW_HEIGHT);
            this.count = s.rows;
            this.spacer.style.height = `${this.count * ROW_HEIGHT}px`;
            this.drawn = null;
            if (!s.past && (atBottom || opening || s.reset)) this.list.scrollTop = this.list.scrollHeight;
        }
        const moved = s.current !== this.current;
        this.current = s.current;
        // In the past the current row is the chosen one, kept in sight; a move from Back, Forward
        // or the time line selects it alone.
        if (s.past && (moved || !wasPast) && this.current >= 0) {
            const [r] = this.fetchRows(this.current, 1);
            // The chart highlights the hop of the moment gone to.
            if (r && !this.choosing) this.chart?.select(r[0]);
            if (r && !(this.selected.size === 1 && this.selected.has(r[0])) && !this.choosing) {
                this.all = false;
                this.selected = new Set([r[0]]);
                this.anchor = this.current;
            }
            this.reveal(this.current);
            this.drawn = null;
        } else if (moved) {
            this.drawn = null;
        }
        this.draw();
    }
}

async function main() {
    const module = await createKelvara();
    const fn = (name, ret, args = []) => module.cwrap(name, ret, args);
    const core = {
        create: fn('kelvara_create', null),
        description: fn('kelvara_description', 'string'),
        bind: fn('kelvara_bind', 'number', ['string']),
        perform: fn('kelvara_perform', 'number', ['number']),
        advance: fn('kelvara_advance', 'number', ['number']),
        runFor: fn('kelvara_run_for', 'number', ['number']),
        nextDue: fn('kelvara_next_due', 'number'),
        now: fn('kelvara_now', 'number'),
        changes: fn('kelvara_changes', 'string'),
        lessons: fn('kelvara_lessons', 'string'),
        history: fn('kelvara_history', 'number', ['string', 'number']),
        historyState: fn('kelvara_history_state', 'string'),
        chartState: fn('kelvara_chart_state', 'string'),
        chartSvg: fn('kelvara_chart_svg', 'string', ['number', 'number']),
        chartMoment: fn('kelvara_chart_moment', 'number', ['number']),
        eventWords: fn('kelvara_event_words', 'string', ['number']),
        document: fn('kelvara_document', 'string', ['string', 'number', 'string']),
        historyRows: fn('kelvara_history_rows', 'string', ['number', 'number']),
    };
    // A lesson's text goes into the module's memory, not through the stack as a string argument.
    const openLesson = fn('kelvara_open_lesson', 'string', ['number', 'number', 'string']);
    const lessonNotes = fn('kelvara_lesson_notes', 'string', ['number', 'number', 'string']);
    core.openLesson = (lesson, name) => inMemory(lesson, (at, length) => openLesson(at, length, name));
    core.lessonNotes = (lesson, name) => inMemory(lesson, (at, length) => lessonNotes(at, length, name));
    // A lesson as text or as the bytes of its file, in the module's memory for one call.
    function inMemory(lesson, call) {
        const bytes = typeof lesson === 'string' ? new TextEncoder().encode(lesson) : lesson;
        const at = module._malloc(Math.max(1, bytes.length));
        try {
            module.HEAPU8.set(bytes, at);
            return call(at, bytes.length);
        } finally {
            module._free(at);
        }
    }
    const manual = new URLSearchParams(location.search).get('clock') === 'manual';
    const page = new Page(core, manual);
    // Every face the controls use is loaded before the window shows, so nothing reflows later.
    await Promise.all(
        ['normal', 'bold', 'italic', 'italic bold'].map((style) => document.fonts.load(`${style} 11px "Kelvara Sans"`)),
    );
    // For tests and for a look from the console: the page's clock and its commands.
    window.kelvara = {
        manual,
        runFor: (ms) => page.runFor(ms),
        perform: (name) => page.command(name),
        history: (name, arg) => page.historyCommand(name, arg),
        // The History's list as the core holds it, and what Copy last put on the clipboard.
        historyLines: () => page.history.fetchRows(0, page.history.count).map((r) => r[1]),
        historyCount: () => page.history.count,
        historyCopied: () => page.history.copied ?? null,
        now: () => core.now(),
        description: page.description,
        lessonLink: () => page.lessonLink(),  // a promise
        copiedLink: () => page.copiedLink ?? null,
        // The last document offered as a download: its file name and text.
        lastDownload: () => page.lastDownload ?? null,
        // What a lamp, queue box or counter shows (its text, colours, lamp and whether it is
        // visible), whether the canvas or the document draws it; null for any other control.
        shown: (name) => page.shown(name),
        // The chart's SVG as Save Chart downloads it (the span the chart shows, or the whole run).
        chartSvg: (shown = false) => page.saveChart(shown),
        chart: () => page.history.chart,
    };
    // The address's lesson is read (and inflated) before the page says it is ready.
    const fromAddress = await page.readAddress();
    page.start();
    page.openFromAddress(fromAddress);
}

main().catch((e) => {
    const m = document.getElementById('message');
    m.textContent = `Kelvara Simulation could not start: ${e?.message ?? e}`;
    m.classList.add('failed');
    document.body.dataset.state = 'failed';
});
