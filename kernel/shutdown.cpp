#include "kernel/shutdown.h"

#include "kernel/frame_clock.h"

namespace show {

namespace {

constexpr uint8_t kTextMode = 0x03;

}  // namespace

void restoreMachine(KernelContext& show) {
    auto& m = show.machine;
    if (show.kernel.keyboardHooked) unhookKeyboard(show);
    // The frame clock stops before the card is silenced, so no player tick can touch the card
    // during its reset or start a note after it.
    if (show.kernel.frameClockInstalled) stopFrameClock(show);
    if (show.kernel.onShutDown) show.kernel.onShutDown();
    m.dos().close(show.kernel.AssetFileHandle);
    m.setVideoMode(kTextMode);
}

void shutDown(KernelContext& show) {
    restoreMachine(show);
    show.machine.dos().terminate(0);
}

}  // namespace show
