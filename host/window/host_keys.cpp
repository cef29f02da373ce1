#include "host/window/host_keys.h"

namespace host {

std::string hostKeysHelp() {
    // At most 72 columns, so the list fits the smallest window in the BIOS font.
    return "Keys in the window:\n"
           "  arrows, Enter, Escape  go to the show (Escape: the show's own ending)\n"
           "  Space                  pause and resume\n"
           "  .                      one frame on while paused\n"
           "  Page Down              skip to the next part\n"
           "  Home                   the running part again from its start\n"
           "  + and -                sound level up and down\n"
           "  F12                    save the picture as retrace-NNNN.png\n"
           "  F11 or Alt+Enter       full screen on and off\n"
           "  F1                     this list on and off\n"
           "  Q                      quit at once\n";
}

}  // namespace host
