#pragma once
// What the kernel's services work on: the machine and the kernel's own state. The music and the
// show extend it with theirs, so one object carries the whole show and two can run side by side.
#include "kernel/kernel_state.h"
#include "machine/machine.h"

namespace show {

struct KernelContext {
    explicit KernelContext(machine::Machine& machine) : machine(machine) {}
    KernelContext(const KernelContext&) = delete;
    KernelContext& operator=(const KernelContext&) = delete;

    machine::Machine& machine;
    KernelState kernel;
};

}  // namespace show
