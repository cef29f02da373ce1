/*
 * Puts a fuzz input where the machine's DOS can open it and leaves nothing on disk.
 * reserveFolderName takes a unique name from mkdtemp and removes that folder again, so serveModule
 * can create it afresh on each call; it then writes, opens and removes. Any failure aborts.
 */
#include "served_module.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace module_fuzz {

std::filesystem::path reserveFolderName() {
    std::string pattern = (std::filesystem::temp_directory_path() / "module-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("module_fuzz: cannot make a temporary folder");
        std::abort();
    }
    ::rmdir(pattern.c_str());
    return pattern;
}

uint16_t serveModule(machine::Dos& dos, const std::filesystem::path& folder, std::span<const uint8_t> bytes) {
    // mkdir fails on anything already there, so a name taken in between is never written through.
    if (::mkdir(folder.c_str(), 0700) != 0) {
        std::perror(("module_fuzz: cannot make " + folder.string()).c_str());
        std::abort();
    }
    const auto file = folder / "MODULE.MTM";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) std::abort();
    }
    // Opened by bare name: the DOS's current directory is this folder.
    const machine::DosResult opened = dos.open("MODULE.MTM", 0);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    std::filesystem::remove(folder, ignored);
    if (opened.carry) std::abort();
    return opened.ax;
}

}  // namespace module_fuzz
