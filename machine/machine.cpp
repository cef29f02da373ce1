#include "machine/machine.h"

#include <algorithm>

namespace machine {

namespace {

// Ports of the devices on the mainboard.
constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint16_t kPicMaskPort = 0x21;
constexpr uint16_t kPitChannel0Port = 0x40;
constexpr uint16_t kPitCommandPort = 0x43;
constexpr uint16_t kKeyboardDataPort = 0x60;
constexpr uint16_t kSystemControlPort = 0x61;

// The GF1 decodes base + 0 .. 0Fh and base + 100h .. 10Fh.
constexpr uint16_t kCardLowSpan = 0x10;
constexpr uint16_t kCardHighBase = 0x100;

constexpr int kTimerIrq = 0;
constexpr int kKeyboardIrq = 1;
constexpr uint8_t kEndOfInterrupt = 0x20;

// A scripted key is held this many frames (about 85 ms), like a quick tap.
constexpr uint64_t kKeyHoldFrames = 6;

// Set 1 scan codes the BIOS turns into key words; everything else it ignores here.
struct BiosKey {
    uint8_t scan;
    uint16_t word;
};
constexpr std::array<BiosKey, 6> kBiosKeys{{
    {0x48, 0x4800}, {0x50, 0x5000}, {0x4B, 0x4B00}, {0x4D, 0x4D00}, {0x1C, 0x1C0D}, {0x01, 0x011B},
}};
constexpr size_t kBiosKeyBufferSize = 15;  // the 16-word ring holds 15 keys

}  // namespace

Machine::Machine(const MachineConfig& config, MachineSinks sinks)
    : services_(sinks.services),
      vga_(std::move(sinks.frames)),
      memory_(vga_),
      cardPort_(config.cardPort),
      dos_(memory_, DosConfig{config.environment, config.freeMemoryKb, config.currentDirectory},
           [this, console = std::move(sinks.console)](char c) {
               biosVideo_.teletype(c);
               if (console) console(c);
           },
           sinks.services),
      biosVideo_(vga_, memory_) {
    if (cardPort_) card_ = std::make_unique<Gf1>(std::move(sinks.audio));
    vga_.setDrawing(config.drawPicture);
    vectors_[kTimerVector] = InterruptVector([this] { biosTimerInterrupt(); });
    vectors_[kKeyboardVector] = InterruptVector([this] { biosKeyboardInterrupt(); });
    biosVideo_.setMode(0x03);  // DOS prompt
}

// ---- Time ----

void Machine::catchUp() {
    vga_.advanceTo(now_);
    if (pit_.edgesUntil(now_) > 0) pic_.raise(kTimerIrq);
    if (!scheduledKeys_.empty()) deliverScheduledKeys();
    if (keyboard_.bytesPending()) {
        const bool keyboardIrqBusy = pic_.requested(kKeyboardIrq) || pic_.inService(kKeyboardIrq);
        if (keyboard_.presentNext(keyboardIrqBusy)) pic_.raise(kKeyboardIrq);
    }
    if (vga_.framesCompleted() >= frameLimit_) throw FrameLimitReached{};
    nextEvent_ = std::min(vga_.nextEventTime(), pit_.nextEdgeTime());
}

void Machine::deliverScheduledKeys() {
    if (!scheduledKeysSorted_) sortScheduledKeys();
    while (nextScheduledKey_ < scheduledKeys_.size() &&
           scheduledKeys_[nextScheduledKey_].frame <= vga_.framesCompleted()) {
        const ScheduledKey event = scheduledKeys_[nextScheduledKey_++];
        if (event.press) {
            keyboard_.press(event.key);
            --scheduledPresses_;
        } else {
            keyboard_.release(event.key);
        }
    }
    if (nextScheduledKey_ == scheduledKeys_.size()) {
        scheduledKeys_.clear();
        nextScheduledKey_ = 0;
    }
}

void Machine::deliverInterrupts() {
    while (interruptFlag_) {
        const int irq = pic_.deliverable();
        if (irq < 0) return;
        pic_.acknowledge(irq);
        const InterruptVector& handler = vectors_[static_cast<uint8_t>(kTimerVector + irq)];
        // The CPU clears the flag on entry; IRET puts it back.
        interruptFlag_ = false;
        ++interruptsTaken_;
        handler();
        interruptFlag_ = true;
    }
}

void Machine::serviceDevices() {
    catchUp();
    deliverInterrupts();
}

// Only the timer's edges and the keys and frame limit of a frame's end can start an interrupt or
// stop the run, so in between the beam alone moves on; every other device event on the way would
// find nothing to do.
void Machine::spinUntilInterrupt() {
    const uint64_t taken = interruptsTaken_;
    while (interruptsTaken_ == taken) {
        // A bound on the jump keeps the pass arithmetic in range while no timer edge is due.
        const Picoseconds quietUntil = firstPassAtOrAfter(std::min(pit_.nextEdgeTime(), now_ + kPicosecondsPerSecond));
        now_ = firstPassAtOrAfter(vga_.advanceToFrameEnd(quietUntil));
        serviceDevices();
    }
}

void Machine::sti() {
    interruptFlag_ = true;
    deliverInterrupts();
}

void Machine::idleFrames(uint64_t frames) {
    const uint64_t until = framesCompleted() + frames;
    interruptFlag_ = true;
    while (framesCompleted() < until) spinUntilEvent();
}

void Machine::flush() {
    vga_.advanceTo(now_);
    if (card_) card_->advanceTo(now_);
}

void Machine::scheduleKey(Key key, uint64_t frame) {
    scheduledKeys_.push_back({frame, key, true});
    scheduledKeys_.push_back({frame + kKeyHoldFrames, key, false});
    ++scheduledPresses_;
    scheduledKeysSorted_ = false;
}

// Sorted once before the next delivery rather than at every key: a script of many thousands of
// keys is scheduled in one go. Events of the same frame keep the order they were scheduled in.
void Machine::sortScheduledKeys() {
    std::stable_sort(scheduledKeys_.begin() + static_cast<std::ptrdiff_t>(nextScheduledKey_), scheduledKeys_.end(),
                     [](const ScheduledKey& a, const ScheduledKey& b) { return a.frame < b.frame; });
    scheduledKeysSorted_ = true;
}

// ---- Ports ----

bool Machine::isCardPort(uint16_t port, uint16_t& offset) const {
    if (!card_) return false;
    const uint16_t base = *cardPort_;
    if (port >= base && port < base + kCardLowSpan) {
        offset = static_cast<uint16_t>(port - base);
        return true;
    }
    if (port >= base + kCardHighBase && port < base + kCardHighBase + kCardLowSpan) {
        offset = static_cast<uint16_t>(port - base);
        return true;
    }
    return false;
}

uint8_t Machine::in8(uint16_t port) {
    now_ += kPortAccessCost;
    catchUp();
    uint8_t value = 0xFF;
    uint16_t cardOffset;
    if (port >= 0x3C0 && port <= 0x3DF) value = vga_.readPort(port, now_);
    else if (isCardPort(port, cardOffset)) value = card_->read8(cardOffset, now_);
    else if (port == kPicMaskPort) value = pic_.readMask();
    else if (port == kPitChannel0Port) value = pit_.readData(now_);
    else if (port == kKeyboardDataPort) value = keyboard_.readData();
    else if (port == kSystemControlPort) value = keyboard_.readControl();
    nextEvent_ = now_;  // the access may have moved the next event
    deliverInterrupts();
    return value;
}

void Machine::out8(uint16_t port, uint8_t value) {
    now_ += kPortAccessCost;
    catchUp();
    uint16_t cardOffset;
    if (port >= 0x3C0 && port <= 0x3DF) vga_.writePort(port, value, now_);
    else if (isCardPort(port, cardOffset)) card_->write8(cardOffset, value, now_);
    else if (port == kPicCommandPort) pic_.writeCommand(value);
    else if (port == kPicMaskPort) pic_.writeMask(value);
    else if (port == kPitChannel0Port) pit_.writeData(value, now_);
    else if (port == kPitCommandPort) pit_.writeCommand(value, now_);
    else if (port == kSystemControlPort) keyboard_.writeControl(value);
    nextEvent_ = now_;  // the access may have moved the next event
    deliverInterrupts();
}

uint16_t Machine::in16(uint16_t port) {
    uint16_t cardOffset;
    if (isCardPort(port, cardOffset)) {
        now_ += kPortAccessCost;
        catchUp();
        const uint16_t value = card_->read16(cardOffset, now_);
        nextEvent_ = now_;
        deliverInterrupts();
        return value;
    }
    const uint8_t low = in8(port);
    return static_cast<uint16_t>(low | (in8(static_cast<uint16_t>(port + 1)) << 8));
}

void Machine::out16(uint16_t port, uint16_t value) {
    uint16_t cardOffset;
    if (isCardPort(port, cardOffset)) {
        now_ += kPortAccessCost;
        catchUp();
        card_->write16(cardOffset, value, now_);
        nextEvent_ = now_;
        deliverInterrupts();
        return;
    }
    // A word write to an index/data pair is the index, then the data, one bus cycle each.
    out8(port, static_cast<uint8_t>(value));
    out8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

// ---- BIOS ----

void Machine::biosTimerInterrupt() {
    ++biosTicks_;
    out8(kPicCommandPort, kEndOfInterrupt);
}

void Machine::biosKeyboardInterrupt() {
    const uint8_t scan = in8(kKeyboardDataPort);
    const uint8_t control = in8(kSystemControlPort);
    out8(kSystemControlPort, static_cast<uint8_t>(control | 0x80));
    out8(kSystemControlPort, control);
    if (scan == 0xE0) {
        biosExtendedPrefix_ = true;
    } else {
        biosExtendedPrefix_ = false;
        for (const auto& key : kBiosKeys)
            if (key.scan == scan && biosKeyBuffer_.size() < kBiosKeyBufferSize) biosKeyBuffer_.push_back(key.word);
    }
    out8(kPicCommandPort, kEndOfInterrupt);
}

uint16_t Machine::readKey() {
    // The BIOS waits with interrupts on, so the keyboard interrupt can fill the buffer.
    const bool savedFlag = interruptFlag_;
    sti();
    waitingForKey_ = true;
    while (biosKeyBuffer_.empty()) spinUntilInterrupt();
    waitingForKey_ = false;
    interruptFlag_ = savedFlag;
    const uint16_t word = biosKeyBuffer_.front();
    biosKeyBuffer_.erase(biosKeyBuffer_.begin());
    return word;
}

void Machine::setVideoMode(uint8_t mode) {
    log("video mode " + std::to_string(mode));
    biosVideo_.setMode(mode);
}

InterruptVector Machine::getVector(uint8_t vector) const {
    log("get vector " + std::to_string(vector));
    return vectors_[vector];
}

void Machine::setVector(uint8_t vector, InterruptVector handler) {
    log("set vector " + std::to_string(vector));
    vectors_[vector] = std::move(handler);
}
void Machine::setCursorShape(uint8_t startLine, uint8_t endLine) { biosVideo_.setCursorShape(startLine, endLine); }
uint16_t Machine::cursorShape() const { return biosVideo_.cursorShape(); }
void Machine::loadUserFont(const uint8_t* glyphs, uint16_t count, uint16_t firstCode, uint8_t bytesPerChar) {
    biosVideo_.loadUserFont(glyphs, count, firstCode, bytesPerChar);
}

}  // namespace machine
