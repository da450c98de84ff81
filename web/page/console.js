// The DOS console on the page: the lines of the machine's console as the screen holds them
// (the progress line filled in place, backspaces included), in the PC's text colours, with
// the cursor where the next character goes.
export class ConsoleView {
    constructor(element) {
        this.element = element;
    }

    show(text, cursorLine, cursorColumn) {
        const lines = text.split('\n');
        const line = lines[cursorLine] || '';
        const chars = Array.from(line);
        while (chars.length < cursorColumn) {
            chars.push(' ');
        }
        const before = chars.slice(0, cursorColumn).join('');
        const under = chars[cursorColumn] || ' ';
        const after = chars.slice(cursorColumn + 1).join('');
        this.element.textContent = '';
        const head = lines.slice(0, cursorLine).join('\n');
        this.element.append(head + (cursorLine > 0 ? '\n' : '') + before);
        const cursor = document.createElement('span');
        cursor.className = 'cursor';
        cursor.textContent = under;
        this.element.append(cursor, after);
        if (cursorLine + 1 < lines.length) {
            this.element.append('\n' + lines.slice(cursorLine + 1).join('\n'));
        }
        this.text = text;
    }
}
