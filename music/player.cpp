#include "music/player.h"

namespace show {

// Placeholder until the player lands.
void playerTick(Show&) {}

uint16_t readOrderPosition(Show& show) {
    show.machine.spin();
    return show.music.OrderPosition;
}

uint16_t readRowOffset(Show& show) {
    show.machine.spin();
    return show.music.RowOffset;
}

}  // namespace show
