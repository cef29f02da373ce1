#pragma once
// The show's whole state, hung off one context object so that two shows can run side by side.
// Subsystems keep their state in plain structs here; their operations are free functions.
#include <cstdint>

#include "kernel/kernel_state.h"
#include "machine/machine.h"
#include "music/music_state.h"

namespace show {

// Which part runs, for traces: 0 before the first part, 1 to 12 while that part runs, 13 after.
constexpr uint8_t kPartsInShow = 12;

struct Show {
    explicit Show(machine::Machine& machine) : machine(machine) {}

    machine::Machine& machine;
    KernelState kernel;
    MusicState music;
    uint8_t currentPart = 0;
};

}  // namespace show
