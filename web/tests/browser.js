// Debian's Chromium, headless, driven by playwright-core: found on PATH (or CHROMIUM), never
// downloaded. No network beyond the loopback server, and no sandbox only when run as root.
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

export function chromiumPath() {
    if (process.env.CHROMIUM) {
        return process.env.CHROMIUM;
    }
    for (const name of ['chromium', 'chromium-browser']) {
        try {
            return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
        } catch {
            // not this one
        }
    }
    throw new Error('no chromium on PATH (set CHROMIUM to its path)');
}

export async function launch(extraArguments = []) {
    const args = [
        '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
        ...extraArguments,
    ];
    return chromium.launch({
        executablePath: chromiumPath(),
        headless: true,
        args,
        chromiumSandbox: process.getuid?.() !== 0,
    });
}
