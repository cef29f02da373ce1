// The forge: makes FILELINK.LNK and the show's built-in data from the generators.
//   forge --out DIR     write DIR/FILELINK.LNK and DIR/builtin_data.cpp
//   forge --status      list each asset and whether it has a generator yet
//   forge --icon FILE   write the program's icon, a PNG
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "forge/icon.h"
#include "forge/registry.h"
#include "layout/asset_layout.h"

namespace {

// Writes through a temporary name so that nothing half-written is ever left in place; an
// unchanged generated source is left alone so that the build does not recompile it.
bool writeFile(const std::filesystem::path& path, const std::string& content, bool onlyIfChanged) {
    if (onlyIfChanged) {
        std::ifstream existing(path, std::ios::binary);
        if (existing) {
            std::ostringstream old;
            old << existing.rdbuf();
            if (old.str() == content) return true;
        }
    }
    const std::filesystem::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out) {
            std::cerr << "forge: cannot write " << temporary << "\n";
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::cerr << "forge: cannot move " << temporary << " into place: " << error.message() << "\n";
        return false;
    }
    return true;
}

int printStatus(const forge::Registry& registry) {
    int missing = 0;
    auto line = [&](std::string_view name, uint32_t offset, uint32_t length, bool present) {
        std::printf("%-26s 0x%05X %7u  %s\n", std::string(name).c_str(), offset, length, present ? "ok" : "MISSING");
        if (!present) ++missing;
    };
    for (const auto& slot : layout::kAssetLayout) line(slot.name, slot.offset, slot.length, registry.assets.count(slot.name));
    line(layout::kModuleAssetName, layout::kModuleOffset, 0, registry.assets.count(layout::kModuleAssetName));
    std::printf("%d asset(s) missing; %zu built-in array(s)\n", missing, registry.builtins.size());
    return 0;
}

std::string buildAssetFile(const forge::Registry& registry, bool& ok) {
    std::string file;
    for (const auto& slot : layout::kAssetLayout) {
        auto it = registry.assets.find(slot.name);
        if (it == registry.assets.end()) {
            file.append(slot.length, '\0');
            continue;
        }
        const forge::Bytes bytes = it->second();
        if (bytes.size() != slot.length) {
            std::cerr << "forge: " << slot.name << " is " << bytes.size() << " bytes, its place holds " << slot.length << "\n";
            ok = false;
        }
        std::string piece(bytes.begin(), bytes.end());
        piece.resize(slot.length, '\0');
        file += piece;
    }
    auto module = registry.assets.find(layout::kModuleAssetName);
    if (module != registry.assets.end()) {
        const forge::Bytes bytes = module->second();
        file.append(bytes.begin(), bytes.end());
    }
    return file;
}

std::string buildBuiltinSource(const forge::Registry& registry) {
    std::ostringstream out;
    out << "// Made by the forge; do not edit.\n#include <cstdint>\n\nnamespace show::builtin {\n";
    for (const auto& [name, generate] : registry.builtins) {
        const forge::Bytes bytes = generate();
        out << "\nextern const uint8_t " << name << "[" << bytes.size() << "] = {";
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i % 24 == 0) out << "\n   ";
            out << " " << static_cast<unsigned>(bytes[i]) << ",";
        }
        out << "\n};\n";
    }
    out << "\n}  // namespace show::builtin\n";
    return out.str();
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc == 3 && std::strcmp(argv[1], "--icon") == 0) {
        // Through a temporary name, so that a failed run leaves no half-written icon.
        const std::filesystem::path icon = argv[2];
        const std::filesystem::path temporary = icon.string() + ".tmp";
        forge::writeIcon(temporary);
        std::filesystem::rename(temporary, icon);
        return 0;
    }
    const forge::Registry registry = forge::buildRegistry();
    if (argc == 2 && std::strcmp(argv[1], "--status") == 0) return printStatus(registry);
    if (argc != 3 || std::strcmp(argv[1], "--out") != 0) {
        std::cerr << "usage: forge --out DIR | forge --status | forge --icon FILE.png\n";
        return 2;
    }
    const std::filesystem::path directory = argv[2];
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::cerr << "forge: cannot create " << directory << ": " << error.message() << "\n";
        return 1;
    }
    bool ok = true;
    const std::string assetFile = buildAssetFile(registry, ok);
    if (!ok) return 1;
    if (!writeFile(directory / "FILELINK.LNK", assetFile, false)) return 1;
    if (!writeFile(directory / "builtin_data.cpp", buildBuiltinSource(registry), true)) return 1;
    return 0;
}
catch (const std::exception& error) {
    std::cerr << "forge: " << error.what() << "\n";
    return 1;
}
