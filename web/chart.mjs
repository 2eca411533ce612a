// The History's sequence chart on a canvas: the core's chart model (its hops, commands, breaks and
// losses, sent as they come) drawn in the tokens' colours, newest at the bottom and followed while
// the run is live, with a cursor at the moment shown. A click or drag goes to that moment as
// choosing an event in the list does; the wheel scrolls; Ctrl+wheel and the two zoom buttons zoom
// in time from the whole run to a second filling the pane. Only what changed is drawn: new hops at
// the bottom, the cursor's old and new rows, and the strip a scroll uncovers.

const HEADER = 24;
const FOOTER = 24;
const SIDE = 12;
const ZOOM_STEP = 1.25;
const TICKS_PER_SECOND = 40;
const REACH = 5;

// The first index of a sorted array whose key(item) >= v.
function lowerBound(items, v, key) {
    let lo = 0;
    let hi = items.length;
    while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (key(items[mid]) < v) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

function distanceToSegment(px, py, x1, y1, x2, y2) {
    const dx = x2 - x1;
    const dy = y2 - y1;
    const len2 = dx * dx + dy * dy;
    const t = len2 > 0 ? Math.min(1, Math.max(0, ((px - x1) * dx + (py - y1) * dy) / len2)) : 0;
    return Math.hypot(px - (x1 + t * dx), py - (y1 + t * dy));
}

export class SequenceChart {
    // control: the description's entry (its name, place and tooltip); core: seek(event) (go to
    // its moment), eventAt(tick) (the last event at or before it), words(event).
    constructor(control, core) {
        this.core = core;
        this.hops = [];
        this.marks = [];
        this.losses = [];
        this.cuts = [];
        this.key = [];
        // The chart's colours and its columns' names come with the core's first state.
        this.look = {};
        this.columns = [];
        this.first = 0;
        this.last = 0;
        this.end = 0;
        this.cursor = 0;
        this.perTick = 2;
        this.follow = true;
        this.selected = -1;
        this.paints = 0;
        this.longest = 0;
        const [x, y, w, h] = control.pixels;
        this.width = w;
        this.height = h;
        const e = document.createElement('div');
        e.className = 'chart';
        Object.assign(e.style, { left: `${x}px`, top: `${y}px`, width: `${w}px`, height: `${h}px` });
        // The scroller holds a spacer as tall as the chart and the canvas that stays in view.
        this.scroller = document.createElement('div');
        this.scroller.className = 'chart-scroll';
        this.scroller.tabIndex = -1;
        this.spacer = document.createElement('div');
        this.spacer.className = 'chart-spacer';
        this.canvas = document.createElement('canvas');
        // The picture is the control: named for what it is, described by its key.
        this.canvas.dataset.name = control.name;
        this.canvas.setAttribute('role', 'img');
        this.canvas.setAttribute('aria-label', control.tooltip);
        this.canvas.title = '';
        this.scroller.append(this.canvas, this.spacer);
        this.header = document.createElement('canvas');
        this.header.className = 'chart-header';
        this.header.setAttribute('aria-hidden', 'true');
        const footer = document.createElement('div');
        footer.className = 'chart-footer';
        this.keyBox = document.createElement('div');
        this.keyBox.className = 'chart-key';
        const button = (name, text, tip, steps) => {
            const b = document.createElement('button');
            b.type = 'button';
            b.dataset.name = name;
            b.textContent = text;
            b.title = tip;
            b.setAttribute('aria-label', tip);
            b.addEventListener('click', () => this.zoom(steps));
            return b;
        };
        this.out = button('cmdHistoryChartOut', '\u2212', 'Zoom out: more of the run', -1);
        this.in = button('cmdHistoryChartIn', '+', 'Zoom in: less of the run, more room for each hop', 1);
        footer.append(this.keyBox, this.out, this.in);
        this.tip = document.createElement('div');
        this.tip.className = 'chart-tip';
        this.tip.hidden = true;
        e.append(this.header, this.scroller, footer, this.tip);
        this.element = e;

        this.plotHeight = h - HEADER - FOOTER;
        this.plotWidth = w - 16; // the scroller's bar
        this.colWidth = (this.plotWidth - 2 * SIDE) / 6;
        this.sizeCanvas(this.canvas, this.plotWidth, this.plotHeight);
        this.sizeCanvas(this.header, w, HEADER);
        this.drawHeader();
        this.scroller.addEventListener('scroll', () => this.scrolled());
        this.scroller.addEventListener('wheel', (ev) => this.wheel(ev), { passive: false });
        this.canvas.addEventListener('pointerdown', (ev) => this.press(ev));
        this.canvas.addEventListener('pointermove', (ev) => this.moved(ev));
        this.canvas.addEventListener('pointerup', () => (this.dragging = false));
        this.canvas.addEventListener('pointerleave', () => (this.tip.hidden = true));
    }

    sizeCanvas(c, w, h) {
        const r = window.devicePixelRatio || 1;
        c.width = Math.round(w * r);
        c.height = Math.round(h * r);
        c.style.width = `${w}px`;
        c.style.height = `${h}px`;
        c.getContext('2d').setTransform(r, 0, 0, r, 0, 0);
    }

    // --- geometry ---------------------------------------------------------------------------
    x(column) {
        return SIDE + column * this.colWidth;
    }
    // In the canvas: its top is the scroller's scrollTop in the content.
    y(t) {
        return (t - this.first) * this.perTick + 4 - this.scroller.scrollTop;
    }
    tickAt(y) {
        return this.first + Math.floor((y + this.scroller.scrollTop - 4) / this.perTick);
    }
    contentHeight() {
        return (Math.max(this.last, this.cursor) - this.first) * this.perTick + 8;
    }
    fewestPerTick() {
        return Math.min(this.mostPerTick(), (this.plotHeight - 8) / Math.max(1, this.last - this.first));
    }
    mostPerTick() {
        return this.plotHeight / TICKS_PER_SECOND;
    }
    bottom() {
        return Math.max(0, this.contentHeight() - this.plotHeight);
    }

    // --- following the core -----------------------------------------------------------------
    update(s, past) {
        const wasBottom = this.follow;
        const oldCursor = this.cursor;
        let from = Infinity; // the earliest tick the new items reach up to
        if (s.reset) {
            this.hops = [];
            this.marks = [];
            this.losses = [];
            this.key = s.key ?? this.key;
            this.look = s.look ?? this.look;
            this.columns = s.columns ?? this.columns;
            this.drawHeader();
            this.drawKey();
            // The box and its key strip in the same colours (kelvara.css takes them from here).
            this.element.style.setProperty('--chart-back', this.look.back);
            this.element.style.setProperty('--chart-bar', this.look.bar);
            this.element.style.setProperty('--chart-names', this.look.names);
        }
        const gone = (items) => {
            const n = lowerBound(items, s.dropped, (i) => i[0]);
            if (n > 0) items.splice(0, n);
        };
        gone(this.hops);
        gone(this.marks);
        gone(this.losses);
        if (s.reset) this.longest = 0;
        // The most ticks a hop took (a token waits at a link end while its queue there is empty).
        for (const h of s.hops) {
            from = Math.min(from, h[2]);
            this.longest = Math.max(this.longest, h[3] - h[2]);
        }
        for (const m of s.marks) from = Math.min(from, m[2]);
        for (const l of s.losses) from = Math.min(from, l[2]);
        this.hops.push(...s.hops);
        this.marks.push(...s.marks);
        this.losses.push(...s.losses);
        const cutsChanged = JSON.stringify(s.cuts) !== JSON.stringify(this.cuts);
        this.cuts = s.cuts;
        const firstMoved = s.first !== this.first;
        this.first = s.first;
        this.last = s.last;
        this.end = s.end;
        this.cursor = s.cursor;
        this.perTick = Math.min(this.perTick, this.mostPerTick());
        this.spacer.style.height = `${Math.max(0, this.contentHeight() - this.plotHeight)}px`;
        if (s.reset || firstMoved || cutsChanged) {
            this.scrollFor(past, wasBottom);
            this.paint(0, this.plotHeight);
            return;
        }
        const before = this.scroller.scrollTop;
        this.scrollFor(past, wasBottom, true);
        const dy = this.scroller.scrollTop - before;
        if (dy !== 0) this.shift(dy);
        if (from !== Infinity) this.paint(this.y(from) - 8, this.plotHeight);
        if (oldCursor !== this.cursor) {
            this.paint(this.y(oldCursor) - 7, this.y(oldCursor) + 7);
            this.paint(this.y(this.cursor) - 7, this.y(this.cursor) + 7);
        }
    }

    // Live, the newest stays in view; in the past, the moment shown.
    scrollFor(past, wasBottom, quiet = false) {
        let top = this.scroller.scrollTop;
        if (!past && wasBottom) top = this.bottom();
        else if (past && !this.dragging) {
            const y = this.y(this.cursor);
            if (y < 0 || y > this.plotHeight) top = this.scroller.scrollTop + y - this.plotHeight / 2;
        }
        top = Math.max(0, Math.min(this.bottom(), top));
        if (Math.round(top) !== Math.round(this.scroller.scrollTop)) {
            this.quietScroll = quiet;
            this.scroller.scrollTop = top;
        }
    }

    // Moves what is drawn up by dy and draws the strip uncovered.
    shift(dy) {
        const c = this.canvas;
        const g = c.getContext('2d');
        const r = window.devicePixelRatio || 1;
        if (Math.abs(dy) >= this.plotHeight) {
            this.paint(0, this.plotHeight);
            return;
        }
        g.save();
        g.setTransform(1, 0, 0, 1, 0, 0);
        g.drawImage(c, 0, Math.round(dy * r), c.width, c.height - Math.round(Math.abs(dy) * r), 0, 0, c.width, c.height - Math.round(Math.abs(dy) * r));
        g.restore();
        this.shifted = this.scroller.scrollTop;
        if (dy > 0) this.paint(this.plotHeight - dy - 1, this.plotHeight);
        else this.paint(0, -dy + 1);
    }

    scrolled() {
        this.canvas.style.transform = '';
        if (this.quietScroll) {
            // Our own scroll, drawn by update().
            this.quietScroll = false;
            return;
        }
        this.follow = this.scroller.scrollTop >= this.bottom() - 2;
        this.paint(0, this.plotHeight);
    }

    select(event) {
        if (event === this.selected) return;
        const band = (n) => {
            const i = lowerBound(this.hops, n, (h) => h[0]);
            const h = this.hops[i];
            if (h && h[0] === n) this.paint(this.y(h[2]) - 8, this.y(h[3]) + 8);
        };
        const old = this.selected;
        this.selected = event;
        band(old);
        band(event);
    }

    zoom(steps, atY) {
        const y = atY ?? Math.min(this.plotHeight, Math.max(0, this.y(this.cursor)));
        const ticks = (y + this.scroller.scrollTop - 4) / this.perTick;
        const next = Math.min(this.mostPerTick(), Math.max(Math.min(this.fewestPerTick(), this.perTick), this.perTick * ZOOM_STEP ** steps));
        if (Math.abs(next - this.perTick) < 1e-9) return;
        this.perTick = next;
        this.spacer.style.height = `${Math.max(0, this.contentHeight() - this.plotHeight)}px`;
        this.quietScroll = true;
        this.scroller.scrollTop = this.follow ? this.bottom() : Math.max(0, ticks * this.perTick - y);
        this.paint(0, this.plotHeight);
    }

    // --- drawing ----------------------------------------------------------------------------
    paint(y0, y1) {
        y0 = Math.max(0, Math.floor(y0));
        y1 = Math.min(this.plotHeight, Math.ceil(y1));
        if (y1 <= y0) return;
        this.paints += 1;
        const g = this.canvas.getContext('2d');
        g.save();
        g.beginPath();
        g.rect(0, y0, this.plotWidth, y1 - y0);
        g.clip();
        g.fillStyle = this.look.back;
        g.fillRect(0, y0, this.plotWidth, y1 - y0);
        const t0 = this.tickAt(y0) - 1;
        const t1 = this.tickAt(y1) + 1;
        g.strokeStyle = this.look.column;
        g.lineWidth = 1;
        g.setLineDash([]);
        g.beginPath();
        for (let c = 0; c < 7; c += 1) {
            const x = Math.round(this.x(c)) + 0.5;
            g.moveTo(x, y0);
            g.lineTo(x, y1);
        }
        g.stroke();
        for (const [column, from, to] of this.cuts) {
            const until = to < 0 ? Math.max(this.last, this.cursor) : to;
            if (until < t0 || from > t1) continue;
            const top = this.y(from);
            g.fillStyle = 'rgba(255, 96, 96, 0.18)';
            g.fillRect(this.x(column) + 3, top, this.colWidth - 6, this.y(until) - top);
            g.strokeStyle = this.look.cut;
            g.setLineDash([4, 3]);
            g.beginPath();
            g.moveTo(this.x(column) + 3, top);
            g.lineTo(this.x(column + 1) - 3, top);
            if (to >= 0) {
                g.moveTo(this.x(column) + 3, this.y(until));
                g.lineTo(this.x(column + 1) - 3, this.y(until));
            }
            g.stroke();
        }
        g.font = '11px "Kelvara Sans", sans-serif';
        let lastLabel = -1;
        for (let i = lowerBound(this.marks, t0, (m) => m[2]); i < this.marks.length && this.marks[i][2] <= t1; i += 1) {
            const [, , tick, words] = this.marks[i];
            const y = this.y(tick);
            g.strokeStyle = this.look.mark;
            g.setLineDash([1, 2]);
            g.beginPath();
            g.moveTo(0, y);
            g.lineTo(this.x(6), y);
            g.stroke();
            if (tick === lastLabel) continue;
            lastLabel = tick;
            g.fillStyle = this.look.names;
            g.fillText(words, this.x(0) + 3, y - 3);
        }
        // The hops gathered by colour and dash, each group stroked at once; squeezed to less than
        // a pixel a tick, the hops that fall on the same pixels are drawn once.
        const zoomedOut = this.perTick < 1;
        // Kept from paint to paint, emptied each time: a zoomed-out pane makes no garbage to collect.
        const groups = (this.groups ??= new Map());
        for (const group of groups.values()) {
            group.lines.length = 0;
            group.dots.length = 0;
            group.drawn.clear();
        }
        const crosses = (this.crosses ??= []);
        crosses.length = 0;
        const start = lowerBound(this.hops, t0, (h) => h[3]);
        for (let i = start; i < this.hops.length && this.hops[i][3] <= t1 + this.longest; i += 1) {
            // By index, not destructured: a zoomed-out pane reads tens of thousands of them.
            const hop = this.hops[i];
            const dep = hop[2];
            if (dep > t1) continue;
            const event = hop[0];
            const arr = hop[3];
            const fc = hop[4];
            const tc = hop[5];
            const colour = hop[6];
            const flags = hop[7];
            const ax = this.x(fc);
            const ay = this.y(dep);
            const bx = this.x(tc);
            const by = this.y(arr);
            if (event === this.selected) {
                g.strokeStyle = this.look.cursor;
                g.lineWidth = 5;
                g.setLineDash([]);
                g.lineCap = 'round';
                g.beginPath();
                g.moveTo(ax, ay);
                g.lineTo(bx, by);
                g.stroke();
                g.lineCap = 'butt';
            }
            const name = flags & 1 ? `${colour} dashed` : colour;
            let group = groups.get(name);
            if (!group) {
                group = { colour, dashed: (flags & 1) !== 0, lines: [], dots: [], drawn: new Set() };
                groups.set(name, group);
            }
            if (zoomedOut) {
                // Small integers (no boxed numbers): the columns and the two rows, each row in 12 bits.
                const key = ((fc * 8 + tc) * 4096 + ((Math.round(ay) + 1024) & 4095)) * 4096 + ((Math.round(by) + 1024) & 4095);
                if (group.drawn.has(key)) continue;
                group.drawn.add(key);
            }
            group.lines.push(ax, ay, bx, by);
            if (flags & 2) group.dots.push(bx, by);
            else if (flags & 4) crosses.push(bx, by);
        }
        g.lineWidth = 1.5;
        for (const { colour, dashed, lines, dots } of groups.values()) {
            g.strokeStyle = colour;
            g.setLineDash(dashed ? [5, 3] : []);
            g.beginPath();
            for (let k = 0; k < lines.length; k += 4) {
                g.moveTo(lines[k], lines[k + 1]);
                g.lineTo(lines[k + 2], lines[k + 3]);
            }
            g.stroke();
            g.fillStyle = colour;
            g.beginPath();
            for (let k = 0; k < dots.length; k += 2) {
                g.moveTo(dots[k] + 3, dots[k + 1]);
                g.arc(dots[k], dots[k + 1], 3, 0, 2 * Math.PI);
            }
            g.fill();
        }
        if (crosses.length) {
            g.strokeStyle = this.look.cut;
            g.setLineDash([]);
            g.beginPath();
            for (let k = 0; k < crosses.length; k += 2) {
                const [bx, by] = [crosses[k], crosses[k + 1]];
                g.moveTo(bx - 4, by - 4);
                g.lineTo(bx + 4, by + 4);
                g.moveTo(bx - 4, by + 4);
                g.lineTo(bx + 4, by - 4);
            }
            g.stroke();
        }
        g.setLineDash([]);
        g.lineWidth = 1.5;
        for (let i = lowerBound(this.losses, t0, (l) => l[2]); i < this.losses.length && this.losses[i][2] <= t1; i += 1) {
            const [, , tick, column, onToken, colour] = this.losses[i];
            g.strokeStyle = colour;
            g.beginPath();
            g.arc(this.x(column) + (onToken ? this.colWidth / 2 : 0), this.y(tick), 4, 0, 2 * Math.PI);
            g.stroke();
        }
        const cy = Math.round(this.y(this.cursor)) + 0.5;
        if (cy >= y0 - 6 && cy <= y1 + 6) {
            g.strokeStyle = this.look.cursor;
            g.lineWidth = 1;
            g.beginPath();
            g.moveTo(0, cy);
            g.lineTo(this.plotWidth, cy);
            g.stroke();
            g.fillStyle = this.look.cursor;
            g.beginPath();
            g.moveTo(0, cy - 5);
            g.lineTo(7, cy);
            g.lineTo(0, cy + 5);
            g.fill();
        }
        g.restore();
    }

    drawHeader() {
        const g = this.header.getContext('2d');
        g.fillStyle = this.look.bar;
        g.fillRect(0, 0, this.width, HEADER);
        g.fillStyle = this.look.names;
        g.font = '12px "Kelvara Sans", sans-serif';
        g.textAlign = 'center';
        g.textBaseline = 'middle';
        this.columns.forEach((name, c) => g.fillText(name, this.x(c), HEADER / 2));
    }

    // The kinds' colours in the Legend's words; every mark's meaning in the canvas's tooltip.
    drawKey() {
        this.keyBox.replaceChildren(
            ...this.key
                .filter(([colour]) => colour)
                .map(([colour, words]) => {
                    const s = document.createElement('span');
                    s.style.setProperty('--swatch', colour);
                    s.textContent = words.slice(words.indexOf(':') + 2);
                    return s;
                }),
        );
        this.keyText = ['Sequence chart of the run: panels across, time downwards.', ...this.key.map(([, w]) => w)].join('\n');
        this.canvas.title = this.keyText;
    }

    // --- the pointer ------------------------------------------------------------------------
    hopNear(px, py) {
        const low = this.tickAt(py - REACH);
        const high = this.tickAt(py + REACH) + 1;
        let best = -1;
        let bestD = REACH;
        for (let i = lowerBound(this.hops, low, (h) => h[3]); i < this.hops.length; i += 1) {
            const h = this.hops[i];
            if (h[3] > high + this.longest) break;
            if (h[2] > high) continue;
            const d = distanceToSegment(px, py, this.x(h[4]), this.y(h[2]), this.x(h[5]), this.y(h[3]));
            if (d <= bestD) {
                bestD = d;
                best = i;
            }
        }
        return best;
    }

    at(ev) {
        const r = this.canvas.getBoundingClientRect();
        const z = r.width / this.plotWidth || 1;
        return [(ev.clientX - r.left) / z, (ev.clientY - r.top) / z];
    }

    press(ev) {
        if (ev.button !== 0) return;
        this.dragging = true;
        this.canvas.setPointerCapture?.(ev.pointerId);
        const [px, py] = this.at(ev);
        this.pressedAt = py;
        this.moving = false;
        const i = this.hopNear(px, py);
        if (i >= 0) {
            const [event] = this.hops[i];
            this.select(event);
            this.core.seek(event);
            return;
        }
        this.core.seek(this.core.eventAt(this.tickAt(py)));
    }

    moved(ev) {
        const [px, py] = this.at(ev);
        if (this.dragging && ev.buttons & 1) {
            // A click that shakes a little (or a move the browser makes up as the page scrolls) is
            // no drag: a hop picked stays picked.
            if (!this.moving && Math.abs(py - this.pressedAt) < 4) return;
            this.moving = true;
            this.core.seek(this.core.eventAt(this.tickAt(Math.max(0, Math.min(this.plotHeight, py)))));
            return;
        }
        const i = this.hopNear(px, py);
        if (i < 0) {
            this.tip.hidden = true;
            this.canvas.title = this.keyText ?? '';
            return;
        }
        // The hop's event in the History's words.
        this.canvas.title = '';
        this.tip.textContent = this.core.words(this.hops[i][0]);
        this.tip.hidden = false;
        this.tip.style.left = `${Math.min(px + 12, this.width - 200)}px`;
        this.tip.style.top = `${HEADER + py + 14}px`;
    }

    wheel(ev) {
        if (!ev.ctrlKey) return; // the scroller scrolls
        ev.preventDefault();
        const [, py] = this.at(ev);
        this.zoom(ev.deltaY < 0 ? 1 : -1, py);
    }

    // The ticks in view, for saving the span shown.
    spanInView() {
        const from = Math.max(this.first, this.tickAt(0));
        return [from, Math.max(from, Math.min(this.end, this.tickAt(this.plotHeight) + 1))];
    }
}
