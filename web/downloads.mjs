// The files the page offers to keep, as downloads: the documents the core writes of the run (Save
// Run…, Save as Lesson…, the History's exports) and the sequence chart's SVG (Extras -> Save Chart).

export class Downloads {
    // page: the core, catchUp() to bring its clock up to now, and the History panel with its chart.
    constructor(page) {
        this.page = page;
        this.core = page.core;
        // The last file offered: its name and text (for tests and the console).
        this.last = null;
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
        this.page.catchUp();
        const when = `${new Date().toISOString().slice(0, 19).replace('T', ' ')} UTC`;
        const doc = JSON.parse(this.core.document(name, cueEach ? 1 : 0, when));
        if (doc.problem) {
            document.getElementById('save-errors-text').textContent = doc.problem;
            const box = document.getElementById('save-errors');
            if (!box.open) box.showModal();
            return;
        }
        const type = doc.file.endsWith('.csv') ? 'text/csv' : 'text/plain';
        this.offer(doc.file, doc.text, `${type};charset=utf-8`);
    }

    // Extras -> Save Chart: the whole run kept, or (with the History open) the span its chart shows.
    askChartSpan() {
        if (!this.page.historyOpen || !this.page.history.chart) {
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
        this.page.catchUp();
        const [from, to] = shown ? this.page.history.chart.spanInView() : [-1, 0];
        const svg = this.core.chartSvg(from, to);
        this.offer('kelvara-chart.svg', svg, 'image/svg+xml');
        return svg;
    }

    // The text as a file of that name, through a link clicked once and its address let go after.
    offer(file, text, type) {
        const url = URL.createObjectURL(new Blob([text], { type }));
        const a = document.createElement('a');
        a.href = url;
        a.download = file;
        a.hidden = true;
        document.body.appendChild(a);
        a.click();
        a.remove();
        setTimeout(() => URL.revokeObjectURL(url), 0);
        this.last = { file, text };
    }
}
