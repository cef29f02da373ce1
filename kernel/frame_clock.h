#pragma once
// The frame clock: a one-shot timer interrupt re-armed at every vertical retrace, which latches
// the display start and colour select, counts frames and runs the player; and the keyboard
// handler that only notices Escape.
#include <cstdint>

#include "kernel/show.h"

namespace show {

void waitFrame(Show& show);
void resetFrameCounter(Show& show);
uint16_t readFrameCounter(Show& show);
void setDisplayStart(Show& show, uint16_t address);
uint16_t getDisplayStart(Show& show);
void setColourSelect(Show& show, uint8_t value);

void startFrameClock(Show& show);
void stopFrameClock(Show& show);
void hookKeyboard(Show& show);
void unhookKeyboard(Show& show);

void frameClockInterrupt(Show& show);
void keyboardInterrupt(Show& show);

}  // namespace show
