// The simulation core as WebAssembly (kelvara-web.js and its wasm): its C functions, each wrapped
// once, under the names the page calls them by. Strings cross as JSON text; a lesson's bytes go
// into the module's memory for the one call that reads them.

import createKelvara from './kelvara-web.js';

export async function loadCore() {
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
    return core;
}
