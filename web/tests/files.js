// Readers for the native run's files: indexed PNG pictures (as the recorder writes them) and
// WAV sound.
import { readFileSync } from 'node:fs';
import { inflateSync } from 'node:zlib';

// An 8-bit indexed PNG: { width, height, indices (Uint8Array), palette (Uint8Array RGB) }.
export function readIndexedPng(path) {
    const data = readFileSync(path);
    let at = 8;
    let width = 0;
    let height = 0;
    let palette = null;
    const compressed = [];
    while (at < data.length) {
        const length = data.readUInt32BE(at);
        const type = data.toString('latin1', at + 4, at + 8);
        const body = data.subarray(at + 8, at + 8 + length);
        if (type === 'IHDR') {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            if (body[8] !== 8 || body[9] !== 3 || body[12] !== 0) {
                throw new Error(`${path}: not an 8-bit indexed, non-interlaced PNG`);
            }
        } else if (type === 'PLTE') {
            palette = new Uint8Array(768);
            palette.set(body);
        } else if (type === 'IDAT') {
            compressed.push(body);
        }
        at += 12 + length;
    }
    const raw = inflateSync(Buffer.concat(compressed));
    const indices = new Uint8Array(width * height);
    for (let y = 0; y < height; ++y) {
        const filter = raw[y * (width + 1)];
        const row = raw.subarray(y * (width + 1) + 1, (y + 1) * (width + 1));
        const out = indices.subarray(y * width, (y + 1) * width);
        const up = y > 0 ? indices.subarray((y - 1) * width, y * width) : new Uint8Array(width);
        for (let x = 0; x < width; ++x) {
            const a = x > 0 ? out[x - 1] : 0;
            const b = up[x];
            const c = x > 0 ? up[x - 1] : 0;
            let predictor = 0;
            if (filter === 1) {
                predictor = a;
            } else if (filter === 2) {
                predictor = b;
            } else if (filter === 3) {
                predictor = (a + b) >> 1;
            } else if (filter === 4) {
                const p = a + b - c;
                const pa = Math.abs(p - a);
                const pb = Math.abs(p - b);
                const pc = Math.abs(p - c);
                predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            }
            out[x] = (row[x] + predictor) & 0xff;
        }
    }
    return { width, height, indices, palette };
}

// A PCM WAV: { sampleRate, channels, bits, data (Buffer of the samples) }.
export function readWav(path) {
    const file = readFileSync(path);
    let at = 12;
    let format = null;
    while (at + 8 <= file.length) {
        const id = file.toString('latin1', at, at + 4);
        const size = file.readUInt32LE(at + 4);
        if (id === 'fmt ') {
            format = {
                channels: file.readUInt16LE(at + 10),
                sampleRate: file.readUInt32LE(at + 12),
                bits: file.readUInt16LE(at + 22),
            };
        } else if (id === 'data') {
            return { ...format, data: file.subarray(at + 8, at + 8 + size) };
        }
        at += 8 + size + (size & 1);
    }
    throw new Error(`${path}: no data chunk`);
}

// The retraces a recording kept: [{ frame, timeNs }] from its frames.txt.
export function readFrames(path) {
    return readFileSync(path, 'utf8').split('\n').filter((line) => /^\d/.test(line)).map((line) => {
        const [frame, timeNs] = line.split(' ');
        return { frame: Number(frame), timeNs: Number(timeNs) };
    });
}
