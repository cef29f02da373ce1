#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace host {

// What makes the MTM module stored in `file` from byte `offset` to its end unplayable, or
// nothing. The show and the module player refuse such a module before the machine starts, so a
// damaged module never leaves the show waiting for a song position that never comes.
std::optional<std::string> checkModule(const std::filesystem::path& file, uint64_t offset = 0);

}  // namespace host
