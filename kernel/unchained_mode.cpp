/*
 * Sets 256-colour mode through the BIOS. Then, with interrupts off, it blackens the DAC,
 * reprograms sequencer and CRTC for separately addressed planes and clears video memory.
 */
#include "kernel/unchained_mode.h"

#include "kernel/vga_ports.h"
#include "machine/memory.h"

namespace show {

namespace {

constexpr uint8_t kMode13 = 0x13;

}  // namespace

void setUnchainedMode(KernelContext& show) {
    auto& m = show.machine;
    const auto& table = show.kernel.UnchainedCrtcTable;
    m.setVideoMode(kMode13);
    m.cli();
    for (int i = 0; i < 256; ++i) {
        m.out8(kDacWriteIndexPort, static_cast<uint8_t>(i));
        m.out8(kDacDataPort, 0);
        m.out8(kDacDataPort, 0);
        m.out8(kDacDataPort, 0);
    }
    m.out16(kSequencerIndexPort, static_cast<uint16_t>(kSeqMemoryMode | (kMemoryModeUnchained << 8)));
    // CRTC 11h goes first with its protect bit cleared, so registers 00h-07h accept the table
    // written next.
    m.out16(kCrtcIndexPort, static_cast<uint16_t>(kCrtcVerticalRetraceEnd | ((table[kCrtcVerticalRetraceEnd] & ~kCrtcProtectBit) << 8)));
    for (uint8_t reg = 0; reg < table.size(); ++reg)
        m.out16(kCrtcIndexPort, static_cast<uint16_t>(reg | (table[reg] << 8)));
    m.out16(kSequencerIndexPort, static_cast<uint16_t>(kSeqMapMask | (kAllPlanes << 8)));
    auto& memory = m.memory();
    // With all four planes enabled, each word write clears the same offset in every plane, so
    // 32,768 words cover each plane's 64 KiB.
    for (uint32_t word = 0; word < 32768; ++word)
        memory.write16(machine::linearAddress(kVideoSegment, static_cast<uint16_t>(word * 2)), 0);
    m.sti();
}

}  // namespace show
