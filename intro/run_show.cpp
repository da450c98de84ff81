// runShow: the main sequence of the show, from the credit line to the farewell.
#include "intro/run_show.h"

#include <cstring>

#include "core/show_state.h"
#include "core/sine_table.h"
#include "data/embedded.h"
#include "intro/clock.h"
#include "intro/effect_maps.h"
#include "intro/packed_block.h"
#include "intro/precalc.h"
#include "intro/random.h"
#include "intro/screen.h"
#include "intro/shutdown.h"
#include "intro/timeline.h"
#include "intro/title_picture.h"
#include "music/init_music.h"
#include "music/output_volume.h"
#include "music/sequencer.h"
#include "music/sound_device.h"
#include "music/sound_driver_choice.h"
#include "platform/dos.h"
#include "pmi/services.h"
#include "render/depth_buffer.h"

namespace {

const char creditLine[] = "tirmak's contribution to the fjordcon'97 64k intro compo\r\n$";
const char memoryMessage[] = "not enough upper memory.. (2944k required)\r\n$";
// 17 dots, then 18 backspaces back onto the first dot; no line end.
const char progressLine[] = "lumenstorm [.................]\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b$";

constexpr uint32_t overlayColoursFirstEntry = 240;
constexpr uint32_t overlayColoursBytes = 16 * 3;

// 1 when the music plays through the SoundBlaster's mixer, 0 on the Gravis path (with or
// without a card).
uint8_t useSoundBlaster = 0;

bool enoughMemory(const pmi::Information& info) {
    return info.dataSpaceLimit >= region::requiredSize - 1;
}

void unpackPictures() {
    unpackBlock(embeddedItem(EmbeddedItemId::overlayBlock),
                embeddedItemSize(EmbeddedItemId::overlayBlock), overlayPicture());
    prepareOverlay();
    std::memcpy(scenePalette() + 3 * overlayColoursFirstEntry,
                embeddedItem(EmbeddedItemId::overlayColours), overlayColoursBytes);
    unpackBlock(embeddedItem(EmbeddedItemId::dissolveBlock),
                embeddedItemSize(EmbeddedItemId::dissolveBlock), dissolvePicture());
    applyDissolvePostPass(dissolvePicture());
}

}  // namespace

void runShow() {
    // As at load; a host that runs the show again in one process starts from the same state.
    tickCount = 0;
    escapePressed = 0;
    frameStamp = initialFrameStamp;
    randomSeed = 1;

    platform::dosPrintString(creditLine);

    const pmi::Information info = pmi::information();
    if (!enoughMemory(info)) {
        platform::dosPrintString(memoryMessage);
        pmi::leaveProtectedMode(pmi::ExitEntry::plainExit);
    }
    flatDataSpace = pmi::dataSpace();

    const pmi::DmaPage page = pmi::dmaPage();
    dmaPageLinear = page.linearAddress;
    dmaPagePhysical = page.physicalAddress;

    partStartTick() = 0;
    buildSineTable();
    clearFrameBuffer();

    detectSoundDevice();
    platform::dosPrintString(soundDeviceLine());
    copyModuleItem(embeddedItem(EmbeddedItemId::module), embeddedItemSize(EmbeddedItemId::module),
                   regionAt<uint8_t>(region::moduleCopy));
    setMasterVolume(255);
    useSoundBlaster = initSoundDriver();

    platform::dosPrintString(progressLine);
    // Result 1 (too little sample memory) leaves the music off; startMusic then still runs the
    // timer that times the show.
    initMusic(regionAt<uint8_t>(region::moduleCopy), regionAt<uint8_t>(region::patternRegion),
              regionAt<uint8_t>(region::sampleRegion), dmaPageLinear, dmaPagePhysical,
              useSoundBlaster);

    precalcTables();

    unpackPictures();

    buildEffectBMap();
    platform::dosPrintCharacter('o');
    buildEffectAMap();
    platform::dosPrintCharacter('o');

    showTitlePicture();

    installInputHooks();
    startMusic();
    initDepthBuffer();

    playTimeline();
    shutdownShow();
}

uint32_t partBeginTick(int part) {
    const uint32_t lengths[5] = {partLength::scene1, partLength::effectA, partLength::scene2,
                                 partLength::effectB, partLength::scene3};
    uint32_t start = 0;
    for (int earlier = 1; earlier < part && earlier <= 5; ++earlier) {
        start += lengths[earlier - 1];
    }
    return start;
}

uint32_t ticksCounted() {
    return tickCount;
}
