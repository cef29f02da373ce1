#pragma once
// Real-time playback in a window with sound (SDL2). The machine runs inside the show's own calls,
// so everything the window does happens in the frame sink: each finished monitor frame is queued
// with its virtual time, shown when playback reaches that time, and the machine is held back
// while it is more than a short lead ahead of playback; host events are polled there too.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/window/audio_output.h"
#include "host/window/playback_clock.h"
#include "machine/machine.h"

namespace host {

// Thrown when no window can be opened (no display); the message says why.
struct WindowUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Thrown out of the frame sink when the viewer closes the window: the run ends at once.
struct WindowClosed {};

struct WindowSettings {
    int scale = 0;  // window height in raster lines × scale; 0: the largest that fits the desktop
    bool fullscreen = false;
    bool sound = true;  // false: no audio device, paced by the monotonic clock
};

class WindowPlayer {
public:
    // Opens the window (and the audio device when asked). Throws WindowUnavailable.
    explicit WindowPlayer(const WindowSettings& settings);
    ~WindowPlayer();
    WindowPlayer(const WindowPlayer&) = delete;
    WindowPlayer& operator=(const WindowPlayer&) = delete;

    bool hasSound() const { return audio_ != nullptr; }
    // Why there is no sound when it was asked for (empty otherwise).
    const std::string& soundProblem() const { return soundProblem_; }

    void audio(const machine::AudioBlock& block);
    // A finished monitor frame at the machine's present time. Paces, shows, polls events; host
    // keys go to `pc`'s keyboard. Throws WindowClosed.
    void frame(const machine::MonitorFrame& frame, machine::Machine& pc, uint8_t part);
    // Plays out what is queued, at the end of the run.
    void finish();

private:
    struct QueuedFrame {
        machine::Picoseconds time = 0;
        int width = 0;
        int height = 0;
        std::vector<uint32_t> pixels;
        uint8_t part = 0;
    };

    machine::Picoseconds playbackPosition();
    void pollEvents(machine::Machine& pc);
    void showDueFrames(machine::Picoseconds position);
    void present(const QueuedFrame& frame);
    void drawPicture();
    void showWindow(int rasterWidth, int rasterHeight);
    void setTitle(uint8_t part);
    void toggleFullscreen();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;       // the raster, one texel a dot
    SDL_Texture* sharpTexture_ = nullptr;  // the raster blown up by whole factors, then filtered
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    int sharpWidth_ = 0;
    int sharpHeight_ = 0;
    bool havePicture_ = false;
    bool shown_ = false;
    int scale_ = 0;
    int titlePart_ = -1;
    std::array<bool, 6> held_{};  // emulated keys down, by machine::Key

    std::unique_ptr<AudioOutput> audio_;
    std::string soundProblem_;
    PlaybackClock clock_;
    std::deque<QueuedFrame> queue_;
    QueuedFrame current_;             // the frame on screen
    std::vector<QueuedFrame> spare_;  // buffers to reuse
};

}  // namespace host
