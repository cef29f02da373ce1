/*
 * Turns host key presses and releases into Set 1 scan-code bytes for port 60h. press and release
 * queue the bytes, with the E0h prefix first for cursor keys; presentNext moves one byte into the
 * data latch, but only once readData has taken the previous byte and the caller reports IRQ 1
 * free.
 */
#include "machine/keyboard.h"

#include <array>

namespace machine {

namespace {

// Set 1 make codes; the cursor keys come from the separate cursor pad, so they carry the E0h
// prefix. Break code = make + 80h.
struct KeyCode {
    Key key;
    const char* name;
    bool extended;
    uint8_t make;
};

// Entries must stay in the order of the Key enum, since codeOf indexes this table by the enum's
// value.
constexpr std::array<KeyCode, 6> kKeyCodes{{
    {Key::Up, "Up", true, 0x48},
    {Key::Down, "Down", true, 0x50},
    {Key::Left, "Left", true, 0x4B},
    {Key::Right, "Right", true, 0x4D},
    {Key::Enter, "Enter", false, 0x1C},
    {Key::Escape, "Escape", false, 0x01},
}};

constexpr uint8_t kExtendedPrefix = 0xE0;
constexpr uint8_t kBreakBit = 0x80;

const KeyCode& codeOf(Key key) { return kKeyCodes[static_cast<size_t>(key)]; }

}  // namespace

// Names must match exactly, case included; any other name gives nullopt.
std::optional<Key> keyFromName(std::string_view name) {
    for (const auto& code : kKeyCodes)
        if (name == code.name) return code.key;
    return std::nullopt;
}

const char* keyName(Key key) { return codeOf(key).name; }

void KeyboardController::press(Key key) {
    const auto& code = codeOf(key);
    if (code.extended) pending_.push_back(kExtendedPrefix);
    pending_.push_back(code.make);
}

void KeyboardController::release(Key key) {
    const auto& code = codeOf(key);
    if (code.extended) pending_.push_back(kExtendedPrefix);
    pending_.push_back(static_cast<uint8_t>(code.make | kBreakBit));
}

uint8_t KeyboardController::readData() {
    dataRead_ = true;
    return data_;
}

// dataRead_ starts true, so the first queued byte is presented at once.
bool KeyboardController::presentNext(bool irqBusy) {
    if (pending_.empty() || !dataRead_ || irqBusy) return false;
    data_ = pending_.front();
    pending_.pop_front();
    dataRead_ = false;
    return true;
}

}  // namespace machine
