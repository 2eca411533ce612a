// The values that change with nearly every tick, drawn on a canvas over each panel: the numbers
// and colours of the queue boxes and counters, and the lamps. Shown by the document, each such
// change laid the changed text out again, made the browser hit-test the pointer again and
// rasterise the panel round it, edges, buttons and all; on the canvas it is a few drawing calls
// in the control's own rectangle.
//
// The document keeps every control's element, with its name, tooltip and edge (a sunken box's two
// rings, a lamp's square): the canvas draws only inside them, as the document would. Under forced
// colours, whose theme colours a canvas cannot follow, and with "?render=document", the document
// draws the values itself (kelvara.css); the page switches whenever that changes.

// Liberation Sans, as the browser lays a line of it out: ascent and descent per pixel of size.
const ASCENT = 0.905;
const DESCENT = 0.212;

// Whether the canvas draws what control c of the window description shows: its lamps, and its
// one-line boxes in a colour of their own (the queue boxes and the panels' counters).
export function drawnOnCanvas(c) {
    if (c.kind === 'indicator') return true;
    return c.kind === 'textbox' && !c.wordWrap && c.border === 'sunken' && !c.back.startsWith('system:');
}

export class ValueCanvas {
    // family: the controls' fonts; colour(name): a description's colour as CSS; lampRim: the
    // lamps' edge.
    constructor(family, colour, lampRim) {
        this.family = family;
        this.colour = colour;
        this.lampRim = lampRim;
        this.ratio = 0;
        this.origin = [0, 0];
        this.on = false;
        this.all = [];
        this.surfaces = new Map();
        this.dirty = new Set();
    }

    // A control the canvas draws: made is its element and what it shows ({ text, back, fore,
    // lit, visible }, kept here in either mode), c its description; its canvas lies over holder,
    // the element round it (its panel), whose rectangle in the client area is at.
    add(made, c, holder, at) {
        let surface = this.surfaces.get(holder);
        if (!surface) {
            const canvas = document.createElement('canvas');
            canvas.className = 'values';
            canvas.setAttribute('aria-hidden', 'true');
            canvas.hidden = true;
            canvas.style.width = `${at[2]}px`;
            canvas.style.height = `${at[3]}px`;
            holder.appendChild(canvas);
            surface = { canvas, g: canvas.getContext('2d'), at };
            this.surfaces.set(holder, surface);
        }
        made.value = { text: '', back: c.back, fore: c.fore, lit: false, visible: true, lamp: c.fore };
        const [x, y, w, h] = c.client;
        made.drawn = { rect: [x - at[0], y - at[1], w, h], font: c.font, lamp: c.kind === 'indicator', surface };
        // Under its edges, which the document draws, the box keeps its first colour.
        if (!made.drawn.lamp) made.element.style.backgroundColor = this.colour(c.back);
        this.all.push(made);
    }

    // Takes the canvas's part or leaves it to the document; true when that changed.
    use(on) {
        if (on === this.on) return false;
        this.on = on;
        for (const s of this.surfaces.values()) s.canvas.hidden = !on;
        if (on) {
            for (const m of this.all) this.dirty.add(m);
            this.paint();
        }
        return true;
    }

    // The device pixels per CSS pixel the window is shown at (zoom included): the canvas is as
    // sharp as the document.
    // origin: where the client area starts on the page, in its own pixels.
    scale(ratio, [ox, oy]) {
        if (ratio === this.ratio && ox === this.origin[0] && oy === this.origin[1]) return;
        this.ratio = ratio;
        this.origin = [ox, oy];
        for (const s of this.surfaces.values()) {
            s.canvas.width = Math.round(s.at[2] * ratio);
            s.canvas.height = Math.round(s.at[3] * ratio);
        }
        this.colours = new Map();
        for (const m of this.all) this.dirty.add(m);
        this.paint();
    }

    // Notes what control made now shows; drawn at the next paint().
    note(made, f) {
        const v = made.value;
        if (f.text !== undefined) v.text = f.text;
        if (f.back !== undefined) v.back = f.back;
        if (f.fore !== undefined) v.fore = f.fore;
        if (f.lit !== undefined) v.lit = f.lit;
        if (f.visible !== undefined) v.visible = f.visible;
        this.dirty.add(made);
    }

    paint() {
        if (!this.on || this.ratio === 0) {
            this.dirty.clear();
            return;
        }
        for (const m of this.dirty) {
            this.g = m.drawn.surface.g;
            this.at = m.drawn.surface.at;
            (m.drawn.lamp ? this.lamp : this.box).call(this, m.drawn, m.value);
        }
        this.dirty.clear();
    }

    // A description's colour as the canvas takes it: the theme's by their value in the style sheet.
    css(name) {
        const css = this.colour(name);
        if (!css.startsWith('var(')) return css;
        if (!this.colours.has(css)) {
            this.colours.set(css, getComputedStyle(document.documentElement).getPropertyValue(css.slice(4, -1)).trim());
        }
        return this.colours.get(css);
    }

    // An edge at CSS pixel x (y) of the canvas being drawn on, on the device's pixels where the
    // document puts it: the document rounds each edge's place on the page to a whole device pixel.
    px(x) {
        const o = this.origin[0] + this.at[0];
        return Math.round((o + x) * this.ratio) - Math.round(o * this.ratio);
    }

    py(y) {
        const o = this.origin[1] + this.at[1];
        return Math.round((o + y) * this.ratio) - Math.round(o * this.ratio);
    }

    // A sunken box: its colour and its text inside its two rings, each a pixel wide.
    box({ rect: [x, y, w, h], font }, v) {
        const g = this.g;
        const left = this.px(x + 2);
        const top = this.py(y + 2);
        const width = this.px(x + w - 2) - left;
        const height = this.py(y + h - 2) - top;
        g.clearRect(left, top, width, height);
        if (!v.visible) return;
        g.fillStyle = this.css(v.back);
        g.fillRect(left, top, width, height);
        if (v.text === '') return;
        // One line centred in the box inside its border, as the document sets it: the line as
        // high as that, the text's ascent and descent (each in whole pixels) in its middle.
        const size = font?.pixels ?? 11;
        const ascent = Math.round(size * ASCENT);
        const descent = Math.round(size * DESCENT);
        const line = h - 2;
        const baseline = y + 1 + Math.floor((line - ascent - descent) / 2) + ascent;
        g.save();
        g.beginPath();
        g.rect(left, top, width, height);
        g.clip();
        g.font = `${font?.italic ? 'italic ' : ''}${font?.bold ? 'bold ' : ''}${size * this.ratio}px ${this.family}`;
        g.fillStyle = this.css(v.fore);
        g.textAlign = 'center';
        g.textBaseline = 'alphabetic';
        g.fillText(v.text, (this.px(x) + this.px(x + w)) / 2, this.py(baseline));
        g.restore();
    }

    // A round lamp over its square: its rim, filled with its colour when lit.
    lamp({ rect: [x, y, w, h] }, v) {
        const g = this.g;
        const left = this.px(x);
        const top = this.py(y);
        const width = this.px(x + w) - left;
        const height = this.py(y + h) - top;
        g.clearRect(left, top, width, height);
        if (!v.visible) return;
        const cx = left + width / 2;
        const cy = top + height / 2;
        const ring = this.ratio;
        // As the browser draws a round box with an edge: its colour half a pixel inside the edge's
        // outside, so that no colour shows round the edge, and the edge over it.
        if (v.lit) {
            g.fillStyle = this.css(v.lamp);
            g.beginPath();
            g.ellipse(cx, cy, width / 2 - 0.5, height / 2 - 0.5, 0, 0, 2 * Math.PI);
            g.fill();
        }
        g.strokeStyle = this.lampRim;
        g.lineWidth = ring;
        g.beginPath();
        g.ellipse(cx, cy, (width - ring) / 2, (height - ring) / 2, 0, 0, 2 * Math.PI);
        g.stroke();
    }

    // What control made shows, for tests and a look from the console.
    static shown(made) {
        const { text, back, fore, lit, visible, lamp } = made.value;
        return { text, back, fore, lit, visible, lamp };
    }
}
