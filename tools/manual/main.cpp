// manual: writes retrace's man page and its bash completion from the program's help tables.
//   manual --man FILE VERSION
//   manual --bash-completion FILE
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/manual/bash_completion.h"
#include "tools/manual/man_page.h"

namespace {

// Through a temporary name, so that a failed write leaves nothing half-made in place.
bool write(const std::filesystem::path& path, const std::string& text) {
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) {
            std::cerr << "manual: cannot write " << temporary.string() << "\n";
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) std::cerr << "manual: cannot move " << temporary.string() << " into place: " << error.message() << "\n";
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--man") == 0) return write(argv[2], manual::manPage(argv[3])) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "--bash-completion") == 0)
        return write(argv[2], manual::bashCompletion()) ? 0 : 1;
    std::cerr << "usage: manual --man FILE VERSION | manual --bash-completion FILE\n";
    return 2;
}
