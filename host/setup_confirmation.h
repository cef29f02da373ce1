#pragma once
// Types Enter for the viewer of a headless run, so that a recording or a WAV holds the whole show
// with no typing: once the program has waited for a key (the set-up screen's key loop, after its
// fade-in) for a short while, Enter goes in. It keys on the BIOS wait itself rather than on a
// frame number, so it holds however long start-up takes, and it answers a second wait (after
// the detection entry) the same way.
#include <cstdint>
#include <optional>

#include "machine/machine.h"

namespace host {

class SetupConfirmation {
public:
    // The faded-in screen stays this many frames (about a second) before Enter.
    static constexpr uint64_t kHoldFrames = 70;

    // Called at every monitor frame.
    void frame(machine::Machine& pc);

private:
    std::optional<uint64_t> waitingSince_;
};

}  // namespace host
