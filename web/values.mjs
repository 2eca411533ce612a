// The values that change with nearly every tick, drawn on one canvas over the panels: the numbers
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
    // client: the window's client area; [width, height] its size; family: the controls' fonts;
    // colour(name): a description's colour as CSS; lampRim: the lamps' edge.
    constructor(client, [width, height], family, colour, lampRim) {
        this.canvas = document.createElement('canvas');
        this.canvas.className = 'values';
        this.canvas.setAttribute('aria-hidden', 'true');
        this.canvas.hidden = true;
        this.canvas.style.width = `${width}px`;
        this.canvas.style.height = `${height}px`;
        client.appendChild(this.canvas);
        this.g = this.canvas.getContext('2d');
        this.size = [width, height];
        this.family = family;
        this.colour = colour;
        this.lampRim = lampRim;
        this.ratio = 0;
        this.on = false;
        this.all = [];
        this.dirty = new Set();
    }

    // A control the canvas draws: made is its element and what it shows ({ text, back, fore,
    // lit, visible }, kept here in either mode), c its description.
    add(made, c) {
        made.value = { text: '', back: c.back, fore: c.fore, lit: false, visible: true, lamp: c.fore };
        made.drawn = { rect: c.client, font: c.font, lamp: c.kind === 'indicator' };
        // Under its edges, which the document draws, the box keeps its first colour.
        if (!made.drawn.lamp) made.element.style.backgroundColor = this.colour(c.back);
        this.all.push(made);
    }

    // Takes the canvas's part or leaves it to the document; true when that changed.
    use(on) {
        if (on === this.on) return false;
        this.on = on;
        this.canvas.hidden = !on;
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
        if (ratio === this.ratio && ox === this.origin?.[0] && oy === this.origin?.[1]) return;
        this.ratio = ratio;
        this.origin = [ox, oy];
        this.canvas.width = Math.round(this.size[0] * ratio);
        this.canvas.height = Math.round(this.size[1] * ratio);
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
        for (const m of this.dirty) (m.drawn.lamp ? this.lamp : this.box).call(this, m.drawn, m.value);
        this.dirty.clear();
    }

    // A description's colour as the canvas takes it: the theme's by their value in the style sheet.
    css(name) {
        const css = this.colour(name);
        if (!css.startsWith('var(')) return css;
        if (!this.colours.has(css)) {
            this.colours.set(css, getComputedStyle(this.canvas).getPropertyValue(css.slice(4, -1)).trim());
        }
        return this.colours.get(css);
    }

    // An edge at CSS pixel x (y) of the client area on the device's pixels, where the document puts
    // it: the document rounds each edge's place on the page to a whole device pixel.
    px(x) {
        const [ox] = this.origin;
        return Math.round((ox + x) * this.ratio) - Math.round(ox * this.ratio);
    }

    py(y) {
        const [, oy] = this.origin;
        return Math.round((oy + y) * this.ratio) - Math.round(oy * this.ratio);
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
