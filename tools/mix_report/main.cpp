// mix_report: the figures by which the show's music is judged, from a 16-bit stereo WAV file
// (`retrace --headless --wav`): brightness, stereo width, loudness over time and whole-mix
// holes.
//   mix_report FILE.wav
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>
#include <algorithm>

#include "tools/mix_report/mix_measures.h"

namespace {

// Little-endian, as RIFF stores it; the top byte is widened before its 24-bit shift, so it cannot
// overflow int. Bytes 44 AC 00 00 (hex) give 44,100.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Walks the RIFF chunks after the 12-byte header, taking the rate from "fmt " and the samples from
// "data" and skipping every other chunk. Each problem is thrown as runtime_error, which main
// prints before returning 1.
mix::Stereo readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        throw std::runtime_error(path + " is not a WAV file");
    mix::Stereo out;
    bool format = false;
    // Each chunk is an eight-byte header (four-letter id and 32-bit size) and then its body; the
    // walk stops when fewer than eight bytes remain.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = le32(&bytes[at + 4]);
        const uint8_t* body = &bytes[at + 8];
        // The bounds check comes before any read of the body.
        if (at + 8 + size > bytes.size()) throw std::runtime_error(path + ": a chunk runs past the end of the file");
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
            // The PCM format code, the channel count and the bits per sample sit at body offsets
            // 0, 2 and 14.
            if (le16(body) != 1 || le16(body + 2) != 2 || le16(body + 14) != 16)
                throw std::runtime_error(path + ": only 16-bit stereo PCM is read");
            out.rateHz = le32(body + 4);
            format = true;
        } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
            if (!format) throw std::runtime_error(path + ": data before the format");
            // Two bytes per sample, interleaved L, R as `Stereo` expects; an odd last byte is left
            // out.
            out.samples.resize(size / 2);
            std::memcpy(out.samples.data(), body, out.samples.size() * 2);
        }
        // Chunk bodies are padded to even length, so a size of 7 moves on 16 bytes.
        at += 8 + size + (size & 1);
    }
    // A data chunk of 0 or 1 byte also ends here.
    if (!format || out.samples.empty()) throw std::runtime_error(path + ": no sound in it");
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mix_report FILE.wav\n");
        return 2;
    }
    mix::Stereo wav;
    try {
        wav = readWav(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mix_report: %s\n", e.what());
        return 1;
    }
    std::printf("%s: %.2f s at %u Hz\n", argv[1], static_cast<double>(wav.frames()) / wav.rateHz, wav.rateHz);
    int peak = 0;
    size_t clipped = 0;
    double power = 0;
    for (int16_t v : wav.samples) {
        peak = std::max(peak, std::abs(static_cast<int>(v)));
        // A sample at either int16 extreme counts as clipped.
        clipped += v == INT16_MAX || v == INT16_MIN;
        power += static_cast<double>(v) * v;
    }
    // RMS in dBFS is 10·log10 of the mean square over 32768²; a half-scale square wave prints
    // about -6.0.
    std::printf("peak %.3f of full scale, RMS %.1f dBFS, %zu clipped samples\n", peak / 32768.0,
                10 * std::log10(power / wav.samples.size() / (32768.0 * 32768.0)), clipped);
    // Three edges give four shares, printed in the same order.
    const auto bands = mix::bandShares(wav, {150, 500, 2000});
    std::printf("energy below 150 Hz %.1f %%, 150-500 Hz %.1f %%, 500 Hz-2 kHz %.1f %%, above 2 kHz: %.1f %%\n",
                100 * bands[0], 100 * bands[1], 100 * bands[2], 100 * bands[3]);
    std::printf("left/right correlation: %.3f; side %.1f dB below mid\n", mix::leftRightCorrelation(wav),
                mix::sideBelowMidDb(wav));
    // Long blocks show how the song's loudness moves between sections, short ones within them.
    for (double seconds : {8.0, 2.0}) {
        std::vector<double> levels = mix::blockLevelsDb(wav, seconds);
        // Empty when the song is shorter than one block or every block is below -60 dBFS.
        if (levels.empty()) continue;
        std::sort(levels.begin(), levels.end());
        // The percentile index is truncated: with 11 levels, q = 0.9 picks index 9.
        const auto at = [&](double q) { return levels[static_cast<size_t>(q * (levels.size() - 1))]; };
        std::printf("RMS per %.0f s: %.1f to %.1f dBFS (span %.1f dB; 10th to 90th percentile %.1f dB)\n", seconds,
                    levels.front(), levels.back(), levels.back() - levels.front(), at(0.9) - at(0.1));
    }
    // The default HoleRule, whose numbers the line below spells out.
    const auto holes = mix::findHoles(wav);
    std::printf("whole-mix holes (10 ms more than 20 dB below the 200 ms around): %zu\n", holes.size());
    for (const auto& h : holes) std::printf("  %8.3f s  %5.1f dB\n", h.seconds, h.depthDb);
    return 0;
}
