// The VGA's picture on the page: 320 x 200 palette indices and the 6-bit DAC become an RGB
// picture, shown at 4:3 as the window does it: a whole-number upscale to at least the shown
// size with hard pixel edges, then a smooth downscale to it, so rows stay even. The canvases
// are opaque, which spares the browser their blending.

export const pictureWidth = 320;
export const pictureHeight = 200;

// A 6-bit DAC component as 8 bits, as a VGA capture scales it.
export function dacTo8Bit(component) {
    return Math.floor(((component & 0x3f) * 255 + 31) / 63);
}

export class Screen {
    constructor(canvas) {
        this.canvas = canvas;
        this.picture = document.createElement('canvas');
        this.picture.width = pictureWidth;
        this.picture.height = pictureHeight;
        this.pictureContext = this.picture.getContext('2d', { alpha: false });
        this.image = this.pictureContext.createImageData(pictureWidth, pictureHeight);
        this.pixels = new Uint32Array(this.image.data.buffer);
        this.upscaled = document.createElement('canvas');
        this.palette = new Uint32Array(256);
    }

    // indices: 64,000 palette indices followed by the 768 DAC components.
    setPicture(indices) {
        const dac = indices.subarray(pictureWidth * pictureHeight);
        for (let i = 0; i < 256; ++i) {
            const red = dacTo8Bit(dac[3 * i]);
            const green = dacTo8Bit(dac[3 * i + 1]);
            const blue = dacTo8Bit(dac[3 * i + 2]);
            this.palette[i] = 0xff000000 | (blue << 16) | (green << 8) | red;  // RGBA in memory
        }
        for (let i = 0; i < pictureWidth * pictureHeight; ++i) {
            this.pixels[i] = this.palette[indices[i]];
        }
        this.pictureContext.putImageData(this.image, 0, 0);
        this.draw();
    }

    // The canvas at the largest 4:3 size its box allows, in device pixels.
    draw() {
        const box = this.canvas.parentElement.getBoundingClientRect();
        const ratio = window.devicePixelRatio || 1;
        let width = box.width;
        let height = (width * 3) / 4;
        if (height > box.height) {
            height = box.height;
            width = (height * 4) / 3;
        }
        width = Math.max(1, Math.round(width * ratio));
        height = Math.max(1, Math.round(height * ratio));
        if (this.canvas.width !== width || this.canvas.height !== height) {
            this.canvas.width = width;
            this.canvas.height = height;
            this.canvas.style.width = `${width / ratio}px`;
            this.canvas.style.height = `${height / ratio}px`;
        }
        const scale = Math.max(1, Math.ceil(width / pictureWidth), Math.ceil(height / pictureHeight));
        if (this.upscaled.width !== scale * pictureWidth) {
            this.upscaled.width = scale * pictureWidth;
            this.upscaled.height = scale * pictureHeight;
        }
        const up = this.upscaled.getContext('2d', { alpha: false });
        up.imageSmoothingEnabled = false;
        up.drawImage(this.picture, 0, 0, this.upscaled.width, this.upscaled.height);
        const shown = this.canvas.getContext('2d', { alpha: false });
        shown.imageSmoothingEnabled = true;
        shown.imageSmoothingQuality = 'low';  // linear, as the window's downscale
        shown.drawImage(this.upscaled, 0, 0, width, height);
    }
}
