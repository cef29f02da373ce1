#pragma once
// DOS services (int 21h) the program uses: the memory arena, read-only files in one host folder,
// console output, the environment and terminate. Results come back the way the registers would:
// carry set and an error code in AX on failure.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "machine/memory.h"

namespace machine {

struct DosResult {
    bool carry = false;
    uint16_t ax = 0;
    uint16_t bx = 0;
    uint16_t dx = 0;
};

// DOS error codes (Ralf Brown's list).
enum DosError : uint16_t {
    kDosInvalidFunction = 0x01,
    kDosFileNotFound = 0x02,
    kDosPathNotFound = 0x03,
    kDosAccessDenied = 0x05,
    kDosInvalidHandle = 0x06,
    kDosArenaTrashed = 0x07,
    kDosNotEnoughMemory = 0x08,
    kDosInvalidBlock = 0x09,
    kDosInvalidAccessMode = 0x0C,
};

// The program ended through the terminate service; the host exits with this code.
struct ProgramExit {
    uint8_t code;
};

struct DosConfig {
    std::vector<std::string> environment;
    uint32_t freeMemoryKb = 580;
    std::filesystem::path currentDirectory;
};

using ConsoleSink = std::function<void(char)>;
// One line per BIOS or DOS service call, for studying what the program does (and for tests).
using ServiceLog = std::function<void(const std::string&)>;

class Dos {
public:
    static constexpr uint32_t kMinFreeMemoryKb = 16;
    static constexpr uint32_t kMaxFreeMemoryKb = 600;

    // Throws std::invalid_argument when the configuration cannot be laid out in 640 KB.
    Dos(Memory& memory, const DosConfig& config, ConsoleSink console, ServiceLog log = {});

    uint16_t pspSegment() const { return psp_; }

    DosResult allocate(uint16_t paragraphs);         // 48h
    DosResult free(uint16_t segment);                // 49h
    DosResult open(std::string_view name, uint8_t accessMode);  // 3Dh
    DosResult read(uint16_t handle, uint16_t count, uint16_t segment, uint16_t offset);  // 3Fh
    DosResult seek(uint16_t handle, uint8_t method, int32_t distance);  // 42h, DX:AX = position
    DosResult close(uint16_t handle);                // 3Eh
    void printString(std::string_view text);         // 09h: up to the first '$'
    void printChar(char c);                          // 02h
    [[noreturn]] void terminate(uint8_t code);       // 4Ch

    uint16_t largestFreeBlock() const;

private:
    DosResult allocateBlock(uint16_t paragraphs);
    DosResult openFile(std::string_view name, uint8_t accessMode);

    struct Mcb {
        uint16_t segment;  // of the MCB itself; the block follows one paragraph later
        char kind;
        uint16_t owner;
        uint16_t size;
    };
    Mcb readMcb(uint16_t segment) const;
    void writeMcb(const Mcb& mcb);
    bool chainMcbAt(uint16_t segment, bool& chainBroken) const;
    void log(const std::string& line) const {
        if (log_) log_(line);
    }

    struct OpenFile {
        std::ifstream stream;
        int64_t position = 0;
        int64_t size = 0;
    };

    Memory& memory_;
    ConsoleSink console_;
    ServiceLog log_;
    std::filesystem::path directory_;
    uint16_t firstMcb_ = 0;
    uint16_t psp_ = 0;
    std::map<uint16_t, OpenFile> files_;
};

}  // namespace machine
