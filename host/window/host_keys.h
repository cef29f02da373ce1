#pragma once
// The window's keys, as one text for --help and for F1 in the window.
#include <string>

namespace host {

std::string hostKeysHelp();

}  // namespace host
