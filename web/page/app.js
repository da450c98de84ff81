// The page: the start button (browsers start sound only after a gesture), the sound card
// choice, full screen and the keys; and, for tests, window.introPage (see web/tests/).
import { Show } from './show.js';

const monitor = document.getElementById('monitor');
const canvas = document.getElementById('screen');
const consoleElement = document.getElementById('console');
const start = document.getElementById('start');
const card = document.getElementById('card');
const status = document.getElementById('status');

const show = new Show({
    canvas,
    consoleElement,
    onMode: (textMode) => {
        canvas.hidden = textMode;
        consoleElement.hidden = !textMode;
    },
});

function cardRate(name) {
    return name === 'sb' ? 22222 : 44100;
}

async function play(options) {
    start.hidden = true;
    card.disabled = true;
    status.textContent = '';
    const exitCode = await show.play(options);
    card.disabled = false;
    // After a trap the module's state is lost: only a fresh page plays again.
    start.textContent = show.failure ? 'reload' : 'play again';
    start.hidden = false;
    if (exitCode !== 0) {
        status.textContent = show.failure || `the show ended with exit code ${exitCode}`;
    }
    if (options.audioContext) {
        setTimeout(() => options.audioContext.close(), 500);
    }
    return exitCode;
}

start.addEventListener('click', () => {
    if (show.failure) {
        window.location.reload();
        return;
    }
    // The context at the card's own rate, made inside the click.
    const audioContext = card.value === 'none' ? null
        : new AudioContext({ sampleRate: cardRate(card.value), latencyHint: 'interactive' });
    play({ card: card.value, realTime: true, audioContext });
});

document.getElementById('fullscreen').addEventListener('click', () => monitor.requestFullscreen());
monitor.addEventListener('dblclick', () => monitor.requestFullscreen());
window.addEventListener('resize', () => show.screen.draw());

for (const type of ['keydown', 'keyup']) {
    window.addEventListener(type, (event) => {
        if (!show.running || event.repeat || event.code === 'F11') {
            return;
        }
        if (show.key(event.code, type === 'keyup')) {
            event.preventDefault();
        }
    });
}

// For the page's tests: the same show, driven without the buttons.
window.introPage = {
    show,
    play: (options) => play(options),
    cardRate,
};

show.load().then(() => {
    start.disabled = false;
    start.textContent = 'click to start';
    window.introPage.ready = true;
}, (error) => {
    status.textContent = `the show cannot start here: ${error}`;
    throw error;
});
