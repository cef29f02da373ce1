#pragma once
// 8259 interrupt controller, as far as a DOS program at the master PIC sees it: a mask register
// at 21h, non-specific end-of-interrupt at 20h, fixed priority with IRQ 0 highest.
#include <cstdint>

namespace machine {

class Pic {
public:
    // A rising edge on an IRQ line; the request stays latched until it is delivered.
    void raise(int irq) { request_ |= bit(irq); }

    uint8_t readMask() const { return mask_; }
    void writeMask(uint8_t mask) { mask_ = mask; }
    void writeCommand(uint8_t value);

    // The IRQ the CPU would take now (requested, unmasked, not blocked by one in service), or -1.
    int deliverable() const { return (request_ & ~mask_) == 0 ? -1 : highestDeliverable(); }
    void acknowledge(int irq);

    bool inService(int irq) const { return inService_ & bit(irq); }
    bool requested(int irq) const { return request_ & bit(irq); }

private:
    int highestDeliverable() const;
    static uint8_t bit(int irq) { return static_cast<uint8_t>(1u << irq); }

    uint8_t request_ = 0;
    uint8_t inService_ = 0;
    // What the BIOS leaves at the DOS prompt: timer, keyboard, cascade and the disk lines open.
    uint8_t mask_ = 0xB8;
};

}  // namespace machine
