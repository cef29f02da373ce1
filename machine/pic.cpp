#include "machine/pic.h"

namespace machine {

namespace {
constexpr uint8_t kNonSpecificEoi = 0x20;
}

void Pic::writeCommand(uint8_t value) {
    if (value != kNonSpecificEoi) return;  // the only command a DOS program sends here
    for (int irq = 0; irq < 8; ++irq) {
        if (inService_ & bit(irq)) {
            inService_ &= static_cast<uint8_t>(~bit(irq));
            return;
        }
    }
}

int Pic::highestDeliverable() const {
    for (int irq = 0; irq < 8; ++irq) {
        if (inService_ & bit(irq)) return -1;  // an equal or higher priority one is being served
        if ((request_ & bit(irq)) && !(mask_ & bit(irq))) return irq;
    }
    return -1;
}

void Pic::acknowledge(int irq) {
    request_ &= static_cast<uint8_t>(~bit(irq));
    inService_ |= bit(irq);
}

}  // namespace machine
