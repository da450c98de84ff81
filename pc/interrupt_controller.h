// The two 8259 interrupt controllers, master (20h/21h) and slave (A0h/A1h) on the master's
// line 2, in fully nested mode with fixed priorities (line 0 first, 8..15 in place of 2).
//
// A raised line is latched in the request register; it interrupts when it is not masked and no
// line of the same or higher priority is in service; the end-of-interrupt command clears the
// in-service bit. Lines arrive at the vector base (F0h and F8h, as the interface set them up)
// plus the line; the initialisation words can move the bases.
#pragma once

#include <cstdint>

#include "pc/device_host.h"

namespace platform {

class InterruptController : public Device {
  public:
    InterruptController();

    uint8_t read8(uint16_t port) override;
    void write8(uint16_t port, uint8_t value) override;

    // Raises line 0..15 (line 2 is the cascade: it stands for line 9, as on the AT).
    void request(unsigned line);
    // The line went low again before the processor acknowledged it: the request is lost, as
    // on the 8259 (e.g. the keyboard's data port read while interrupts are disabled).
    void withdraw(unsigned line);
    // The request that interrupts next, moved into service; false when there is none.
    bool acknowledge(uint8_t& vector, unsigned& line);
    bool hasPendingInterrupt() const;

    // Registers by chip (0 master, 1 slave), for tests.
    uint8_t requests(int chip) const { return chips_[chip].irr; }
    uint8_t inService(int chip) const { return chips_[chip].isr; }
    uint8_t mask(int chip) const { return chips_[chip].imr; }
    uint8_t vectorBase(int chip) const { return chips_[chip].base; }

  private:
    // The request register holding line 0..15 (2 stands for 9), and the line's bit in it.
    uint8_t& requestRegister(unsigned line, uint8_t& bit);

    struct Chip {
        uint8_t irr = 0;
        uint8_t isr = 0;
        uint8_t imr = 0;
        uint8_t base = 0;
        int initWord = 0;  // next initialisation word expected (2..4), 0 when operating
        bool needsIcw4 = false;
        bool single = false;
        bool readInService = false;
        // The line that would interrupt now given extra requests, or -1.
        int highest(uint8_t extraRequests) const;
        uint8_t read(bool odd) const;
        void write(bool odd, uint8_t value);
    };
    Chip chips_[2];
};

}  // namespace platform
