#include "host/window/host_keys.h"

namespace host {

std::string hostKeysHelp() {
    return "Keys in the window:\n"
           "  arrows, Enter, Escape  go to the show (Escape ends it at the next part, as the show does)\n"
           "  Space                  pause and resume (picture stays, sound stops)\n"
           "  .                      one frame on while paused\n"
           "  Page Down              skip to the next part\n"
           "  Home                   the running part again from its start\n"
           "  + and -                sound level up and down\n"
           "  F12                    save the picture as retrace-NNNN.png in the working folder\n"
           "  F11 or Alt+Enter       full screen on and off\n"
           "  F1                     this list\n"
           "  Q                      quit at once\n";
}

}  // namespace host
