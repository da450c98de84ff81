// Sound device detection on any environment block: the input is taken as the block's strings
// and closed with the empty string, as DOS lays it out; detection reads nothing past it and
// leaves a "$"-terminated line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "music/sound_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> block(data, data + size);
    block.push_back('\0');
    block.push_back('\0');
    detectSoundDeviceIn(block.data());
    const char* line = soundDeviceLine();
    if (std::strchr(line, '$') == nullptr || soundDevice > soundDeviceSoundBlaster || sbDma > 3 ||
        sbIrq < 2 || sbIrq > 9) {
        std::abort();
    }
    return 0;
}
