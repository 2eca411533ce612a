// The window's controls as elements, one for each entry of the window description: its kind's
// element at its pixel rectangle, with its caption, font, colours and tooltip. What a control
// shows as the run goes on is the page's to set (kelvara.mjs).

// A colour as the description names it: "#rrggbb", or one of the desktop theme's ("system:face"),
// which are the CSS file's custom properties ("--face").
export const colour = (name) => {
    if (name === null || name === '-') return 'transparent';
    return name.startsWith('system:') ? `var(--${name.slice(7)})` : name;
};

// The controls' font family, written out: a custom property in every control's font shorthand
// would be resolved again with each change of a count or a token's place.
export const SANS = '"Kelvara Sans", "Liberation Sans", Arial, sans-serif';

// The height Qt gives a line of Liberation Sans (its ascent and descent, each rounded), which
// places a frame's etched edge through the middle of its caption.
export const captionHeight = (px) => Math.round(px * 0.905) + Math.round(px * 0.212);

const SVG_NS = 'http://www.w3.org/2000/svg';

export function element(tag, className, parent) {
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
export function captionNodes(caption) {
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
export function makeControl(c, d) {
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
