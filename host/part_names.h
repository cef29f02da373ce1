#pragma once
// Names of the show's parts, for the window title and the progress line.
#include <cstdint>
#include <string>

namespace host {

// "set-up" before the first part, the part's name while it runs, "end" after the last.
std::string partName(uint8_t part);

}  // namespace host
