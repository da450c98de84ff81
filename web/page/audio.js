// The card's sound in Web Audio: an AudioContext at the card's own rate and the card-output
// worklet (audio-worklet.js) fed with the samples the machine produces, converted to floats.

// The queue the worklet holds, in seconds: it starts at startSeconds and never holds more than
// ceilingSeconds, so a sample reaches the speaker well within 50 ms.
const startSeconds = 0.02;
const ceilingSeconds = 0.036;

// Whole frames of the card's format as one Float32Array per channel.
export function toPlanes(bytes, format) {
    const frames = Math.floor(bytes.length / (format.channels * (format.bits / 8)));
    const planes = [];
    for (let c = 0; c < format.channels; ++c) {
        planes.push(new Float32Array(frames));
    }
    if (format.bits === 16) {
        const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.length);
        for (let i = 0, at = 0; i < frames; ++i) {
            for (let c = 0; c < format.channels; ++c, at += 2) {
                planes[c][i] = view.getInt16(at, true) / 32768;
            }
        }
    } else {
        for (let i = 0, at = 0; i < frames; ++i) {
            for (let c = 0; c < format.channels; ++c, ++at) {
                planes[c][i] = (bytes[at] - 128) / 128;
            }
        }
    }
    return planes;
}

function processorOptions(format, samples) {
    const rate = format.sampleRate;
    return {
        channels: format.channels,
        startFrames: samples ? 0 : Math.round(startSeconds * rate),
        ceilingFrames: samples ? Infinity : Math.round(ceilingSeconds * rate),
        capacityFrames: samples ? Math.max(samples[0].length, 1) : rate,
        samples,
    };
}

export class CardAudio {
    // context: an AudioContext made in the gesture that started the show (or null: silent).
    constructor(context, workletUrl) {
        this.context = context;
        this.workletUrl = workletUrl;
        this.ready = context ? context.audioWorklet.addModule(workletUrl) : Promise.resolve();
        this.node = null;
        this.format = null;
        this.pending = [];
        this.report = { queued: 0, highestQueued: 0, underruns: 0, droppedFrames: 0 };
    }

    // The card announced its format: a fresh worklet node for it.
    async setFormat(format) {
        this.format = format;
        this.flush();
        if (!this.context) {
            return;
        }
        await this.ready;
        if (this.node) {
            this.node.disconnect();
        }
        this.node = new AudioWorkletNode(this.context, 'card-output', {
            numberOfInputs: 0,
            outputChannelCount: [2],
            processorOptions: processorOptions(format, null),
        });
        this.node.port.onmessage = (event) => {
            this.report = event.data;
        };
        this.node.connect(this.context.destination);
        this.flush();
    }

    samples(bytes) {
        if (this.context && this.format) {
            this.pending.push(toPlanes(bytes, this.format));
        }
    }

    // Hands what has come since the last flush to the worklet in one message.
    flush() {
        if (!this.node || this.pending.length === 0) {
            this.pending.length = this.node ? 0 : this.pending.length;
            return;
        }
        const frames = this.pending.reduce((sum, planes) => sum + planes[0].length, 0);
        const joined = [];
        for (let c = 0; c < this.format.channels; ++c) {
            const plane = new Float32Array(frames);
            let at = 0;
            for (const planes of this.pending) {
                plane.set(planes[c], at);
                at += planes[c].length;
            }
            joined.push(plane);
        }
        this.pending.length = 0;
        this.node.port.postMessage(joined, joined.map((plane) => plane.buffer));
    }

    // What a sample waits at most before it is heard, in seconds: the worklet's highest queue
    // and the context's own latency.
    latencySeconds() {
        if (!this.context || !this.format) {
            return 0;
        }
        return (
            this.report.highestQueued / this.format.sampleRate +
            (this.context.baseLatency || 0) +
            (this.context.outputLatency || 0)
        );
    }
}

// Renders the card's bytes through the same worklet offline; resolves to the AudioBuffer.
export async function renderOffline(bytes, format, seconds, workletUrl) {
    const frames = Math.round(seconds * format.sampleRate);
    const planes = toPlanes(bytes.subarray(0, frames * format.channels * (format.bits / 8)), format);
    const context = new OfflineAudioContext(format.channels, frames, format.sampleRate);
    await context.audioWorklet.addModule(workletUrl);
    const node = new AudioWorkletNode(context, 'card-output', {
        numberOfInputs: 0,
        outputChannelCount: [format.channels],
        processorOptions: processorOptions(format, planes),
    });
    node.connect(context.destination);
    return context.startRendering();
}
