// Kelvara Simulation in the browser: the simulation core as WebAssembly (core.mjs), and this page
// as its window. The page is built once from the window description the core exports (every
// control at its pixel rectangle, the menu bar, the command table) and then only shows what the
// core reports as changed; it keeps no state of the simulation of its own.
//
// The clock: the core's host fires due timer ticks when the page tells it the time
// (kelvara_advance with performance.now()), and says when the next one is due, so the page sleeps
// until then. "?clock=manual" leaves the clock to whoever calls window.kelvara.runFor(ms): tests
// run seconds of simulation at once and never wait.
//
// Its parts: controls.mjs (a control's element from its description), menus.mjs (the menu bar and
// the keys), history.mjs (the History panel, with chart.mjs's sequence chart), values.mjs (the
// values' canvas), lessons.mjs (lessons from the links, files and the address) and downloads.mjs
// (the files the page offers to keep).

import { loadCore } from './core.mjs';
import { SANS, colour, element, makeControl } from './controls.mjs';
import { Downloads } from './downloads.mjs';
import { HistoryPanel } from './history.mjs';
import { Lessons } from './lessons.mjs';
import { DOM_KEYS, MenuBar, keyName } from './menus.mjs';
import { ValueCanvas, drawnOnCanvas } from './values.mjs';

class Page {
    constructor(core, manual) {
        this.core = core;
        this.manual = manual;
        this.timer = 0;
        this.ratio = window.devicePixelRatio;
        this.origin = [0, 0];
        this.description = JSON.parse(core.description());
        this.lessons = new Lessons(this);
        this.downloads = new Downloads(this);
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
        this.lessons.build();
        document.addEventListener('visibilitychange', () => {
            if (!document.hidden) this.wake();
        });
    }

    // The program from its start: a fresh simulation, every control brought to its state.
    start() {
        clearTimeout(this.timer);
        this.core.create();
        this.catchUp();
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
            this.downloads.askChartSpan();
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
        if (this.documents.has(name)) return unlessEnded(() => this.downloads.saveDocument(this.documents.get(name)));
        if (name === 'mnuOpenLesson') return unlessEnded(() => this.lessons.pick());
        const bundled = /^mnuLesson\((\d+)\)$/.exec(name);
        if (bundled) return unlessEnded(() => this.lessons.openBundled(Number(bundled[1])));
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
        this.catchUp();
        call();
        this.render();
        this.schedule();
    }

    // The core's clock brought up to the page's (unless the clock is the caller's, ?clock=manual).
    catchUp() {
        if (!this.manual) this.core.advance(performance.now());
    }

    // The control or menu entry of that name, as a click on it (for tests and the console).
    command(name) {
        (this.actions.get(name) ?? this.actionFor(name))();
    }

    // A control of the History panel: a move through the run's history, or closing the panel.
    historyCommand(name, arg) {
        if (document.body.dataset.state === 'ended') return;
        this.catchUp();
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

async function main() {
    const core = await loadCore();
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
        lessonLink: () => page.lessons.link(), // a promise
        copiedLink: () => page.lessons.copiedLink ?? null,
        // The last document offered as a download: its file name and text.
        lastDownload: () => page.downloads.last,
        // What a lamp, queue box or counter shows (its text, colours, lamp and whether it is
        // visible), whether the canvas or the document draws it; null for any other control.
        shown: (name) => page.shown(name),
        // The chart's SVG as Save Chart downloads it (the span the chart shows, or the whole run).
        chartSvg: (shown = false) => page.downloads.saveChart(shown),
        chart: () => page.history.chart,
    };
    // The address's lesson is read (and inflated) before the page says it is ready.
    const fromAddress = await page.lessons.readAddress();
    page.start();
    page.lessons.openRead(fromAddress);
}

main().catch((e) => {
    const m = document.getElementById('message');
    m.textContent = `Kelvara Simulation could not start: ${e?.message ?? e}`;
    m.classList.add('failed');
    document.body.dataset.state = 'failed';
});
