#pragma once
// One picture as the monitor shows it: the VGA's output raster, the same size in every mode.
#include <cstdint>
#include <functional>
#include <vector>

namespace machine {

struct MonitorFrame {
    uint64_t number = 0;  // monitor frames since power-on, from 0
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, rows top to bottom
};
using FrameSink = std::function<void(const MonitorFrame&)>;

}  // namespace machine
