// The keyboard controller and the names of keys.
#include "pc/keyboard.h"

#include <map>

namespace platform {

namespace {

using namespace hardware::keyboard;

// Translates key names into scan codes and plays the keyboard behind its data and status ports. A
// key event appends one or two bytes to buffer_; sendNext moves one at a time into data_, marks
// the output full and raises the interrupt line. Reading the data port empties the output and, if
// bytes wait, schedules the next after byteDelayNs. So outputFull_ and sending_ decide who starts
// a transfer: key() when both are false, the scheduled callback otherwise.
const std::map<std::string, KeyCode>& keyNames() {
    static const std::map<std::string, KeyCode> names = [] {
        std::map<std::string, KeyCode> table = {
            {"esc", {0x01, false}},      {"escape", {0x01, false}},  {"backspace", {0x0E, false}},
            {"tab", {0x0F, false}},      {"enter", {0x1C, false}},   {"return", {0x1C, false}},
            {"ctrl", {0x1D, false}},     {"lshift", {0x2A, false}},  {"shift", {0x2A, false}},
            {"rshift", {0x36, false}},   {"alt", {0x38, false}},     {"space", {0x39, false}},
            {"capslock", {0x3A, false}}, {"minus", {0x0C, false}},   {"equals", {0x0D, false}},
            {"up", {0x48, true}},        {"down", {0x50, true}},     {"left", {0x4B, true}},
            {"right", {0x4D, true}},     {"home", {0x47, true}},     {"end", {0x4F, true}},
            {"pageup", {0x49, true}},    {"pagedown", {0x51, true}}, {"insert", {0x52, true}},
            {"delete", {0x53, true}},
        };
        // Codes run on along each row, so the row's start plus the column is the code: "e" is 10h
        // + 2 = 12h, and "0", last in its row, is 02h + 9 = 0Bh.
        const char* const rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
        const uint8_t rowStarts[] = {0x02, 0x10, 0x1E, 0x2C};
        for (int row = 0; row < 4; ++row) {
            for (int i = 0; rows[row][i] != 0; ++i) {
                table[std::string(1, rows[row][i])] = {static_cast<uint8_t>(rowStarts[row] + i),
                                                       false};
            }
        }
        for (int f = 1; f <= 12; ++f) {
            // f1 to f10 map to 3Bh to 44h; f11 and f12 do not continue that run.
            const uint8_t code = f <= 10 ? static_cast<uint8_t>(0x3A + f) : (f == 11 ? 0x57 : 0x58);
            std::string name = "f";
            name += std::to_string(f);
            table[name] = {code, false};
        }
        return table;
    }();
    return names;
}

}  // namespace

std::optional<KeyCode> keyByName(const std::string& name) {
    std::string lower;
    for (char c : name) {
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    const auto found = keyNames().find(lower);
    if (found == keyNames().end()) {
        return std::nullopt;
    }
    return found->second;
}

Keyboard::Keyboard(DeviceHost& machine) : machine_(machine) {}

void Keyboard::key(uint8_t makeCode, bool extended, bool release) {
    const size_t needed = extended ? 2 : 1;
    // Both bytes of an extended key fit or neither goes in, so no prefix is left alone: with 15
    // bytes waiting, a plain key is taken and an extended one dropped.
    if (buffer_.size() + needed > bufferBytes) {
        return;  // overrun: the keyboard drops the event
    }
    if (extended) {
        buffer_.push_back(extendedPrefix);
    }
    buffer_.push_back(static_cast<uint8_t>((makeCode & ~releaseBit) | (release ? releaseBit : 0)));
    if (!outputFull_ && !sending_) {
        sendNext();
    }
}

void Keyboard::sendNext() {
    if (buffer_.empty()) {
        return;
    }
    data_ = buffer_.front();
    buffer_.pop_front();
    outputFull_ = true;
    machine_.raiseIrq(irqLine);
}

uint8_t Keyboard::read8(uint16_t port) {
    if (port == statusPort) {
        return Status{.outputFull = outputFull_, .systemFlag = true, .unlocked = true}.encode();
    }
    if (port != dataPort) {
        return 0xFF;
    }
    if (outputFull_) {
        outputFull_ = false;
        // The output buffer is empty again, so line 1 drops: a request not yet taken is gone.
        machine_.withdrawIrq(irqLine);
        if (!buffer_.empty() && !sending_) {
            // Until the callback runs, key() must only queue its bytes, or one would go out before
            // the delay is over.
            sending_ = true;
            machine_.schedule(machine_.now() + byteDelayNs, [this] {
                sending_ = false;
                sendNext();
            });
        }
    }
    // With nothing new the last byte is read again, since data_ keeps its value.
    return data_;
}

void Keyboard::write8(uint16_t, uint8_t) {}

}  // namespace platform
