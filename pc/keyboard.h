// The keyboard controller's data port (60h) and status port (64h), on interrupt line 1.
//
// Port 60h holds the last scan code of set 1 (make codes, break codes = make | 80h, extended
// keys preceded by E0h); every byte that arrives raises line 1. The keyboard sends its next
// byte about 1 ms after the previous one has been read, and buffers up to 16. At start the
// port holds 9Ch, the break code of the Enter that started the program. Writes (commands,
// the A20 output port) are accepted and change nothing here.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "hardware/keyboard.h"
#include "pc/device_host.h"

namespace platform {

inline constexpr uint8_t scanCodeEscape = hardware::keyboard::escapeMakeCode;
inline constexpr uint8_t scanCodeEnter = hardware::keyboard::enterMakeCode;
inline constexpr uint8_t scanCodeSpace = hardware::keyboard::spaceMakeCode;

// A key by name ("esc", "space", "enter", "a".."z", "0".."9", "f1".."f12", "up", ...).
struct KeyCode {
    uint8_t scanCode;
    bool extended;
};
std::optional<KeyCode> keyByName(const std::string& name);

class Keyboard : public Device {
  public:
    static constexpr uint64_t byteDelayNs = 1'000'000;
    static constexpr size_t bufferBytes = 16;

    explicit Keyboard(DeviceHost& machine);

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;

    // A key event: its bytes go into the keyboard's buffer (dropped when it is full).
    void key(uint8_t makeCode, bool extended, bool release);
    uint8_t data() const { return data_; }
    bool outputFull() const { return outputFull_; }

  private:
    void sendNext();

    DeviceHost& machine_;
    uint8_t data_ = 0x9C;
    bool outputFull_ = false;
    bool sending_ = false;  // a byte is on its way
    std::deque<uint8_t> buffer_;
};

}  // namespace platform
