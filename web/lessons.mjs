// Lessons on the page: the bundled ones' links below the window, a file from the picker or dropped
// on the page, and an address that carries one ("?lesson=NAME" for a bundled one, "#lesson=" and
// its text, compressed or URL-encoded, for any other), and "Copy link" that writes such an address.
// The core reads the text (it can do nothing but the scenario language's commands) and the page
// shows its captions as plain text.

import { element } from './controls.mjs';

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

// The lessons' part of the page (its links, the picker, the address, the boxes that say why a
// lesson was refused). page: the core, and perform(call) to run a call of it as a command.
export class Lessons {
    constructor(page) {
        this.page = page;
        this.core = page.core;
        this.bundled = JSON.parse(page.core.lessons());
        // Lessons read from a file or an address, counted: a read overtaken by a later choice opens nothing.
        this.reads = 0;
    }

    build() {
        const list = document.getElementById('lesson-list');
        this.bundled.forEach((b, n) => {
            const a = element('a', '', list);
            const url = new URL(location.href);
            url.searchParams.set('lesson', b.name);
            url.hash = '';
            a.href = url.href;
            a.textContent = b.title;
            a.addEventListener('click', (ev) => {
                ev.preventDefault();
                history.replaceState(null, '', a.href);
                this.openBundled(n);
            });
        });
        const picker = document.getElementById('lesson-file');
        document.getElementById('open-lesson').addEventListener('click', () => this.pick());
        picker.addEventListener('change', () => {
            if (picker.files.length === 1) this.openFile(picker.files[0]);
            picker.value = '';
        });
        document.getElementById('copy-lesson').addEventListener('click', () => this.copyLink());
        // A file dropped anywhere on the page opens as a lesson.
        document.addEventListener('dragover', (ev) => {
            if (ev.dataTransfer?.types.includes('Files')) ev.preventDefault();
        });
        document.addEventListener('drop', (ev) => {
            const files = ev.dataTransfer?.files;
            if (!files || files.length === 0) return;
            ev.preventDefault();
            if (files.length === 1) this.openFile(files[0]);
        });
        window.addEventListener('hashchange', () => this.fromAddress());
    }

    // The file picker (Open Lesson…).
    pick() {
        document.getElementById('lesson-file').click();
    }

    // The bundled lesson n, from its link or its menu entry.
    openBundled(n) {
        const b = this.bundled[n];
        ++this.reads;
        if (b) this.open(b.text, `${b.name}.txt`, b.name);
    }

    // The lesson the address names, if any: "#lesson=" with the text compressed (as "Copy link"
    // writes it) or URL-encoded (as it may be typed), or "?lesson=NAME" for a bundled one.
    async fromAddress() {
        const read = ++this.reads;
        const lesson = await this.readAddress();
        // Only the newest of the reads under way opens (an address changed twice in a hurry).
        if (read === this.reads) this.openRead(lesson);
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

    // What readAddress() found: the lesson opened, or the box saying why not.
    openRead(read) {
        if (read === null) return;
        if (read.problem) {
            this.refuse(read.problem);
        } else {
            this.open(read.bytes, read.name, read.bundled);
        }
    }

    // The file's bytes as they are, as the window reads them: the core alone decides what they say.
    async openFile(file) {
        const read = ++this.reads;
        const bytes = new Uint8Array(await file.slice(0, LESSON_LIMIT + 1).arrayBuffer());
        if (read === this.reads) this.open(bytes, file.name);
    }

    // The core reads the lesson (text or bytes); a refused one has changed nothing, and one box
    // says why. bundled: the name of the lesson that comes with the program, if it is one.
    open(lesson, name, bundled = null) {
        if (document.body.dataset.state === 'ended') return false;
        const bytes = typeof lesson === 'string' ? new TextEncoder().encode(lesson) : lesson;
        let why = '';
        this.page.perform(() => (why = this.core.openLesson(bytes, name)));
        if (why) {
            this.refuse(why);
            return false;
        }
        this.lesson = { bytes, bundled };
        const notes = this.core.lessonNotes(bytes, name);
        if (notes) this.note(notes);
        document.getElementById('copy-lesson').disabled = false;
        document.getElementById('lesson-link').hidden = true;
        document.getElementById('lesson-note').textContent = '';
        return true;
    }

    // The box that lists a refused lesson's errors, saying instead that the lesson opened and what
    // of it the author may want to mend.
    note(notes) {
        document.getElementById('lesson-errors-head').textContent =
            'The lesson opened. Some of its captions are longer than the box shows at once: they are drawn smaller and scroll.';
        document.getElementById('lesson-errors-text').textContent = notes.trimEnd();
        const box = document.getElementById('lesson-errors');
        if (!box.open) box.showModal();
    }

    refuse(why) {
        document.getElementById('lesson-errors-head').textContent = 'The lesson could not be opened; nothing was changed.';
        document.getElementById('lesson-errors-text').textContent = why.trimEnd();
        const box = document.getElementById('lesson-errors');
        if (!box.open) box.showModal();
    }

    // The address of the lesson opened last: "?lesson=NAME" for a bundled one; for any other this
    // page with the lesson's whole text, compressed, after "#lesson=".
    async link() {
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

    async copyLink() {
        const link = await this.link();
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
}
