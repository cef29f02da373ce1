/*
 * Hashes the data file with libavutil's SHA-256 and builds the version text: a version line, then
 * one data line saying the file was not found, cannot be read, or giving its size and digest
 * prefix.
 */
#include "host/version_report.h"

#include <array>
#include <fstream>
#include <memory>

#include "kernel/memory.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/sha.h>
}

namespace host {

namespace {

constexpr int kSha256Bits = 256;
constexpr size_t kShownHexDigits = 12;

}  // namespace

std::optional<FileIdentity> identifyFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The unique_ptr frees the context with av_free on every return, the early failures included.
    const std::unique_ptr<AVSHA, decltype(&av_free)> sha(av_sha_alloc(), &av_free);
    if (!sha || av_sha_init(sha.get(), kSha256Bits) < 0) return std::nullopt;
    FileIdentity identity;
    std::array<char, 1 << 16> buffer;
    // The last read falls short and fails the stream, yet gcount still gives what it got, so those
    // bytes are hashed and counted before the loop ends.
    while (in) {
        in.read(buffer.data(), buffer.size());
        const auto got = static_cast<size_t>(in.gcount());
        av_sha_update(sha.get(), reinterpret_cast<const uint8_t*>(buffer.data()), got);
        identity.sizeBytes += got;
    }
    // End of file sets failbit, which every complete read reaches; only badbit marks a read error.
    if (in.bad()) return std::nullopt;
    std::array<uint8_t, kSha256Bits / 8> digest{};
    av_sha_final(sha.get(), digest.data());
    static constexpr char kHex[] = "0123456789abcdef";
    // Each byte gives two hex digits, high nibble first, so the first six bytes give the 12 shown.
    for (size_t i = 0; i < kShownHexDigits / 2; ++i) {
        identity.sha256Prefix += kHex[digest[i] >> 4];
        identity.sha256Prefix += kHex[digest[i] & 0xF];
    }
    return identity;
}

std::string versionReport(std::string_view version, const std::filesystem::path& dataDirectory,
                          std::string_view searched) {
    std::string report = "retrace " + std::string(version) + "\n";
    if (dataDirectory.empty()) return report + "data: " + show::kAssetFileName + " not found (looked in " +
                                      std::string(searched) + ")\n";
    const std::filesystem::path file = dataDirectory / show::kAssetFileName;
    const auto identity = identifyFile(file);
    if (!identity) return report + "data: " + file.string() + " cannot be read\n";
    return report + "data: " + file.string() + ", " + std::to_string(identity->sizeBytes) + " bytes, sha256 " +
           identity->sha256Prefix + "\n";
}

}  // namespace host
