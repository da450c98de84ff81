// A device that records every access to its ports, and answers reads from a script.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace soundtest {

class PortTrace : public platform::Device {
  public:
    // Reads return answer(port), 0 without one.
    std::function<uint8_t(uint16_t)> answer;
    std::vector<std::string> accesses;

    uint8_t read8(uint16_t port) override {
        const uint8_t value = answer ? answer(port) : 0;
        accesses.push_back(format("in", port, value, 2));
        return value;
    }
    void write8(uint16_t port, uint8_t value) override {
        accesses.push_back(format("out", port, value, 2));
    }
    void write16(uint16_t port, uint16_t value) override {
        accesses.push_back(format("outw", port, value, 4));
    }

    // The accesses without those to the given port (a pause port, a status poll).
    std::vector<std::string> without(uint16_t port) const {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, " %03X ", port);
        std::vector<std::string> kept;
        for (const std::string& access : accesses) {
            if (access.find(prefix) == std::string::npos) {
                kept.push_back(access);
            }
        }
        return kept;
    }

  private:
    static std::string format(const char* kind, uint16_t port, unsigned value, int digits) {
        char text[32];
        std::snprintf(text, sizeof text, "%s %03X %0*X", kind, port, digits, value);
        return text;
    }
};

}  // namespace soundtest
