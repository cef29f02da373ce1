/*
 * Runs the module player in place of the show. ModuleFolder makes a fresh temporary folder with a
 * link named MODULE.MTM to the host file, so DOS can open it by one fixed name. runModulePlayer
 * then sets up the music hooks and the card in order. It opens the module through the machine's
 * DOS, loads it and hands control to the frame clock, looping for ever.
 */
#include "host/module_mode.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "kernel/frame_clock.h"
#include "music/card_driver.h"
#include "music/module_loader.h"
#include "music/player.h"

namespace host {

ModuleFolder::ModuleFolder(const std::filesystem::path& moduleFile) {
    std::string pattern = (std::filesystem::temp_directory_path() / "retrace-module-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why the pattern is a mutable std::string
    // passed by data().
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a temporary folder for the module in " +
                                 std::filesystem::temp_directory_path().string());
    path_ = pattern;
    // Both signal guards are registered before the link exists, so a signal at any later point
    // still removes what was made.
    folderOnSignal_.emplace(path_, std::filesystem::path(), TemporaryOnSignal::Kind::Folder);
    linkOnSignal_.emplace(path_ / kModuleDosName, std::filesystem::path(), TemporaryOnSignal::Kind::File);
    std::error_code error;
    // The absolute path keeps the link valid from inside the temporary folder when the given path
    // was relative.
    std::filesystem::create_symlink(std::filesystem::absolute(moduleFile), path_ / kModuleDosName, error);
    if (error) {
        // A throwing constructor never runs the destructor, so the folder is removed here by hand.
        std::filesystem::remove_all(path_, error);
        throw std::runtime_error("cannot link " + moduleFile.string() + " into a temporary folder");
    }
}

ModuleFolder::~ModuleFolder() {
    std::error_code ignored;
    // remove_all deletes the symlink itself, not the module it points to.
    std::filesystem::remove_all(path_, ignored);
}

void runModulePlayer(show::Show& show) {
    auto& dos = show.machine.dos();
    show::installMusicHooks(show);
    show.music.TickStep = show::kTickStep;
    show::scanEnvironment(show);
    show::resetCard(show);
    const machine::DosResult opened = dos.open(kModuleDosName, 0);
    // A set carry flag is the DOS failure signal. The message ends in '$' because DOS string
    // printing stops at that character.
    if (opened.carry) {
        dos.printString("MODULE.MTM not found\r\n$");
        dos.terminate(1);
    }
    // On success ax holds the file handle. The frame clock starts only after loading, so the
    // player runs only on a loaded module.
    show::loadModule(show, opened.ax);
    show::startFrameClock(show);
    while (true) show::waitFrame(show);
}

}  // namespace host
