#pragma once
// Pieces of readable names for parameterised cases: CTest lists a case by its name, so the name
// says what the case is and stays the same from run to run.
#include <cstdint>
#include <string>
#include <string_view>

namespace testing_support {

// "0x1F" style hex without the 0x, upper case, at least `digits` digits: "1F".
inline std::string hexName(uint32_t value, int digits = 2) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0 || static_cast<int>(text.size()) < digits);
    return text;
}

// A signed number a test name can hold: "minus64" for -64.
inline std::string signedName(int64_t value) {
    return value < 0 ? "minus" + std::to_string(-value) : std::to_string(value);
}

// Text with every character a test name cannot hold turned into '_'.
inline std::string identifierFrom(std::string_view text) {
    std::string name;
    for (char c : text) {
        const bool letterOrDigit = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        name += letterOrDigit ? c : '_';
    }
    return name;
}

}  // namespace testing_support
