// The page in Debian's Chromium, headless: it loads cleanly; in virtual time it plays the same
// show as the native headless run (the title and a picture inside each part, the tables, and
// the first 10 s of sound, also rendered offline through the page's AudioWorklet); in real
// time it keeps up with the show's pictures, holds its sound latency, and ends on Esc.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import { gzipSync } from 'node:zlib';
import { after, before, describe, test } from 'node:test';

import { launch } from './browser.js';
import { readFrames, readIndexedPng, readWav } from './files.js';
import { serve } from './serve.js';

const sourceDir = resolve(import.meta.dirname, '../..');
const buildDir = process.env.WEB_BUILD_DIR || join(sourceDir, 'build/web');
const siteDir = join(buildDir, 'web/site');
const hostDir = join(buildDir, 'host');
const scratch = join(buildDir, 'page-tests');
const soundSeconds = 10;
const farewell = 'and remember: we can do better..';

// Part starts in rows of the song (96 timer ticks each, at the module's 800.26 Hz): a picture
// well inside each of the five parts, in seconds after the first part began.
const rowSeconds = (96 * 1491) / 1193182;
const partPictureSeconds = [128, 320, 500, 684, 850].map((row) => row * rowSeconds);

function dacTo8Bit(component) {
    return Math.floor(((component & 0x3f) * 255 + 31) / 63);
}

// The page's picture hash (web/page/show.js).
function fnv1a(bytes) {
    let hash = 0x811c9dc5;
    for (const byte of bytes) {
        hash = Math.imul(hash ^ byte, 0x01000193);
    }
    return hash >>> 0;
}

function sha256(bytes) {
    return createHash('sha256').update(bytes).digest('hex');
}

// The card's bytes as the worklet's float planes, channel after channel.
function floatPlanes(bytes, format) {
    const frameBytes = format.channels * (format.bits / 8);
    const frames = Math.floor(bytes.length / frameBytes);
    const planes = new Float32Array(frames * format.channels);
    for (let i = 0; i < frames; ++i) {
        for (let c = 0; c < format.channels; ++c) {
            const at = i * frameBytes + c * (format.bits / 8);
            planes[c * frames + i] = format.bits === 16
                ? bytes.readInt16LE(at) / 32768 : (bytes[at] - 128) / 128;
        }
    }
    return Buffer.from(planes.buffer);
}

async function nativeRun(name, soundArguments) {
    const directory = join(scratch, name);
    rmSync(directory, { recursive: true, force: true });
    await promisify(execFile)(join(hostDir, 'linux/intro'),
        ['--headless', '--record', directory, ...soundArguments], { maxBuffer: 1 << 24 });
    return directory;
}

// CPU time of a process and all its descendants, in seconds.
function processTreeSeconds(rootPid) {
    const parents = new Map();
    const times = new Map();
    for (const entry of readdirSync('/proc')) {
        if (!/^\d+$/.test(entry)) {
            continue;
        }
        try {
            const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
            const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
            parents.set(Number(entry), Number(fields[1]));
            times.set(Number(entry), Number(fields[11]) + Number(fields[12]));
        } catch {
            // gone meanwhile
        }
    }
    let ticks = 0;
    for (const [pid, time] of times) {
        for (let p = pid; p > 1; p = parents.get(p) ?? 0) {
            if (p === rootPid) {
                ticks += time;
                break;
            }
        }
    }
    return ticks / 100;
}

let server;
let browser;
let natives;
const errors = [];
const figures = {};

// Run in every page the tests open: window.pageTest.hex (a SHA-256 digest in hex) and
// window.pageTest.soundDigests (the digests of the show's first seconds of sound, as the card's
// bytes and as the page rendered them, channel after channel).
function installPageTest() {
    const hex = async (data) => Array.from(
        new Uint8Array(await crypto.subtle.digest('SHA-256', data)),
        (byte) => byte.toString(16).padStart(2, '0')).join('');
    const soundDigests = async (show, soundSeconds) => {
        const { bytes, buffer } = await show.renderSound(soundSeconds);
        const rendered = new Float32Array(buffer.length * buffer.numberOfChannels);
        for (let c = 0; c < buffer.numberOfChannels; ++c) {
            rendered.set(buffer.getChannelData(c), c * buffer.length);
        }
        return {
            soundDigest: await hex(bytes), renderedDigest: await hex(rendered),
            soundBytes: bytes.length,
        };
    };
    window.pageTest = { hex, soundDigests };
}

async function openPage(viewport = { width: 1280, height: 1000 }) {
    const page = await browser.newPage({ viewport });
    page.on('console', (message) => {
        if (message.type() === 'error') {
            errors.push(message.text());
        }
    });
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(server.url);
    await page.waitForFunction(() => window.introPage?.ready === true, null, { timeout: 30000 });
    await page.evaluate(installPageTest);
    return page;
}

before(async () => {
    mkdirSync(scratch, { recursive: true });
    natives = {
        gus: nativeRun('native-gus', ['--sound', 'gus']),
        sb: nativeRun('native-sb', ['--sound', 'sb']),
        tables: promisify(execFile)(join(hostDir, 'tools/introtool/introtool'),
            ['dump-tables', join(scratch, 'native-tables')]),
    };
    server = await serve(siteDir);
    browser = await launch();
});

after(async () => {
    await browser?.close();
    await server?.close();
    if (Object.keys(figures).length > 0) {
        writeFileSync(join(scratch, 'figures.json'), `${JSON.stringify(figures, null, 2)}\n`);
        console.log(JSON.stringify(figures, null, 2));
    }
});

// One real-time run from the start button: its figures and what did not hold.
async function realTimeRun() {
    const native = await natives.gus;
    const page = await openPage({ width: 1024, height: 820 });
    // Chromium's processes are this process's descendants; this process's own time is taken
    // off.
    const ownSeconds = () => { const { user, system } = process.cpuUsage(); return (user + system) / 1e6; };
    await page.click('#start');
    await page.waitForSelector('#screen:not([hidden])', { timeout: 30000 });
    const titleMs = await page.evaluate(() => window.introPage.show.stats.titleMs);
    await page.waitForTimeout(1000);
    await page.keyboard.press('Space');
    const cpuBefore = processTreeSeconds(process.pid) - ownSeconds();
    const wallBefore = performance.now();
    await page.waitForFunction(() => {
        const { stats } = window.introPage.show;
        const key = stats.keyTimesMs[0];
        return key !== undefined && stats.lastRetraceMs >= key + 10100;
    }, null, { timeout: 30000, polling: 100 });
    const cpuSeconds = processTreeSeconds(process.pid) - ownSeconds() - cpuBefore;
    const wallSeconds = (performance.now() - wallBefore) / 1000;
    const run = await page.evaluate(() => {
        const { show } = window.introPage;
        return {
            keyMs: show.stats.keyTimesMs[0], pictures: show.stats.pictures,
            longestSliceMs: show.stats.longestSliceMs,
            latency: show.audio.latencyMs(), report: show.audio.report,
            rate: show.audio.context?.sampleRate, state: show.audio.context?.state,
        };
    });
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !window.introPage.show.running, null, { timeout: 10000 });
    const text = await page.evaluate(() => window.introPage.show.consoleView.text);
    const consoleShown = await page.isVisible('#console');
    await page.close();

    const start = run.pictures.find(([timeMs]) => timeMs > run.keyMs);
    const inWindow = run.pictures.filter(([timeMs]) => timeMs >= start[0] &&
        timeMs < start[0] + 10000);
    const frames = readFrames(join(native, 'frames.txt'));
    const nativeStart = frames[1].timeNs / 1e6;
    const nativeCount = frames.filter(({ timeNs }) => timeNs / 1e6 >= nativeStart &&
        timeNs / 1e6 < nativeStart + 10000).length;
    const last = inWindow[inWindow.length - 1];
    const measured = {
        startupToTitleMs: Math.round(titleMs),
        pictures: inWindow.length,
        nativePictures: nativeCount,
        pictureRatio: inWindow.length / nativeCount,
        pageSecondsForTenShowSeconds: (last[1] - start[1]) / 1000,
        longestSliceMs: run.longestSliceMs,
        cpuShareOfOneCore: cpuSeconds / wallSeconds,
        audioLatencyMs: run.latency,
        audio: run.report,
        audioContext: { sampleRate: run.rate, state: run.state },
    };
    const failures = [];
    const check = (holds, what) => holds || failures.push(what);
    check(inWindow.length >= 0.97 * nativeCount,
        `${inWindow.length} pictures in 10 s against the native ${nativeCount}`);
    check((last[1] - start[1]) / 1000 < 10.5, 'the show kept the page\'s pace');
    // Start-up included: the page's thread is never held for long.
    check(run.longestSliceMs < 250, `the machine held the page for ${run.longestSliceMs} ms`);
    // The page's own part, as it holds it: the machine's time to the audio device, less what
    // the device itself says it holds (which no page can shorten).
    check(run.latency && run.latency.percentile95 - run.latency.outputLatencyMs < 50,
        `sound latency ${JSON.stringify(run.latency)} ms`);
    // A starved queue runs dry hundreds of times in 10 s; a loaded machine may cost a few.
    check(run.report.underruns <= 10, `${run.report.underruns} underruns`);
    assert.ok(text.includes(farewell), text);
    assert.ok(consoleShown, 'the console, not the last picture, shows the end');
    return { measured, failures };
}

describe('the page', () => {
    test('loads with the start button, goes full screen, and has no console error', async () => {
        const page = await openPage();
        assert.equal(await page.textContent('#start'), 'click to start');
        await page.click('#fullscreen');
        await page.waitForFunction(() => document.fullscreenElement?.id === 'monitor');
        assert.deepEqual(errors, []);
        const size = (name) => statSync(join(siteDir, name)).size;
        const gzipped = (name) => gzipSync(readFileSync(join(siteDir, name)), { level: 9 }).length;
        const files = readdirSync(siteDir);
        figures.pageBytes = Object.fromEntries(files.map((name) => [name, size(name)]));
        figures.pageBytesTotal = files.reduce((sum, name) => sum + size(name), 0);
        figures.pageBytesGzipped = files.reduce((sum, name) => sum + gzipped(name), 0);
        await page.close();
    });

    test('in virtual time, shows the native run\'s pictures, title and parts, and builds its tables', async () => {
        const native = await natives.gus;
        const frames = readFrames(join(native, 'frames.txt'));
        const partStart = frames[1].timeNs;  // the first picture after the title
        const wanted = [frames[0].frame];
        for (const seconds of partPictureSeconds) {
            const at = partStart + seconds * 1e9;
            wanted.push(frames.find((frame) => frame.timeNs >= at).frame);
        }
        const page = await openPage();
        const result = await page.evaluate(async ({ wanted, soundSeconds }) => {
            const { show } = window.introPage;
            const exitCode = await window.introPage.play({
                card: 'gus', realTime: false, keyAfterTitle: true, captureFrames: wanted,
                captureSoundSeconds: soundSeconds, hashPictures: true,
            });
            const pictures = {};
            for (const [frame, picture] of show.captured) {
                pictures[frame] = picture ? Array.from(picture) : null;
            }
            const tables = {
                'sine.bin': [0x2b1000, 4096],
                'effect-a-map.bin': [0x260000, 256000],
                'effect-b-map.bin': [0x1e0000, 504000],
                'noise.bin': [0x170000, 65536],
            };
            for (let k = 1; k <= 5; ++k) {
                tables[`texture${k}.bin`] = [0x50000 + (k - 1) * 0x10000, 65536];
            }
            const digests = {};
            for (const [name, [offset, length]] of Object.entries(tables)) {
                digests[name] = await window.pageTest.hex(show.dataSpace(offset, length));
            }
            return {
                exitCode, pictures, digests, format: show.sound.format, hashes: show.pictureHashes,
                ...(await window.pageTest.soundDigests(show, soundSeconds)),
                console: show.consoleView.text,
            };
        }, { wanted, soundSeconds });
        await page.close();

        assert.equal(result.exitCode, 0);
        assert.ok(result.console.includes(farewell), result.console);
        for (const frame of wanted) {
            const picture = result.pictures[frame];
            assert.ok(picture, `retrace ${frame} was shown in mode 13h`);
            const expected = readIndexedPng(join(native, `${String(frame).padStart(6, '0')}.png`));
            const indices = Uint8Array.from(picture.slice(0, 64000));
            assert.ok(Buffer.from(indices).equals(Buffer.from(expected.indices)),
                `the picture at retrace ${frame} has the native run's pixels`);
            const palette = picture.slice(64000).map(dacTo8Bit);
            assert.deepEqual(palette, Array.from(expected.palette),
                `the picture at retrace ${frame} has the native run's palette`);
        }

        // The whole show: a new picture at every retrace where the native run has one, and
        // nearly all of them equal. Not all: the single-precision sine, cosine and tangent of
        // the camera and the keyframes come from the C library, and glibc's (here with its FMA
        // variants) and this target's round some results one unit apart, which moves a pixel
        // of the odd frame.
        assert.deepEqual(result.hashes.map(([frame]) => frame), frames.map(({ frame }) => frame),
            'new pictures at the native run\'s retraces');
        let identical = 0;
        for (const [frame, hash] of result.hashes) {
            const expected = readIndexedPng(join(native, `${String(frame).padStart(6, '0')}.png`));
            const bytes = new Uint8Array(64000 + 768);
            bytes.set(expected.indices);
            bytes.set(expected.palette, 64000);
            identical += fnv1a(bytes) === hash ? 1 : 0;
        }
        figures.virtualIdenticalPictures = { identical, of: result.hashes.length };
        assert.ok(identical >= 0.9 * result.hashes.length,
            `${identical} of ${result.hashes.length} pictures equal the native run's`);

        await natives.tables;
        for (const [name, digest] of Object.entries(result.digests)) {
            assert.equal(digest, sha256(readFileSync(join(scratch, 'native-tables', name))),
                `${name} as the native build computes it`);
        }
        figures.virtualPictures = wanted;
        natives.gusSound = result;
    });

    for (const card of ['gus', 'sb']) {
        test(`in virtual time, the first ${soundSeconds} s of sound on ${card} are the native run's`,
            async () => {
                let result = natives.gusSound;
                if (card !== 'gus') {
                    const page = await openPage();
                    result = await page.evaluate(async ({ card, soundSeconds }) => {
                        const { show } = window.introPage;
                        const playing = window.introPage.play({
                            card, realTime: false, keyAfterTitle: true,
                            captureSoundSeconds: soundSeconds,
                        });
                        await new Promise((resolve) => {
                            const check = () => (show.sound.format &&
                                show.sound.bytes >= show.sound.limit ? resolve() : setTimeout(check, 50));
                            check();
                        });
                        show.stop(0);
                        await playing;
                        return {
                            format: show.sound.format,
                            ...(await window.pageTest.soundDigests(show, soundSeconds)),
                        };
                    }, { card, soundSeconds });
                    await page.close();
                }
                const wav = readWav(join(await natives[card], 'sound.wav'));
                assert.deepEqual(result.format,
                    { sampleRate: wav.sampleRate, channels: wav.channels, bits: wav.bits });
                const length = soundSeconds * wav.sampleRate * wav.channels * (wav.bits / 8);
                assert.equal(result.soundBytes, length);
                const expected = wav.data.subarray(0, length);
                assert.equal(result.soundDigest, sha256(expected), 'the card\'s bytes');
                assert.equal(result.renderedDigest, sha256(floatPlanes(expected, wav)),
                    'the offline render through the worklet');
            });
    }

    // A machine busy with other work can make one run miss its marks: up to three runs, and
    // one that holds everything passes.
    test('in real time, keeps up with the show\'s pictures and sound, and ends on Esc', async () => {
        const runs = [];
        for (let attempt = 0; attempt < 3; ++attempt) {
            runs.push(await realTimeRun());
            if (runs[runs.length - 1].failures.length === 0) {
                break;
            }
        }
        figures.realTime = runs.map((run) => run.measured);
        assert.deepEqual(runs[runs.length - 1].failures, [], JSON.stringify(runs.map((run) => run.failures)));
        assert.deepEqual(errors, []);
    });
});
