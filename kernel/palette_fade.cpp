/*
 * Steps palette fades through the DAC. Each step reads every entry's colour through the read index
 * and writes it back, changed, through the write index.
 */
#include "kernel/palette_fade.h"

#include "kernel/vga_ports.h"

namespace show {

void blackenPalette(KernelContext& show) {
    auto& m = show.machine;
    m.out8(kDacWriteIndexPort, 0);
    // One index write, then 768 data writes, relying on the DAC's index moving on after every
    // third.
    for (int i = 0; i < kDacPaletteBytes; ++i) m.out8(kDacDataPort, 0);
}

void paletteFadeInStep(KernelContext& show, const uint8_t* target, DacPalette& work) {
    auto& m = show.machine;
    for (int entry = 0; entry < 256; ++entry) {
        m.out8(kDacReadIndexPort, static_cast<uint8_t>(entry));
        uint8_t present[3];
        for (uint8_t& component : present) component = m.in8(kDacDataPort);
        m.out8(kDacWriteIndexPort, static_cast<uint8_t>(entry));
        for (int c = 0; c < 3; ++c) {
            const int i = entry * 3 + c;
            if (present[c] != target[i]) {
                // The counter is written, not the value read back. So from black with work at
                // zero, a target of 5 is reached on the fifth step and then held.
                ++work[i];
                m.out8(kDacDataPort, work[i]);
            } else {
                m.out8(kDacDataPort, present[c]);
            }
        }
    }
}

void paletteFadeOutStep(KernelContext& show) {
    auto& m = show.machine;
    for (int entry = 0; entry < 256; ++entry) {
        m.out8(kDacReadIndexPort, static_cast<uint8_t>(entry));
        uint8_t present[3];
        for (uint8_t& component : present) component = m.in8(kDacDataPort);
        m.out8(kDacWriteIndexPort, static_cast<uint8_t>(entry));
        for (uint8_t component : present) m.out8(kDacDataPort, component == 0 ? 0 : component - 1);
    }
}

}  // namespace show
