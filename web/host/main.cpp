// The browser host's entry points, called by web/page/show.js: one show at a time, on the
// emulated PC as in a headless run, paced by the page.
#include <emscripten/emscripten.h>

#include <cstring>
#include <memory>

#include "intro/run_show.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/sound/sound_cards.h"
#include "pmi/emulated_interface.h"
#include "web/host/page_audio.h"
#include "web/host/page_host.h"

namespace {

struct Session {
    std::unique_ptr<platform::Machine> machine;
    std::unique_ptr<web::PageHost> host;
    web::PageAudio audio;
};

std::unique_ptr<Session> session;
char keyName[16];

platform::SoundCard soundCard(int card) {
    switch (card) {
        case 1:
            return platform::SoundCard::gravisUltrasound;
        case 2:
            return platform::SoundCard::soundBlaster;
        default:
            return platform::SoundCard::none;
    }
}

}  // namespace

extern "C" {

// Plays the show and returns its exit code (0 after the farewell). card: 0 none, 1 Gravis
// UltraSound, 2 SoundBlaster. realTime: paced by the page's clock, else as fast as the page
// lets it. keyAfterTitle: a space 1 s after the title picture appears, as a headless run has.
EMSCRIPTEN_KEEPALIVE int intro_play(int card, int realTime, int keyAfterTitle) {
    session.reset();
    session = std::make_unique<Session>();
    platform::MachineSettings settings;
    settings.clock = platform::ClockMode::virtualTime;  // the page host keeps the pace
    settings.environment = platform::soundEnvironment({}, soundCard(card), true);
    if (keyAfterTitle != 0) {
        settings.keys = {platform::spaceAfterTitle()};
    }
    session->machine = std::make_unique<platform::Machine>(settings);
    platform::Machine& machine = *session->machine;
    session->host = std::make_unique<web::PageHost>(machine, realTime != 0);
    machine.console().setEcho(session->host->consoleStream());
    machine.addFrontend(*session->host);
    machine.audio().addSink(session->audio);
    return pmi::run(machine, runShow);
}

// Ends the running show at its next platform call, with this exit code.
EMSCRIPTEN_KEEPALIVE void intro_stop(int exitCode) {
    if (session && session->machine) {
        session->machine->stop(exitCode);
    }
}

// The name of a key ("space", "esc", "a", "f1", "up", ...) goes here, then intro_key.
EMSCRIPTEN_KEEPALIVE char* intro_key_name() {
    return keyName;
}

// Queues the key named in intro_key_name for the running show; 0 if it has no such key.
EMSCRIPTEN_KEEPALIVE int intro_key(int release) {
    keyName[sizeof keyName - 1] = 0;
    const auto key = platform::keyByName(keyName);
    if (!key || !session || !session->host) {
        return 0;
    }
    session->host->queueKey(key->scanCode, key->extended, release != 0);
    return 1;
}

// The last picture: 64,000 palette indices, then the 6-bit DAC.
EMSCRIPTEN_KEEPALIVE const uint8_t* intro_picture() {
    return session && session->host ? session->host->picture() : nullptr;
}

// The flat data space of the last show (its tables stay there after it ends).
EMSCRIPTEN_KEEPALIVE const uint8_t* intro_data_space() {
    return session && session->machine ? session->machine->dataSpace() : nullptr;
}
EMSCRIPTEN_KEEPALIVE uint32_t intro_data_space_size() {
    return session && session->machine ? session->machine->dataSpaceSize() : 0;
}

}  // extern "C"
