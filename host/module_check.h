#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "music/module_format.h"

namespace host {

// The largest module file read: the largest module the format can describe whose samples fit
// the card's 1 MB (header, 31 sample records, the order list, 65,535 tracks, 256 pattern
// tables, the longest comment, then the samples). Anything longer is refused unread.
inline constexpr uint64_t kLargestModuleBytes =
    sizeof(show::MtmHeader) + show::kMaxSamples * sizeof(show::MtmSampleRecord) + show::kOrderListBytes +
    uint64_t{0xFFFF} * show::kTrackBytes + 256 * show::kPatternTableBytes + 0xFFFF + show::kCardMemoryBytes;

// What makes the MTM module stored in `file` from byte `offset` to its end unplayable, or
// nothing. The show and the module player refuse such a module before the machine starts, so a
// damaged module never leaves the show waiting for a song position that never comes. Only a
// regular file is read (a folder, a pipe or a device is refused), and no more than
// kLargestModuleBytes of it.
std::optional<std::string> checkModule(const std::filesystem::path& file, uint64_t offset = 0);

}  // namespace host
