// Starts the system's Chromium for the browser tests and measurements: headless, with a fresh
// profile, and with every background connection off, since this machine has no network.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const FALLBACK = '/usr/bin/chromium';

// KELVARA_CHROMIUM if set, else chromium (or chromium-browser) on PATH, else Debian's path.
export function findChromium(env = process.env) {
    if (env.KELVARA_CHROMIUM) return env.KELVARA_CHROMIUM;
    for (const dir of (env.PATH ?? '').split(path.delimiter)) {
        if (!dir) continue;
        for (const name of ['chromium', 'chromium-browser']) {
            const candidate = path.join(dir, name);
            try {
                fs.accessSync(candidate, fs.constants.X_OK);
                return candidate;
            } catch {
                // not here
            }
        }
    }
    return FALLBACK;
}

export function chromiumArgs({ root = process.getuid?.() === 0 } = {}) {
    const args = [
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
    ];
    // Chromium refuses to start as root inside its sandbox; only then is the sandbox turned off.
    if (root) args.push('--no-sandbox');
    return args;
}

// Resolves to { browser, executable, close() }; close() also removes the profile.
export async function launchChromium({ executable = findChromium(), extraArgs = [] } = {}) {
    if (!fs.existsSync(executable)) {
        throw new Error(`chromium not found at ${executable} (set KELVARA_CHROMIUM, or run scripts/setup)`);
    }
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvara-chromium-'));
    let browser;
    try {
        browser = await puppeteer.launch({
            executablePath: executable,
            headless: true,
            userDataDir: profile,
            args: [...chromiumArgs(), ...extraArgs],
            // Its crash reports, caches and downloads go under the profile too, never into the
            // user's own folders (a download lands in $HOME/Downloads).
            env: { ...process.env, HOME: profile, XDG_CONFIG_HOME: profile, XDG_CACHE_HOME: profile },
        });
    } catch (e) {
        fs.rmSync(profile, { recursive: true, force: true });
        throw e;
    }
    return {
        browser,
        executable,
        close: async () => {
            await browser.close();
            fs.rmSync(profile, { recursive: true, force: true });
        },
    };
}
