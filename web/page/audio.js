// The card's sound in Web Audio: an AudioContext at the card's own rate and the card-output
// worklet (audio-worklet.js) fed with the samples the machine produces, converted to floats.

// The queue the worklet holds, in seconds: it starts playing at startSeconds and keeps its
// lowest level near targetSeconds (judged over windowSeconds), so that with the machine's
// bursts of one retrace period a sample reaches the speaker well within 50 ms.
const startSeconds = 0.024;
const targetSeconds = 0.01;
const windowSeconds = 0.25;
const renderQuantum = 128;
// A sample this late on the page's clock when it arrives can no longer be heard in time.
const staleMs = 40;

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
        sampleRate: rate,
        startFrames: samples ? 0 : Math.round(startSeconds * rate),
        targetFrames: samples ? Infinity : Math.round(targetSeconds * rate),
        windowCalls: Math.max(1, Math.round((windowSeconds * rate) / renderQuantum)),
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
        this.pendingTimeMs = 0;
        this.report = { queued: 0, highestQueued: 0, underruns: 0, droppedFrames: 0 };
        this.machineStartMs = 0;  // page time at machine time 0 (web/host/page_host.h)
        // ms from the moment a sample could first be heard (its machine time on the page's clock,
        // or when the machine handed it over if that came later) to its leaving the device
        this.latencies = [];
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
        this.node.port.onmessage = (event) => this.noteReport(event.data);
        this.node.connect(this.context.destination);
        this.flush();
    }

    noteReport(report) {
        this.report = report;
        if (report.playing === null || !this.context.getOutputTimestamp) {
            return;
        }
        const stamp = this.context.getOutputTimestamp();
        if (!stamp.performanceTime) {
            return;
        }
        const heardAt = stamp.performanceTime + (report.contextTime - stamp.contextTime) * 1000;
        const [machineMs, handedMs] = report.playing;
        this.latencies.push(heardAt - Math.max(this.machineStartMs + machineMs, handedMs));
    }

    samples(bytes, timeMs) {
        if (this.context && this.format) {
            if (this.pending.length === 0) {
                this.pendingTimeMs = timeMs;
                this.pendingHandedMs = performance.now();
            }
            this.pending.push(toPlanes(bytes, this.format));
        }
    }

    // Hands what has come since the last flush to the worklet in one message. What is already
    // stale on the page's clock when it arrives (the silence a card holds back until it first
    // sounds, the backlog while the worklet was loading) is left out.
    flush() {
        if (!this.node || this.pending.length === 0) {
            this.pending.length = this.node ? 0 : this.pending.length;
            return;
        }
        const nowMs = performance.now() - this.machineStartMs;
        let late = Math.floor(((nowMs - staleMs - this.pendingTimeMs) * this.format.sampleRate) /
            1000);
        while (late > 0 && this.pending.length > 0 && this.pending[0][0].length <= late) {
            late -= this.pending[0][0].length;
            this.pendingTimeMs += (this.pending[0][0].length * 1000) / this.format.sampleRate;
            this.pending.shift();
        }
        if (late > 0 && this.pending.length > 0) {
            this.pending[0] = this.pending[0].map((plane) => plane.subarray(late));
            this.pendingTimeMs += (late * 1000) / this.format.sampleRate;
        }
        if (this.pending.length === 0) {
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
        const message = { planes: joined, timeMs: this.pendingTimeMs, handedMs: this.pendingHandedMs };
        this.node.port.postMessage(message,
            joined.map((plane) => plane.buffer));
    }

    // The latency measured so far in ms: from the moment a sample could first be heard to the
    // moment the browser says it leaves the audio device; the median, the 95th percentile
    // and the highest, with what the context itself adds.
    latencyMs() {
        if (this.latencies.length === 0) {
            return null;
        }
        const sorted = [...this.latencies].sort((a, b) => a - b);
        return { median: sorted[sorted.length >> 1], highest: sorted[sorted.length - 1],
            percentile95: sorted[Math.floor(sorted.length * 0.95)],
            measurements: sorted.length, baseLatencyMs: (this.context.baseLatency || 0) * 1000,
            outputLatencyMs: (this.context.outputLatency || 0) * 1000 };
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
