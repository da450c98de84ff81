// The AudioWorklet processor of the page: plays the card's samples as they arrive from the
// machine. The machine hands them over in bursts of up to one retrace period, so the queue is
// judged by its lowest level over a quarter of a second: what stays above the target level for that
// long is surplus (the page's clock ahead of the audio device's) and is dropped; an empty queue
// waits for the start level again. It reports its level and which machine time it is playing,
// so that the page can measure the latency. For an offline render it is handed all its
// samples at once.
class CardOutput extends AudioWorkletProcessor {
    constructor(options) {
        super();
        const settings = options.processorOptions;
        this.channels = settings.channels;
        this.startFrames = settings.startFrames;
        this.targetFrames = settings.targetFrames;
        this.windowCalls = settings.windowCalls;
        this.rate = settings.sampleRate;
        this.capacity = settings.capacityFrames;
        this.queue = [];
        for (let c = 0; c < this.channels; ++c) {
            this.queue.push(new Float32Array(this.capacity));
        }
        this.readAt = 0;
        this.queued = 0;
        this.playing = this.startFrames === 0;
        this.underruns = 0;
        this.droppedFrames = 0;
        this.highestQueued = 0;
        this.calls = 0;
        this.lowestQueued = Infinity;
        this.written = 0;  // frames ever appended
        this.read = 0;  // frames ever played or dropped
        this.marks = [];  // [first frame, its machine time, page time handed over] per message
        if (settings.samples) {
            this.append(settings.samples, 0, 0);
        }
        this.port.onmessage = (event) =>
            this.append(event.data.planes, event.data.timeMs, event.data.handedMs);
    }

    append(planes, timeMs, handedMs) {
        this.marks.push([this.written, timeMs, handedMs]);
        if (this.marks.length > 64) {
            this.marks.shift();
        }
        const frames = planes[0].length;
        for (let c = 0; c < this.channels; ++c) {
            const plane = this.queue[c];
            const source = planes[c];
            let at = (this.readAt + this.queued) % this.capacity;
            for (let i = 0; i < frames; ++i) {
                plane[at] = source[i];
                if (++at === this.capacity) {
                    at = 0;
                }
            }
        }
        this.written += frames;
        const kept = Math.min(this.queued + frames, this.capacity);
        this.skip(this.queued + frames - kept);
        this.queued = kept;
        this.highestQueued = Math.max(this.highestQueued, this.queued);
        if (!this.playing && this.queued >= this.startFrames) {
            this.playing = true;
        }
    }

    skip(frames) {
        this.readAt = (this.readAt + frames) % this.capacity;
        this.read += frames;
        this.droppedFrames += frames;
    }

    // The next frame to play: its machine time and the page time it was handed over, in ms.
    playingFrame() {
        let mark = null;
        for (const candidate of this.marks) {
            if (candidate[0] <= this.read) {
                mark = candidate;
            }
        }
        return mark ? [mark[1] + ((this.read - mark[0]) * 1000) / this.rate, mark[2]] : null;
    }

    process(inputs, outputs) {
        const output = outputs[0];
        const frames = output[0].length;
        const available = this.playing ? Math.min(frames, this.queued) : 0;
        for (let c = 0; c < output.length; ++c) {
            const plane = this.queue[Math.min(c, this.channels - 1)];
            const target = output[c];
            let at = this.readAt;
            for (let i = 0; i < available; ++i) {
                target[i] = plane[at];
                if (++at === this.capacity) {
                    at = 0;
                }
            }
            target.fill(0, available);
        }
        const playing = available > 0 ? this.playingFrame() : null;
        this.readAt = (this.readAt + available) % this.capacity;
        this.read += available;
        this.queued -= available;
        if (this.playing && available < frames) {
            ++this.underruns;
            this.playing = this.startFrames === 0;
        }
        if (this.playing) {
            this.lowestQueued = Math.min(this.lowestQueued, this.queued);
        }
        if (++this.calls % this.windowCalls === 0) {
            if (this.playing && this.lowestQueued > this.targetFrames) {
                const surplus = this.lowestQueued - this.targetFrames;
                this.skip(surplus);
                this.queued -= surplus;
            }
            this.lowestQueued = Infinity;
        }
        if (this.calls % 16 === 0) {
            this.port.postMessage({
                contextTime: currentTime,
                playing,
                queued: this.queued,
                highestQueued: this.highestQueued,
                underruns: this.underruns,
                droppedFrames: this.droppedFrames,
            });
        }
        return true;
    }
}

registerProcessor('card-output', CardOutput);
