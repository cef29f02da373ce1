#pragma once
// Small modules, written with the forge's MTM writer, that exercise what moves the song position:
// speed and tempo changes, pattern breaks, position jumps and pattern delays.
#include <cstdint>
#include <string>
#include <vector>

namespace module_timeline {

struct TestModule {
    std::string name;
    std::vector<uint8_t> bytes;
};

std::vector<TestModule> testModules();

}  // namespace module_timeline
