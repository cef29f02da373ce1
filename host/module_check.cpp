#include "host/module_check.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "music/module_format.h"

namespace host {

std::optional<std::string> checkModule(const std::filesystem::path& file, uint64_t offset) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return file.string() + ": cannot be opened for reading";
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in) return file.string() + ": no music module at byte " + std::to_string(offset);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (const auto damage = show::findModuleDamage(bytes)) {
        const std::string where = offset == 0 ? "" : " (the music from byte " + std::to_string(offset) + ")";
        return file.string() + where + ": damaged music module: " + *damage;
    }
    return std::nullopt;
}

}  // namespace host
