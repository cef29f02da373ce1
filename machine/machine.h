#pragma once
// The emulated PC. The host builds one from a configuration and its sinks; the program running on
// it (the show) uses only the guest API below, which is what a DOS program can do: ports, the
// interrupt flag, polling, memory, and the BIOS and DOS services.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/bios_video.h"
#include "machine/dos.h"
#include "machine/gf1.h"
#include "machine/interrupts.h"
#include "machine/keyboard.h"
#include "machine/memory.h"
#include "machine/pic.h"
#include "machine/pit.h"
#include "machine/time.h"
#include "machine/vga.h"

namespace machine {

struct MachineConfig {
    std::optional<uint16_t> cardPort = 0x240;  // no value: no card in the machine
    std::vector<std::string> environment{"ULTRASND=240,3,3,7,5"};
    uint32_t freeMemoryKb = 580;
    std::filesystem::path currentDirectory = ".";
    bool drawPicture = true;  // false: nothing looks at the monitor's pictures, so none is drawn
};

struct MachineSinks {
    FrameSink frames;
    AudioSink audio;
    ConsoleSink console;
    ServiceLog services;
};

// Thrown out of any machine call once the host's frame limit is reached.
struct FrameLimitReached {};

class Machine {
public:
    Machine(const MachineConfig& config, MachineSinks sinks);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // ---- Guest API ----
    uint8_t in8(uint16_t port);
    void out8(uint16_t port, uint8_t value);
    uint16_t in16(uint16_t port);
    void out16(uint16_t port, uint16_t value);  // low byte to port, high byte to port + 1
    // One pass of a polling loop. Until the next line event or timer edge nothing can change:
    // every pending interrupt was already offered at the end of the previous machine call.
    void spin() {
        now_ += kSpinCost;
        if (now_ >= nextEvent_) serviceDevices();
    }
    // The passes of a polling loop up to the next device event, for a loop that only an interrupt
    // can end: the same microsecond steps as calling spin() until then, without returning from
    // the passes in which nothing can change.
    void spinUntilEvent() {
        now_ = firstPassAtOrAfter(nextEvent_);
        serviceDevices();
    }
    // The passes of a polling loop until an interrupt handler has run, for a loop that waits on
    // what only a handler changes: the same microsecond steps as spinUntilEvent() repeated, with
    // the beam's scan lines in between run without stopping.
    void spinUntilInterrupt();
    void cli() { interruptFlag_ = false; }
    void sti();

    Memory& memory() { return memory_; }
    Dos& dos() { return dos_; }

    // DOS get / set interrupt vector (35h, 25h).
    InterruptVector getVector(uint8_t vector) const;
    void setVector(uint8_t vector, InterruptVector handler);

    // Video BIOS (int 10h).
    void setVideoMode(uint8_t mode);                      // AH=00h
    void setCursorShape(uint8_t startLine, uint8_t endLine);  // AH=01h, CH / CL
    uint16_t cursorShape() const;                         // AH=03h, CX
    void loadUserFont(const uint8_t* glyphs, uint16_t count, uint16_t firstCode, uint8_t bytesPerChar);  // AX=1110h
    // BIOS keyboard (int 16h AH=00h): waits for a key, returns scan code × 256 + character.
    uint16_t readKey();
    bool keyAvailable() const { return !biosKeyBuffer_.empty(); }  // int 16h AH=01h
    // True while the program waits in the BIOS keyboard read (for a host that types for a viewer).
    bool waitingForKey() const { return waitingForKey_; }

    // ---- Host side ----
    Picoseconds now() const { return now_; }
    uint64_t framesCompleted() const { return vga_.framesCompleted(); }
    // A key pressed when monitor frame `frame` begins, released a few frames later.
    void scheduleKey(Key key, uint64_t frame);
    // Whether a scheduled key is still to be pressed.
    bool keyPressScheduled() const { return scheduledPresses_ > 0; }
    void setFrameLimit(uint64_t frames) { frameLimit_ = frames; }
    // Lets `frames` more monitor frames pass with no program running (back at the DOS prompt).
    void idleFrames(uint64_t frames);
    // Brings every device up to the present (the audio tail at the end of a run).
    void flush();

    Vga& vga() { return vga_; }
    Pit& pit() { return pit_; }
    Pic& pic() { return pic_; }
    KeyboardController& keyboard() { return keyboard_; }
    Gf1* card() { return card_.get(); }
    std::optional<uint16_t> cardPort() const { return cardPort_; }

private:
    void log(const std::string& line) const {
        if (services_) services_(line);
    }
    void catchUp();
    void deliverScheduledKeys();
    // The end of the first polling pass (one pass at least) that reaches `time`.
    Picoseconds firstPassAtOrAfter(Picoseconds time) const {
        return now_ + std::max<Picoseconds>(1, (time - now_ + kSpinCost - 1) / kSpinCost) * kSpinCost;
    }
    void serviceDevices();
    void deliverInterrupts();
    void biosTimerInterrupt();
    void biosKeyboardInterrupt();
    bool isCardPort(uint16_t port, uint16_t& offset) const;

    ServiceLog services_;
    Picoseconds now_ = 0;
    Picoseconds nextEvent_ = 0;  // earliest time a device needs attention
    bool interruptFlag_ = true;
    uint64_t interruptsTaken_ = 0;
    std::array<InterruptVector, 256> vectors_;

    Vga vga_;
    Memory memory_;
    Pic pic_;
    Pit pit_;
    KeyboardController keyboard_;
    std::unique_ptr<Gf1> card_;
    std::optional<uint16_t> cardPort_;
    Dos dos_;
    BiosVideo biosVideo_;

    struct ScheduledKey {
        uint64_t frame;
        Key key;
        bool press;
    };
    void sortScheduledKeys();
    std::vector<ScheduledKey> scheduledKeys_;  // sorted by frame from nextScheduledKey_ on, once sorted
    size_t nextScheduledKey_ = 0;              // the events before it are delivered
    bool scheduledKeysSorted_ = true;
    uint64_t scheduledPresses_ = 0;            // presses not yet delivered
    uint64_t frameLimit_ = UINT64_MAX;
    bool waitingForKey_ = false;

    // BIOS data: the keyboard buffer and the time-of-day count.
    std::vector<uint16_t> biosKeyBuffer_;
    bool biosExtendedPrefix_ = false;
    uint32_t biosTicks_ = 0;
};

}  // namespace machine
