// The History panel: the run's events in plain words and a time line, built from the description's
// History table; its controls act through the history commands (go), and show() brings it in line
// with what the core's History view reports. The list is a listbox of the core's rows: only the
// rows in sight are in the document, asked of the core (rows) when they come into sight, so a list
// of 65,536 events costs a tick no more than one of ten.

import { SequenceChart } from './chart.mjs';

// A row of the list, in pixels (as kelvara.css draws it).
const ROW_HEIGHT = 13;

export class HistoryPanel {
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
