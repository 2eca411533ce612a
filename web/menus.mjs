// The menu bar built from the description's menu table, with its keyboard (F10, Alt, the arrows),
// and the names of the keys the command table's shortcuts are looked up by.

import { captionNodes, element } from './controls.mjs';

export class MenuBar {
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

// The command table's key names (Qt's) that a browser names otherwise.
export const DOM_KEYS = { PgDown: 'PageDown', PgUp: 'PageUp', Right: 'ArrowRight', Left: 'ArrowLeft' };

// "Ctrl+A", "Alt+E", "F1" for a key event. A letter is the one the key types; where a held Alt
// (Option) makes the key type another character, the letter on its place stands in.
export function keyName(ev) {
    let key = ev.key.length === 1 ? ev.key.toUpperCase() : ev.key;
    if (!/^[A-Z]$/.test(key) && /^Key[A-Z]$/.test(ev.code)) key = ev.code.slice(3);
    return `${ev.ctrlKey ? 'Ctrl+' : ''}${ev.altKey ? 'Alt+' : ''}${ev.shiftKey ? 'Shift+' : ''}${ev.metaKey ? 'Meta+' : ''}${key}`;
}
