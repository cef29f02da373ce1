/*
 * Keeps a timer interrupt locked to the vertical retrace. startFrameClock measures one frame in
 * timer ticks and installs frameClockInterrupt. On each tick, that handler writes the display
 * start and colour select held in KernelState, waits for the retrace, re-arms the one-shot and
 * raises FrameReady for waitFrame. stopFrameClock and unhookKeyboard put back the vectors saved at
 * start and hook, so each must follow its counterpart.
 */
#include "kernel/frame_clock.h"

#include "kernel/vga_ports.h"

namespace show {

namespace {

constexpr uint8_t kPitOneShot = 0x30;      // channel 0, low then high byte, mode 0, binary
constexpr uint8_t kPitSquareWave = 0x36;   // channel 0, low then high byte, mode 3, binary
constexpr uint16_t kCalibrationCount = 0xFFFF;
// The one-shot is armed to fire this many ticks before the next retrace, so the register writes in
// frameClockInterrupt are done before the retrace begins.
constexpr uint16_t kTicksBeforeRetrace = 100;
constexpr uint8_t kMaskKeyboardAndSerial = 0x1A;  // IRQ 1, 3 and 4
constexpr uint8_t kEscapeMake = 0x01;

void waitRetraceBit(KernelContext& show, bool set) {
    auto& m = show.machine;
    while (((m.in8(kInputStatus1Port) & kVerticalRetraceBit) != 0) != set) {}
}

}  // namespace

void waitFrame(KernelContext& show) {
    // FrameReady is cleared first, so the call returns only at an interrupt that comes after it,
    // not at one already past.
    show.kernel.FrameReady = 0;
    while (show.kernel.FrameReady == 0) show.machine.spinUntilInterrupt();
}

void resetFrameCounter(KernelContext& show) { show.kernel.FrameCounter = 0; }
uint16_t readFrameCounter(KernelContext& show) { return show.kernel.FrameCounter; }
void setDisplayStart(KernelContext& show, uint16_t address) { show.kernel.DisplayStart = address; }
uint16_t getDisplayStart(KernelContext& show) { return show.kernel.DisplayStart; }
void setColourSelect(KernelContext& show, uint8_t value) { show.kernel.ColourSelect = value; }

void frameClockInterrupt(KernelContext& show) {
    auto& m = show.machine;
    auto& k = show.kernel;
    m.in8(kInputStatus1Port);  // attribute flip-flop to index
    m.out8(kAttributePort, kAcColourSelect);
    m.out8(kAttributePort, k.ColourSelect);
    // Setting the palette address source bit ends attribute register access; without it the
    // display stays blank.
    m.out8(kAttributePort, kPaletteAddressSource);
    m.out8(kCrtcIndexPort, kCrtcStartAddressHigh);
    m.out8(kCrtcIndexPort + 1, static_cast<uint8_t>(k.DisplayStart >> 8));
    m.out8(kCrtcIndexPort, kCrtcStartAddressLow);
    m.out8(kCrtcIndexPort + 1, static_cast<uint8_t>(k.DisplayStart));
    // The one-shot is re-armed only once the retrace has begun, so each period is counted from a
    // retrace start and the interrupt does not drift.
    waitRetraceBit(show, true);
    m.out8(kPitCommandPort, kPitOneShot);
    m.out8(kPitChannel0Port, static_cast<uint8_t>(k.ReArmCount));
    m.out8(kPitChannel0Port, static_cast<uint8_t>(k.ReArmCount >> 8));
    ++k.FrameCounter;
    k.FrameReady = 1;
    if (k.onFrame) k.onFrame();
    // The end of interrupt goes last, so the PIC holds back the next timer interrupt until onFrame
    // has returned.
    m.out8(kPicCommandPort, kEndOfInterrupt);
}

void startFrameClock(KernelContext& show) {
    auto& m = show.machine;
    auto& k = show.kernel;
    // Keyboard and serial interrupts stay masked, and all interrupts off, while the frame is
    // measured.
    m.out8(kPicMaskPort, m.in8(kPicMaskPort) | kMaskKeyboardAndSerial);
    m.cli();
    waitRetraceBit(show, true);
    // Counting starts at one retrace and is read at the next, so elapsed is one whole frame. For
    // example, a counter read as BD7Ah gives elapsed 4285h (17,029 ticks) and a ReArmCount of
    // 16,929.
    m.out8(kPitCommandPort, kPitOneShot);
    m.out8(kPitChannel0Port, static_cast<uint8_t>(kCalibrationCount));
    m.out8(kPitChannel0Port, static_cast<uint8_t>(kCalibrationCount >> 8));
    waitRetraceBit(show, false);
    waitRetraceBit(show, true);
    const uint8_t low = m.in8(kPitChannel0Port);
    const uint8_t high = m.in8(kPitChannel0Port);
    const uint16_t elapsed = static_cast<uint16_t>(kCalibrationCount - (low | (high << 8)));
    k.ReArmCount = static_cast<uint16_t>(elapsed - kTicksBeforeRetrace);
    m.out8(kPicMaskPort, m.in8(kPicMaskPort) & static_cast<uint8_t>(~kMaskKeyboardAndSerial));
    k.SavedTimerVector = m.getVector(machine::kTimerVector);
    m.setVector(machine::kTimerVector, machine::InterruptVector([&show] { frameClockInterrupt(show); }));
    k.frameClockInstalled = true;
    m.sti();
}

void stopFrameClock(KernelContext& show) {
    auto& m = show.machine;
    m.cli();
    m.setVector(machine::kTimerVector, show.kernel.SavedTimerVector);
    show.kernel.frameClockInstalled = false;
    // Mode 3 with count 0, which the timer takes as 65536: the rate the BIOS programs.
    m.out8(kPitCommandPort, kPitSquareWave);
    m.out8(kPitChannel0Port, 0);
    m.out8(kPitChannel0Port, 0);
    m.sti();
}

void hookKeyboard(KernelContext& show) {
    auto& m = show.machine;
    show.kernel.SavedKeyboardVector = m.getVector(machine::kKeyboardVector);
    m.setVector(machine::kKeyboardVector, machine::InterruptVector([&show] { keyboardInterrupt(show); }));
    show.kernel.keyboardHooked = true;
}

void unhookKeyboard(KernelContext& show) {
    show.machine.setVector(machine::kKeyboardVector, show.kernel.SavedKeyboardVector);
    show.kernel.keyboardHooked = false;
}

void keyboardInterrupt(KernelContext& show) {
    auto& m = show.machine;
    // Every scan code is consumed here and none reaches the saved handler; only the Escape make
    // code sets a flag.
    if (m.in8(kKeyboardDataPort) == kEscapeMake) show.kernel.EscapeFlag = 1;
    const uint8_t control = m.in8(kSystemControlPort);
    // Bit 7 of the system control port is pulsed high then low to acknowledge the keyboard.
    m.out8(kSystemControlPort, control | 0x80);
    m.out8(kSystemControlPort, control & 0x7F);
    m.out8(kPicCommandPort, kEndOfInterrupt);
}

}  // namespace show
