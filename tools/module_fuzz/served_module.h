#pragma once
// Serves a fuzz input to the machine's DOS as MODULE.MTM. The DOS reads files from one host
// folder, so the input is written there, opened, and the file and folder removed again at once:
// the open handle keeps the bytes readable, and nothing is left on disk however the run ends.
#include <cstdint>
#include <filesystem>
#include <span>

#include "machine/dos.h"

namespace module_fuzz {

// A fresh folder name under the temporary folder, unused at the time of the call.
std::filesystem::path reserveFolderName();

// Makes `folder`, writes `bytes` into it as MODULE.MTM, opens that through `dos` (whose current
// directory is `folder`) and removes both again. Returns the DOS handle; aborts when the folder
// exists already or cannot be written.
uint16_t serveModule(machine::Dos& dos, const std::filesystem::path& folder, std::span<const uint8_t> bytes);

}  // namespace module_fuzz
