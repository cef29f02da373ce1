#include "music/card_driver.h"

namespace show {

// Placeholders until the card driver lands: the show runs silent.
void resetCard(Show&) {}
void disableSound(Show&) {}
void detectCard(Show& show) { show.kernel.GusPort = kGusPortNoSound; }

}  // namespace show
