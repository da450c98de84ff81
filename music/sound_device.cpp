// Sound device detection from fixed character positions of the environment variables.
#include "music/sound_device.h"

#include <cstring>

#include "platform/dos.h"
#include "platform/memory.h"

uint8_t soundDevice = soundDeviceNone;
uint32_t gusPort = 0x220;
uint32_t gusIrq = 11;
uint32_t sbPort = 0x220;
uint32_t sbIrq = 7;
uint32_t sbDma = 1;

char gusLine[] = "sound device: gravis ultrasound at port 220h irq 11\r\n$";
char sbLine[] = "sound device: soundblaster at port 220h dma 1 irq 7\r\n$";

namespace {

const char noSoundLine[] = "sound device: no sound at hulala\r\n$";
const char gusTemplate[] = "sound device: gravis ultrasound at port 220h irq 11\r\n$";
const char sbTemplate[] = "sound device: soundblaster at port 220h dma 1 irq 7\r\n$";
static_assert(sizeof gusTemplate == sizeof gusLine && sizeof sbTemplate == sizeof sbLine);

// Positions in the lines that detection overwrites.
constexpr int gusLinePortDigit = 41;
constexpr int gusLineIrqDigits = 49;
constexpr int sbLinePortDigit = 36;
constexpr int sbLineDmaDigit = 44;
constexpr int sbLineIrqDigit = 50;

// Both layouts are read up to p[9]; a shorter value would be read past its end.
constexpr uint32_t valueLengthRead = 10;

// Where the PSP keeps the environment's segment; the most a DOS environment block holds.
constexpr uint32_t pspEnvironmentSegment = 0x2C;
constexpr uint32_t environmentCapacity = 0x8000;
// The variables detection reads, and how much of their strings it reads.
const char* const keptNames[2] = {"ULTRASND=", "BLASTER="};
constexpr uint32_t keptStringLength = 9 + valueLengthRead;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
uint32_t digit(char c) {
    return static_cast<uint32_t>(c - '0');
}

bool longEnough(const char* value) {
    for (uint32_t i = 0; i < valueLengthRead; ++i) {
        if (value[i] == '\0') {
            return false;
        }
    }
    return true;
}

// "240,1,1,11,7": port middle digit p[1], IRQ p[8] or p[8]p[9].
void readUltrasnd(const char* p) {
    soundDevice = soundDeviceGravis;
    if (!longEnough(p)) {
        return;
    }
    const bool twoIrqDigits = p[9] != ',';
    if (!isDigit(p[1]) || !isDigit(p[8]) || (twoIrqDigits && !isDigit(p[9]))) {
        return;
    }
    gusPort = 0x200 + digit(p[1]) * 0x10;
    gusLine[gusLinePortDigit] = p[1];
    if (twoIrqDigits) {
        gusIrq = 10 * digit(p[8]) + digit(p[9]);
        gusLine[gusLineIrqDigits] = p[8];
        gusLine[gusLineIrqDigits + 1] = p[9];
    } else {
        gusIrq = digit(p[8]);
        gusLine[gusLineIrqDigits] = '0';
        gusLine[gusLineIrqDigits + 1] = p[8];
    }
}

// "A220 I7 D1": port middle digit p[2], IRQ p[6], DMA p[9]. IRQ 0 and 1 belong to the timer
// and the keyboard, and only channels 0..3 are 8-bit ones.
void readBlaster(const char* p) {
    soundDevice = soundDeviceSoundBlaster;
    if (!longEnough(p) || !isDigit(p[2]) || p[6] < '2' || p[6] > '9' || p[9] < '0' || p[9] > '3') {
        return;
    }
    sbPort = 0x200 + digit(p[2]) * 0x10;
    sbLine[sbLinePortDigit] = p[2];
    sbIrq = digit(p[6]);
    sbLine[sbLineIrqDigit] = p[6];
    sbDma = digit(p[9]);
    sbLine[sbLineDmaDigit] = p[9];
}

}  // namespace

const char* findEnvironmentVariable(const char* environment, const char* name,
                                    uint32_t nameLength) {
    const char* string = environment;
    while (*string != '\0') {
        if (strncmp(string, name, nameLength) == 0) {
            return string + nameLength;
        }
        string += strlen(string) + 1;
    }
    return nullptr;
}

void detectSoundDeviceIn(const char* environment) {
    // Detection starts from the load-time state, so it may run more than once.
    soundDevice = soundDeviceNone;
    gusPort = 0x220;
    gusIrq = 11;
    sbPort = 0x220;
    sbIrq = 7;
    sbDma = 1;
    memcpy(gusLine, gusTemplate, sizeof gusLine);
    memcpy(sbLine, sbTemplate, sizeof sbLine);
    if (const char* p = findEnvironmentVariable(environment, "ULTRASND=", 9)) {
        readUltrasnd(p);
    } else if (const char* q = findEnvironmentVariable(environment, "BLASTER=", 8)) {
        readBlaster(q);
    }
}

void detectSoundDevice() {
    const uint32_t psp = uint32_t{platform::dosProgramSegmentPrefix()} * 16;
    uint16_t environmentSegment;
    platform::copyFromLowMemory(&environmentSegment, psp + pspEnvironmentSegment,
                                sizeof environmentSegment);
    // The block lies in low memory, which the show reads by copying. Detection reads only the
    // first ULTRASND and BLASTER strings, and of those only their first characters: a small
    // block of those two says what the whole block says.
    char kept[2][keptStringLength + 1] = {};
    const uint32_t start = uint32_t{environmentSegment} * 16;
    const uint32_t end = start + environmentCapacity < platform::conventionalMemorySize
                             ? start + environmentCapacity
                             : platform::conventionalMemorySize;
    for (uint32_t at = start; at < end;) {
        char string[keptStringLength + 1] = {};
        uint32_t length = 0;
        for (char c = 1; at < end; ++length) {
            platform::copyFromLowMemory(&c, at++, 1);
            if (c == '\0') {
                break;
            }
            if (length < keptStringLength) {
                string[length] = c;
            }
        }
        if (length == 0) {
            break;  // the empty string that closes the block
        }
        for (uint32_t i = 0; i < 2; ++i) {
            if (kept[i][0] == '\0' && strncmp(string, keptNames[i], strlen(keptNames[i])) == 0) {
                memcpy(kept[i], string, sizeof string);
            }
        }
    }
    char block[2 * (keptStringLength + 1) + 1] = {};
    char* next = block;
    for (const char* string : kept) {
        const size_t length = strlen(string);
        if (length != 0) {
            memcpy(next, string, length + 1);
            next += length + 1;
        }
    }
    detectSoundDeviceIn(block);
}

const char* soundDeviceLine() {
    switch (soundDevice) {
        case soundDeviceGravis:
            return gusLine;
        case soundDeviceSoundBlaster:
            return sbLine;
        default:
            return noSoundLine;
    }
}
