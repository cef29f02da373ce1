#pragma once
// Keyboard controller as a program sees it through ports 60h and 61h, and the keys a host can
// type into it. Bytes reach port 60h one at a time: the next only after the current one was read
// and its IRQ 1 acknowledged at the interrupt controller.
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

namespace machine {

enum class Key : uint8_t { Up, Down, Left, Right, Enter, Escape };

std::optional<Key> keyFromName(std::string_view name);
const char* keyName(Key key);

class KeyboardController {
public:
    // Scan-code bytes of a press or a release, queued behind any bytes not yet delivered.
    void press(Key key);
    void release(Key key);

    uint8_t readData();                       // port 60h
    uint8_t readControl() const { return control_; }  // port 61h
    void writeControl(uint8_t value) { control_ = value; }

    // Moves the next byte into port 60h when the host is done with the current one.
    // Returns true when a new byte arrived (the caller raises IRQ 1).
    bool presentNext(bool irqBusy);
    bool bytesPending() const { return !pending_.empty(); }

private:
    std::deque<uint8_t> pending_;
    uint8_t data_ = 0;
    bool dataRead_ = true;
    uint8_t control_ = 0;
};

}  // namespace machine
