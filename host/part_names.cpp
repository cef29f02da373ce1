/*
 * Maps a part number to a display name, with fixed names outside the show's range.
 */
#include "host/part_names.h"

#include "show/part_table.h"

namespace host {

std::string partName(uint8_t part) {
    if (part == 0) return "set-up";
    if (part > show::kPartsInShow) return "end";
    return std::string(show::PartSequence[part - 1].name);
}

}  // namespace host
