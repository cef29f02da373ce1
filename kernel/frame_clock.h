#pragma once
// The frame clock: a one-shot timer interrupt re-armed at every vertical retrace, which latches
// the display start and colour select, counts frames and runs the onFrame hook (the player);
// and the keyboard handler that only notices Escape.
#include <cstdint>

#include "kernel/kernel_context.h"

namespace show {

void waitFrame(KernelContext& show);
void resetFrameCounter(KernelContext& show);
uint16_t readFrameCounter(KernelContext& show);
void setDisplayStart(KernelContext& show, uint16_t address);
uint16_t getDisplayStart(KernelContext& show);
void setColourSelect(KernelContext& show, uint8_t value);

void startFrameClock(KernelContext& show);
void stopFrameClock(KernelContext& show);
void hookKeyboard(KernelContext& show);
void unhookKeyboard(KernelContext& show);

void frameClockInterrupt(KernelContext& show);
void keyboardInterrupt(KernelContext& show);

}  // namespace show
