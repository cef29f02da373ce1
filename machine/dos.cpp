/*
 * Emulates the DOS services on top of the emulated memory and one host folder. The constructor
 * builds the memory arena as three chained control blocks (environment, program prefix, one free
 * block) ending at A000h, fills the environment and writes the prefix. Allocation, free and
 * terminate all walk that chain from `firstMcb_`, and the chain itself is the only allocation
 * state kept. Files are host streams kept in `files_`, keyed by handle, each with its own
 * position. Read copies bytes from that position into emulated memory. Terminate closes them all,
 * releases the program's blocks and throws `ProgramExit`, so it must be the last call.
 */
#include "machine/dos.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace machine {

namespace {

constexpr char kMcbMiddle = 'M';
constexpr char kMcbLast = 'Z';
constexpr uint16_t kArenaTop = 0xA000;          // first paragraph above conventional memory
constexpr uint16_t kLowestArenaSegment = 0x0600;  // DOS, drivers and buffers live below
constexpr uint16_t kPspParagraphs = 0x10 + 20;  // the prefix and the 20 paragraphs the program keeps
constexpr uint16_t kPspEnvironmentWord = 0x2C;
constexpr uint16_t kFirstFileHandle = 5;        // 0-4 are the standard devices
constexpr uint8_t kTerminateOpcodeInt20[2] = {0xCD, 0x20};

std::string upper(std::string_view text) {
    std::string result(text);
    // The cast to unsigned char keeps `std::toupper` defined for bytes above 7Fh.
    for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// A name DOS would look up in the current directory: no drive, no path, no parent references.
std::string hex(uint32_t value) {
    // Builds the digits from the lowest nibble up, each inserted at the front, so 0x1F0 becomes
    // "1F0h" and zero gives "0h".
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    do {
        text.insert(text.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value);
    return text + "h";
}

bool isPlainFileName(std::string_view name) {
    // Twelve characters is the longest 8.3 name, such as "FILENAME.EXT".
    if (name.empty() || name.size() > 12) return false;
    if (name == "." || name == "..") return false;
    return name.find_first_of("/\\:") == std::string_view::npos;
}

}  // namespace

Dos::Dos(Memory& memory, const DosConfig& config, ConsoleSink console, ServiceLog log)
    : memory_(memory), console_(std::move(console)), log_(std::move(log)), directory_(config.currentDirectory) {
    if (config.freeMemoryKb < kMinFreeMemoryKb || config.freeMemoryKb > kMaxFreeMemoryKb)
        throw std::invalid_argument("free conventional memory must be between " +
                                    std::to_string(kMinFreeMemoryKb) + " and " +
                                    std::to_string(kMaxFreeMemoryKb) + " KB");
    // Each variable takes its bytes plus a terminating zero; e.g. "A=1" and "B=22" give 1 + 4 + 5
    // = 10 bytes.
    size_t environmentBytes = 1;  // the empty string that ends the block
    for (const auto& variable : config.environment) environmentBytes += variable.size() + 1;
    if (environmentBytes > 0x8000) throw std::invalid_argument("environment larger than 32 KB");
    // The block is at least 10h paragraphs, so 10 bytes still reserve 16 paragraphs.
    const uint16_t environmentParagraphs =
        static_cast<uint16_t>(std::max<size_t>(0x10, (environmentBytes + 15) / 16));
    const uint16_t freeParagraphs = static_cast<uint16_t>(config.freeMemoryKb * 64);

    // Blocks are laid downward from A000h. With 580 KB and an empty environment: free 9100h
    // paragraphs with its header at 0EFFh, prefix header at 0EFFh − 24h − 1 = 0EDAh, first header
    // at 0EDAh − 10h − 1 = 0EC9h. So the prefix is at 0EDBh and the environment at 0ECAh. Each
    // header plus 1 plus its size lands on the next: 0EFFh + 1 + 9100h = A000h.
    const uint16_t freeMcb = static_cast<uint16_t>(kArenaTop - freeParagraphs - 1);
    const uint16_t pspMcb = static_cast<uint16_t>(freeMcb - kPspParagraphs - 1);
    firstMcb_ = static_cast<uint16_t>(pspMcb - environmentParagraphs - 1);
    if (firstMcb_ < kLowestArenaSegment) throw std::invalid_argument("not enough conventional memory");
    psp_ = static_cast<uint16_t>(pspMcb + 1);
    const uint16_t environment = static_cast<uint16_t>(firstMcb_ + 1);

    // The environment and prefix blocks are both owned by the prefix segment, so terminate
    // releases them too.
    writeMcb({firstMcb_, kMcbMiddle, psp_, environmentParagraphs});
    writeMcb({pspMcb, kMcbMiddle, psp_, kPspParagraphs});
    writeMcb({freeMcb, kMcbLast, 0, freeParagraphs});

    uint32_t at = linearAddress(environment, 0);
    for (const auto& variable : config.environment) {
        for (char c : variable) memory_.write8(at++, static_cast<uint8_t>(c));
        memory_.write8(at++, 0);
    }
    memory_.write8(at, 0);
    // The prefix starts with an int 20h instruction.
    memory_.write8(linearAddress(psp_, 0), kTerminateOpcodeInt20[0]);
    memory_.write8(linearAddress(psp_, 1), kTerminateOpcodeInt20[1]);
    memory_.write16(linearAddress(psp_, kPspEnvironmentWord), environment);
}

Dos::Mcb Dos::readMcb(uint16_t segment) const {
    const uint32_t at = linearAddress(segment, 0);
    return {segment, static_cast<char>(memory_.read8(at)), memory_.read16(at + 1), memory_.read16(at + 3)};
}

void Dos::writeMcb(const Mcb& mcb) {
    const uint32_t at = linearAddress(mcb.segment, 0);
    memory_.write8(at, static_cast<uint8_t>(mcb.kind));
    memory_.write16(at + 1, mcb.owner);
    memory_.write16(at + 3, mcb.size);
}

// Reports whether `segment` is a header reached by the walk. `chainBroken` is set when a header
// has a bad kind byte, or when the walk reaches A000h without meeting a last block.
bool Dos::chainMcbAt(uint16_t segment, bool& chainBroken) const {
    chainBroken = false;
    // A 32-bit cursor, so adding a large size cannot wrap back into the chain.
    uint32_t at = firstMcb_;
    while (at < kArenaTop) {
        const Mcb mcb = readMcb(static_cast<uint16_t>(at));
        if (mcb.kind != kMcbMiddle && mcb.kind != kMcbLast) {
            chainBroken = true;
            return false;
        }
        if (mcb.segment == segment) return true;
        if (mcb.kind == kMcbLast) return false;
        at += 1u + mcb.size;
    }
    chainBroken = true;
    return false;
}

DosResult Dos::allocate(uint16_t paragraphs) {
    // On failure BX carries the largest free size seen, as DOS returns it.
    const DosResult result = allocateBlock(paragraphs);
    log("allocate " + hex(paragraphs) + (result.carry ? " refused, largest " + hex(result.bx) : " -> " + hex(result.ax)));
    return result;
}

// First fit. Each free block is first merged with the free blocks after it, and the merge is
// written back even when the block is too small. The first large enough block is then split. E.g.
// a last block of 9100h asked for 1000h becomes a middle block of 1000h owned by the prefix,
// followed by a new free last block of 9100h − 1000h − 1 = 80FFh.
DosResult Dos::allocateBlock(uint16_t paragraphs) {
    uint16_t largest = 0;
    uint32_t at = firstMcb_;
    while (true) {
        if (at >= kArenaTop) return {true, kDosArenaTrashed, 0, 0};
        Mcb mcb = readMcb(static_cast<uint16_t>(at));
        if (mcb.kind != kMcbMiddle && mcb.kind != kMcbLast) return {true, kDosArenaTrashed, 0, 0};
        if (mcb.owner == 0) {
            // Merge the free blocks that follow into this one.
            while (mcb.kind == kMcbMiddle) {
                // Stops at a used block or a bad kind byte, so a damaged header is never merged
                // in.
                const Mcb next = readMcb(static_cast<uint16_t>(mcb.segment + 1 + mcb.size));
                if (next.owner != 0 || (next.kind != kMcbMiddle && next.kind != kMcbLast)) break;
                mcb.size = static_cast<uint16_t>(mcb.size + 1 + next.size);
                mcb.kind = next.kind;
            }
            writeMcb(mcb);
            if (mcb.size >= paragraphs) {
                // An exact fit keeps its own kind and needs no new header.
                if (mcb.size > paragraphs) {
                    writeMcb({static_cast<uint16_t>(mcb.segment + 1 + paragraphs), mcb.kind, 0,
                              static_cast<uint16_t>(mcb.size - paragraphs - 1)});
                    mcb.kind = kMcbMiddle;
                    mcb.size = paragraphs;
                }
                mcb.owner = psp_;
                writeMcb(mcb);
                // AX is the block's segment, one paragraph past its header.
                return {false, static_cast<uint16_t>(mcb.segment + 1), 0, 0};
            }
            largest = std::max(largest, mcb.size);
        }
        if (mcb.kind == kMcbLast) return {true, kDosNotEnoughMemory, largest, 0};
        at += 1u + mcb.size;
    }
}

// Adds up runs of adjacent free blocks the way allocate would merge them, absorbed headers
// included. A free 10h followed by a free 20h counts 10h + 1 + 20h = 31h, without changing the
// chain.
uint16_t Dos::largestFreeBlock() const {
    uint16_t largest = 0;
    uint32_t run = 0;
    bool inRun = false;
    uint32_t at = firstMcb_;
    while (at < kArenaTop) {
        const Mcb mcb = readMcb(static_cast<uint16_t>(at));
        if (mcb.kind != kMcbMiddle && mcb.kind != kMcbLast) break;
        if (mcb.owner == 0) {
            run = inRun ? run + 1 + mcb.size : mcb.size;
            inRun = true;
            largest = static_cast<uint16_t>(std::max<uint32_t>(largest, run));
        } else {
            inRun = false;
        }
        if (mcb.kind == kMcbLast) break;
        at += 1u + mcb.size;
    }
    return largest;
}

DosResult Dos::free(uint16_t segment) {
    log("free " + hex(segment));
    bool chainBroken = false;
    // Zero is refused because segment − 1 would wrap. The block need only be a header on the
    // chain; its owner is not checked, and free neighbours are left unmerged until the next
    // allocate.
    if (segment == 0 || !chainMcbAt(static_cast<uint16_t>(segment - 1), chainBroken))
        return {true, chainBroken ? uint16_t{kDosArenaTrashed} : uint16_t{kDosInvalidBlock}, 0, 0};
    Mcb mcb = readMcb(static_cast<uint16_t>(segment - 1));
    mcb.owner = 0;
    writeMcb(mcb);
    return {};
}

DosResult Dos::open(std::string_view name, uint8_t accessMode) {
    const DosResult result = openFile(name, accessMode);
    log("open " + std::string(name) + (result.carry ? " failed " + hex(result.ax) : " -> " + std::to_string(result.ax)));
    return result;
}

DosResult Dos::openFile(std::string_view name, uint8_t accessMode) {
    // Only the low three bits of the mode matter: 0 (read) opens, 1 and 2 are refused as the
    // folder is read-only, and 3-7 are invalid.
    if ((accessMode & 0x07) > 2) return {true, kDosInvalidAccessMode, 0, 0};
    if ((accessMode & 0x07) != 0) return {true, kDosAccessDenied, 0, 0};  // the folder is read-only
    if (!isPlainFileName(name)) return {true, kDosPathNotFound, 0, 0};
    std::error_code error;
    std::filesystem::path found;
    for (const auto& entry : std::filesystem::directory_iterator(directory_, error)) {
        // Host names are matched case-insensitively against the requested name.
        if (upper(entry.path().filename().string()) == upper(name)) {
            found = entry.path();
            break;
        }
    }
    if (error) return {true, kDosPathNotFound, 0, 0};
    if (found.empty() || !std::filesystem::is_regular_file(found, error)) return {true, kDosFileNotFound, 0, 0};
    uint16_t handle = kFirstFileHandle;
    while (files_.count(handle)) ++handle;
    OpenFile file;
    file.stream.open(found, std::ios::binary);
    if (!file.stream) return {true, kDosAccessDenied, 0, 0};
    // The size is taken once at open; later growth of the host file is not seen.
    file.size = static_cast<int64_t>(std::filesystem::file_size(found, error));
    if (error) return {true, kDosAccessDenied, 0, 0};
    files_.emplace(handle, std::move(file));
    return {false, handle, 0, 0};
}

DosResult Dos::read(uint16_t handle, uint16_t count, uint16_t segment, uint16_t offset) {
    auto it = files_.find(handle);
    if (it == files_.end()) return {true, kDosInvalidHandle, 0, 0};
    OpenFile& file = it->second;
    // A seek before the start leaves a negative position; reading there fails rather than seeking
    // the host stream.
    if (file.position < 0) return {true, kDosAccessDenied, 0, 0};
    // At or past the end this gives 0, so the call succeeds with AX = 0.
    const int64_t available = std::max<int64_t>(0, file.size - file.position);
    const uint16_t toRead = static_cast<uint16_t>(std::min<int64_t>(count, available));
    std::vector<char> buffer(toRead);
    if (toRead > 0) {
        // Clears the flags a previous read to the end left set; otherwise `seekg` and `read` would
        // do nothing.
        file.stream.clear();
        file.stream.seekg(file.position);
        file.stream.read(buffer.data(), toRead);
        if (file.stream.gcount() != toRead) return {true, kDosAccessDenied, 0, 0};
    }
    const uint32_t base = linearAddress(segment, offset);
    for (uint16_t i = 0; i < toRead; ++i) memory_.write8(base + i, static_cast<uint8_t>(buffer[i]));
    file.position += toRead;
    return {false, toRead, 0, 0};
}

DosResult Dos::seek(uint16_t handle, uint8_t method, int32_t distance) {
    log("seek " + std::to_string(handle) + " method " + std::to_string(method) + " " + std::to_string(distance));
    auto it = files_.find(handle);
    if (it == files_.end()) return {true, kDosInvalidHandle, 0, 0};
    OpenFile& file = it->second;
    int64_t base;
    switch (method) {
        case 0: base = 0; break;
        case 1: base = file.position; break;
        case 2: base = file.size; break;
        default: return {true, kDosInvalidFunction, 0, 0};
    }
    // No range check: a position past the end or below zero is kept and only matters at the next
    // read.
    file.position = base + distance;
    const uint32_t position = static_cast<uint32_t>(file.position);
    // The new position is returned in DX:AX, e.g. 12345h gives AX = 2345h and DX = 0001h.
    return {false, static_cast<uint16_t>(position), 0, static_cast<uint16_t>(position >> 16)};
}

DosResult Dos::close(uint16_t handle) {
    log("close " + std::to_string(handle));
    if (files_.erase(handle) == 0) return {true, kDosInvalidHandle, 0, 0};
    return {};
}

void Dos::printString(std::string_view text) {
    for (char c : text) {
        // The '$' itself is not printed; text with no '$' is printed in full.
        if (c == '$') return;
        console_(c);
    }
}

void Dos::printChar(char c) { console_(c); }

void Dos::terminate(uint8_t code) {
    log("terminate " + std::to_string(code));
    // Destroying the entries closes the host streams.
    files_.clear();
    // Free every block the program owns.
    uint32_t at = firstMcb_;
    while (at < kArenaTop) {
        Mcb mcb = readMcb(static_cast<uint16_t>(at));
        if (mcb.kind != kMcbMiddle && mcb.kind != kMcbLast) break;
        if (mcb.owner == psp_) {
            mcb.owner = 0;
            writeMcb(mcb);
        }
        if (mcb.kind == kMcbLast) break;
        at += 1u + mcb.size;
    }
    // Terminate leaves every service call by this exception; the host catches it for the exit
    // code.
    throw ProgramExit{code};
}

}  // namespace machine
