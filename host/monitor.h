#pragma once
// What the host knows of the monitor the VGA drives: its frame rate and the shape of a dot.
namespace host {

// 70.086 Hz in all the show's modes: the 25.175 MHz dot clock over 800 dots × 449 lines
// (standard VGA timing; 9-dot text, 900 dots at 28.322 MHz, differs by 4 parts in a million).
constexpr int kMonitorRateNumerator = 25'175'000;
constexpr int kMonitorRateDenominator = 800 * 449;

constexpr double monitorSeconds(double frames) {
    return frames * kMonitorRateDenominator / kMonitorRateNumerator;
}

// A dot of the 25.175 MHz clock is 5/6 as wide as a scan line is tall: 640 dots across and 400
// lines down fill the 4:3 screen.
constexpr int kDotAspectWidth = 5;
constexpr int kDotAspectHeight = 6;

}  // namespace host
