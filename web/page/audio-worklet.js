// The AudioWorklet processor of the page: plays the card's samples as they arrive from the
// machine, holding a short queue (a start level, a ceiling above which the oldest are dropped)
// and reporting its level, so that the sound stays within a few hundredths of a second of the
// picture. For an offline render it is handed all its samples at once.
class CardOutput extends AudioWorkletProcessor {
    constructor(options) {
        super();
        const settings = options.processorOptions;
        this.channels = settings.channels;
        this.startFrames = settings.startFrames;
        this.ceilingFrames = settings.ceilingFrames;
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
        if (settings.samples) {
            this.append(settings.samples);
        }
        this.port.onmessage = (event) => this.append(event.data);
    }

    append(planes) {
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
        this.queued = Math.min(this.queued + frames, this.capacity);
        if (this.queued > this.ceilingFrames) {
            // The page's clock ran ahead of the audio device's: catch up to the start level.
            const drop = this.queued - this.startFrames;
            this.readAt = (this.readAt + drop) % this.capacity;
            this.queued -= drop;
            this.droppedFrames += drop;
        }
        this.highestQueued = Math.max(this.highestQueued, this.queued);
        if (!this.playing && this.queued >= this.startFrames) {
            this.playing = true;
        }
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
        this.readAt = (this.readAt + available) % this.capacity;
        this.queued -= available;
        if (this.playing && available < frames) {
            ++this.underruns;
            this.playing = this.startFrames === 0;
        }
        if (++this.calls % 32 === 0) {
            this.port.postMessage({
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
