// The driver for the chosen sound device.
#include "music/sound_driver_choice.h"

#include "music/gus_driver.h"
#include "music/output_volume.h"
#include "music/sb_driver.h"
#include "music/sound_device.h"
#include "music/sound_driver.h"

namespace {
constexpr uint32_t silentGravisPort = 0x270;  // where nothing answers
}

uint8_t initSoundDriver() {
    if (soundDevice == soundDeviceSoundBlaster) {
        sbConfigure();
        if (sbReset()) {
            soundDriver = &sbDriver;
            return 1;
        }
    }
    // soundDevice still holds soundDeviceSoundBlaster after a failed reset, so this test catches
    // that case as well as having no device. A detected Gravis keeps its port and the volume set
    // earlier.
    if (soundDevice != soundDeviceGravis) {
        setMasterVolume(0);
        gusPort = silentGravisPort;
    }
    gusDetect();
    gusInit();
    soundDriver = &gusDriver;
    return 0;
}
