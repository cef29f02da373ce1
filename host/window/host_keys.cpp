#include "host/window/host_keys.h"

#include <sstream>

#include "host/help.h"

namespace host {

std::string hostKeysHelp() {
    // The keys' table of --help, at most 72 columns so that the list fits the smallest window in
    // the BIOS font; long meanings go on over further lines.
    constexpr size_t kNameColumns = 23;
    constexpr size_t kWidth = 72;
    std::string text = "Keys in the window:\n";
    for (const help::Entry& key : help::windowKeys()) {
        std::string line = "  " + std::string(key.name);
        line.resize(std::max(line.size() + 1, kNameColumns + 2), ' ');
        std::istringstream words{std::string(key.meaning)};
        bool first = true;
        for (std::string word; words >> word;) {
            if (!first && line.size() + 1 + word.size() > kWidth) {
                text += line + "\n";
                line = std::string(kNameColumns + 2, ' ');
                first = true;
            }
            if (!first) line += ' ';
            line += word;
            first = false;
        }
        text += line + "\n";
    }
    return text;
}

}  // namespace host
