// The page's keys by the names the machine's keyboard knows (pc/keyboard.cpp).
const named = {
    Escape: 'esc', Space: 'space', Enter: 'enter', NumpadEnter: 'enter', Tab: 'tab',
    Backspace: 'backspace', ShiftLeft: 'lshift', ShiftRight: 'rshift', ControlLeft: 'ctrl',
    AltLeft: 'alt', CapsLock: 'capslock', Minus: 'minus', Equal: 'equals',
    ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right', Home: 'home',
    End: 'end', PageUp: 'pageup', PageDown: 'pagedown', Insert: 'insert', Delete: 'delete',
};

// The machine's name for a KeyboardEvent's code, or null for a key it does not have.
export function keyName(code) {
    if (named[code]) {
        return named[code];
    }
    let match = /^Key([A-Z])$/.exec(code) || /^Digit([0-9])$/.exec(code);
    if (match) {
        return match[1].toLowerCase();
    }
    match = /^F([1-9]|1[0-2])$/.exec(code);
    return match ? `f${match[1]}` : null;
}
