// The sound device, chosen from the ULTRASND and BLASTER variables of the DOS environment.
#pragma once

#include <cstdint>

enum SoundDeviceKind : uint8_t {
    soundDeviceNone = 0,
    soundDeviceGravis = 1,
    soundDeviceSoundBlaster = 2,
};

extern uint8_t soundDevice;  // SoundDeviceKind
extern uint32_t gusPort;     // base port, default 220h
extern uint32_t gusIrq;      // shown in the line only, default 11
extern uint32_t sbPort;      // base port, default 220h
extern uint32_t sbIrq;       // interrupt line 2..9, default 7
extern uint32_t sbDma;       // 8-bit DMA channel 0..3, default 1

// The two sound-device lines, "$"-terminated for DOS function 09h. Detection writes the
// settings' characters into them.
extern char gusLine[];
extern char sbLine[];

// Searches a DOS environment block (zero-terminated strings, closed by an empty one) for a
// string that begins with name (its "=" included, nameLength characters, case-sensitive).
// Returns the text just after the name in the first such string, or nullptr.
const char* findEnvironmentVariable(const char* environment, const char* name, uint32_t nameLength);

// Chooses the device from the given environment block: the Gravis UltraSound if ULTRASND is
// set, else the SoundBlaster if BLASTER is set, else none. A value that does not hold the
// characters read keeps the defaults and the plain line.
void detectSoundDeviceIn(const char* environment);

// The same for the program's own environment (PSP word 2Ch).
void detectSoundDevice();

// The line that matches soundDevice.
const char* soundDeviceLine();
