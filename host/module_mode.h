#pragma once
// The module player: instead of the show, the machine runs a small program that resets the card,
// loads one MTM file through the same loader and lets the frame clock run the player.
#include <filesystem>
#include <optional>

#include "host/atomic_file.h"

#include "show/show.h"

namespace host {

// The name under which the module player's DOS finds the module.
constexpr const char* kModuleDosName = "MODULE.MTM";

// A temporary folder, to be the machine's DOS current directory, in which the module file
// appears as MODULE.MTM (a link to it), so that any host file name and folder work. Removed
// again, link only, when it goes out of scope or a signal ends the program.
class ModuleFolder {
public:
    // Throws std::runtime_error when the folder or the link cannot be made.
    explicit ModuleFolder(const std::filesystem::path& moduleFile);
    ~ModuleFolder();
    ModuleFolder(const ModuleFolder&) = delete;
    ModuleFolder& operator=(const ModuleFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::optional<TemporaryOnSignal> folderOnSignal_;
    std::optional<TemporaryOnSignal> linkOnSignal_;
};

// The program the machine runs in module mode; it plays until the host stops the machine.
[[noreturn]] void runModulePlayer(show::Show& show);

}  // namespace host
