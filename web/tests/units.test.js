// The page's pure pieces in Node, without a browser: key names against the machine's keyboard,
// and the card's bytes as the worklet's floats.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { describe, test } from 'node:test';

import { toPlanes } from '../page/audio.js';
import { keyName } from '../page/keys.js';

const sourceDir = resolve(import.meta.dirname, '../..');

// The names pc/keyboard.cpp knows: its table, the four rows of letters and digits, f1..f12.
function machineKeyNames() {
    const source = readFileSync(join(sourceDir, 'pc/keyboard.cpp'), 'utf8');
    const names = new Set([...source.matchAll(/\{"([a-z0-9]+)", \{0x/g)].map((match) => match[1]));
    for (const character of '1234567890qwertyuiopasdfghjklzxcvbnm') {
        names.add(character);
    }
    for (let f = 1; f <= 12; ++f) {
        names.add(`f${f}`);
    }
    return names;
}

describe('keys', () => {
    test('each code the page maps has the name the machine knows', () => {
        const cases = [
            ['Escape', 'esc'], ['Space', 'space'], ['Enter', 'enter'], ['NumpadEnter', 'enter'],
            ['KeyA', 'a'], ['KeyZ', 'z'], ['Digit0', '0'], ['Digit9', '9'], ['F1', 'f1'],
            ['F10', 'f10'], ['F12', 'f12'], ['ArrowUp', 'up'], ['ArrowLeft', 'left'],
            ['PageDown', 'pagedown'], ['ShiftRight', 'rshift'], ['Minus', 'minus'],
            ['F13', null], ['MetaLeft', null], ['KeyAA', null], ['Numpad5', null],
        ];
        const known = machineKeyNames();
        for (const [code, name] of cases) {
            assert.equal(keyName(code), name, code);
            if (name !== null) {
                assert.ok(known.has(name), `${name} is a key of the machine`);
            }
        }
    });
});

describe('sound', () => {
    test('the cards\' formats become the worklet\'s float planes', () => {
        const stereo = Buffer.alloc(8);
        stereo.writeInt16LE(-32768, 0);
        stereo.writeInt16LE(32767, 2);
        stereo.writeInt16LE(1, 4);
        stereo.writeInt16LE(-1, 6);
        const planes16 = toPlanes(new Uint8Array(stereo), { channels: 2, bits: 16 });
        assert.deepEqual(planes16.map((plane) => Array.from(plane)),
            [[-1, 1 / 32768], [32767 / 32768, -1 / 32768]]);
        // 8-bit mono, unsigned around 128; a partial frame at the end is left out
        const planes8 = toPlanes(new Uint8Array([0, 128, 255]), { channels: 1, bits: 8 });
        assert.deepEqual(Array.from(planes8[0]), [-1, 0, 127 / 128]);
        const odd = toPlanes(new Uint8Array(5), { channels: 2, bits: 16 });
        assert.equal(odd[0].length, 1);
    });
});
