#include "host/window/host_keys.h"

#include "host/help.h"

namespace host {

// At most 72 columns, so that the list fits the smallest window in the BIOS font.
std::string hostKeysHelp() { return help::windowKeysText(72); }

}  // namespace host
