// The page's side of the browser host: loads the module (intro.js, intro.wasm), plays the show
// and serves the host's calls (web/host/page.h): the pictures, the console, the sound, and the
// moments the machine gives the page its thread back.
import { CardAudio, renderOffline } from './audio.js';
import { ConsoleView } from './console.js';
import { keyName } from './keys.js';
import { Screen, dacTo8Bit, pictureHeight, pictureWidth } from './screen.js';

export const cards = { none: 0, gus: 1, sb: 2 };
const pictureBytes = pictureWidth * pictureHeight + 768;
const workletUrl = new URL('./audio-worklet.js', import.meta.url).href;

// FNV-1a over a picture's indices and its palette as 8-bit components (as a PNG of it holds).
export function pictureHash(picture) {
    let hash = 0x811c9dc5;
    const pixels = pictureWidth * pictureHeight;
    for (let i = 0; i < picture.length; ++i) {
        const byte = i < pixels ? picture[i] : dacTo8Bit(picture[i]);
        hash = Math.imul(hash ^ byte, 0x01000193);
    }
    return hash >>> 0;
}

// A yield that lets the browser run its pending tasks and come back at once.
const channel = new MessageChannel();
const waiting = [];
channel.port1.onmessage = () => waiting.shift()();
function yieldNow() {
    return new Promise((resolve) => {
        waiting.push(resolve);
        channel.port2.postMessage(0);
    });
}

export class Show {
    constructor({ canvas, consoleElement, onMode }) {
        this.screen = new Screen(canvas);
        this.consoleView = new ConsoleView(consoleElement);
        this.onMode = onMode || (() => {});
        this.module = null;
        this.running = false;
    }

    async load() {
        this.module = await createIntroModule({ page: this.calls() });  // eslint-disable-line no-undef
        this.keyBuffer = this.module._intro_key_name();
    }

    // options: card ('gus', 'sb', 'none'), realTime, keyAfterTitle, audioContext (or null),
    // captureFrames (retrace numbers whose pictures to keep), captureSoundSeconds, hashPictures.
    async play(options) {
        this.options = options;
        this.audio = new CardAudio(options.audioContext || null, workletUrl);
        this.stats = {
            startedMs: performance.now(),
            titleMs: null,
            retraces: 0,
            lastRetraceMs: 0,
            longestSliceMs: 0,  // the longest the machine held the page's thread
            keyTimesMs: [],  // machine time of the retrace before each key press
            // [machine time, page time] of every retrace that showed a new picture
            pictures: [],
        };
        this.captured = new Map();
        this.failure = null;
        this.pictureHashes = [];  // [retrace, pictureHash] of every new picture, when asked
        this.wanted = new Set(options.captureFrames || []);
        this.sound = { format: null, chunks: [], bytes: 0, limit: 0 };
        this.textMode = true;
        this.pictureDue = false;
        this.running = true;
        this.resumedMs = performance.now();
        this.drawLoop();
        let exitCode;
        try {
            exitCode = await this.module.ccall('intro_play', 'number', ['number', 'number', 'number'],
                [cards[options.card] ?? cards.gus, options.realTime ? 1 : 0,
                    options.keyAfterTitle ? 1 : 0], { async: true });
        } catch (error) {
            // A trap in the module (what a processor fault is here): the machine cannot go on.
            this.failure = `the show stopped: ${error.message || error}`;
            exitCode = 255;
        } finally {
            this.running = false;
            this.audio.flush();
            // The show left in text mode, with no retrace after it: the console shows its end.
            if (!this.textMode) {
                this.textMode = true;
                this.onMode(true);
            }
        }
        this.exitCode = exitCode;
        return exitCode;
    }

    // Ends the show at the machine's next platform call.
    stop(exitCode = 0) {
        if (this.running) {
            this.module._intro_stop(exitCode);
        }
    }

    key(code, release) {
        const name = keyName(code);
        if (!name || !this.running) {
            return false;
        }
        const bytes = new TextEncoder().encode(name);
        this.module.HEAPU8.fill(0, this.keyBuffer, this.keyBuffer + 16);
        this.module.HEAPU8.set(bytes.subarray(0, 15), this.keyBuffer);
        const known = this.module._intro_key(release ? 1 : 0) !== 0;
        if (known && !release) {
            this.stats.keyTimesMs.push(this.stats.lastRetraceMs);
        }
        return known;
    }

    // A region of the last show's data space (its tables stay there after it ends).
    dataSpace(offset, length) {
        const at = this.module._intro_data_space();
        return this.module.HEAPU8.slice(at + offset, at + offset + length);
    }

    picture() {
        const at = this.module._intro_picture();
        return this.module.HEAPU8.subarray(at, at + pictureBytes);
    }

    drawLoop() {
        const frame = () => {
            if (this.pictureDue) {
                this.pictureDue = false;
                this.screen.setPicture(this.picture());
            }
            if (this.running) {
                requestAnimationFrame(frame);
            }
        };
        requestAnimationFrame(frame);
    }

    // The sound captured so far (the card's bytes, unconverted) through the worklet, offline.
    async renderSound(seconds) {
        const bytes = new Uint8Array(this.sound.bytes);
        let at = 0;
        for (const chunk of this.sound.chunks) {
            bytes.set(chunk, at);
            at += chunk.length;
        }
        const buffer = await renderOffline(bytes, this.sound.format, seconds, workletUrl);
        return { bytes, buffer };
    }

    calls() {
        return {
            sleep: async (ms) => {
                this.audio.flush();
                const now = performance.now();
                if (now - this.resumedMs > this.stats.longestSliceMs) {
                    this.stats.longestSliceMs = now - this.resumedMs;
                    this.stats.longestSliceAtMs = this.stats.lastRetraceMs;  // machine time
                }
                await (ms > 0 ? new Promise((resolve) => setTimeout(resolve, ms)) : yieldNow());
                this.resumedMs = performance.now();
            },
            retrace: (frame, timeMs, textMode, changed) => {
                ++this.stats.retraces;
                if (textMode !== this.textMode) {
                    this.textMode = textMode;
                    this.onMode(textMode);
                    if (!textMode && this.stats.titleMs === null) {
                        this.stats.titleMs = performance.now() - this.stats.startedMs;
                    }
                }
                this.stats.lastRetraceMs = timeMs;
                if (changed) {
                    this.stats.pictures.push([timeMs, performance.now()]);
                    this.pictureDue = true;
                    if (this.options.hashPictures) {
                        this.pictureHashes.push([frame, pictureHash(this.picture())]);
                    }
                }
                if (this.wanted.has(frame)) {
                    this.captured.set(frame, textMode ? null : this.picture().slice());
                }
            },
            clock: (machineStartMs) => {
                this.audio.machineStartMs = machineStartMs;
            },
            console: (text, line, column) => this.consoleView.show(text, line, column),
            audioFormat: (sampleRate, channels, bits) => {
                const format = { sampleRate, channels, bits };
                if (!this.sound.format) {
                    this.sound.format = format;
                    this.sound.limit = Math.round((this.options.captureSoundSeconds || 0) *
                        sampleRate) * channels * (bits / 8);
                } else {
                    this.sound.limit = 0;  // a second format: the capture is the first stream
                }
                this.audio.setFormat(format);
            },
            audioSamples: (pointer, bytes, timeMs) => {
                const data = this.module.HEAPU8.subarray(pointer, pointer + bytes);
                if (this.sound.bytes < this.sound.limit) {
                    const take = data.subarray(0, this.sound.limit - this.sound.bytes).slice();
                    this.sound.chunks.push(take);
                    this.sound.bytes += take.length;
                }
                this.audio.samples(data, timeMs);
            },
        };
    }
}
