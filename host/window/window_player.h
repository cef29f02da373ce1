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
#include <utility>
#include <vector>

#include "host/window/audio_output.h"
#include "host/window/picture_layout.h"
#include "host/window/picture_scaler.h"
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
    int volumePercent = 100;
};

// What the viewer asked of the run by a key, for the caller to carry out.
enum class WindowRequest { None, NextPart, RestartPart };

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
    // A frame skipped while the machine runs ahead to `targetPart`: nothing is shown, events are
    // polled now and then. Playback starts afresh at the next frame(). Throws WindowClosed.
    void skipping(uint8_t targetPart);
    // The next frame does not follow the last one (the machine started again): playback starts
    // afresh from it.
    void playbackJumps() { jumped_ = true; }
    // The last key request (Page Down, Home), cleared by taking it.
    WindowRequest takeRequest() { return std::exchange(request_, WindowRequest::None); }
    // Plays out what is queued, at the end of the run.
    void finish();

private:
    struct QueuedFrame {
        machine::Picoseconds time = 0;
        uint64_t number = 0;
        int width = 0;
        int height = 0;
        std::vector<uint32_t> pixels;
        uint8_t part = 0;
    };

    machine::Picoseconds playbackPosition();
    void restartPlayback(machine::Picoseconds now);
    void pollEvents();
    void onKeyDown(const SDL_KeyboardEvent& key);
    void waitWhilePaused();
    void holdPlayback();
    void resumePlayback();
    void showDueFrames(machine::Picoseconds position);
    void showNext();
    void present(const QueuedFrame& frame);
    void uploadRows(int first, int end);
    void drawPicture();
    void showWindow(int rasterWidth, int rasterHeight);
    int windowScale(int rasterWidth, int rasterHeight);
    void updateTitle();
    void toggleFullscreen();
    void saveScreenshot();
    void toggleKeysList();
    void changeVolume(int stepPercent);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;  // the picture at its size on screen (rows repeated by the display)
    SDL_Texture* keysList_ = nullptr;  // F1's list, drawn over the picture while shown
    int keysListWidth_ = 0;
    int keysListHeight_ = 0;
    bool showingKeys_ = false;
    PictureScaler scaler_;
    PictureRect place_;               // where the picture goes in the window
    std::vector<uint32_t> scaled_;    // texture rows being uploaded
    std::vector<uint32_t> onScreen_;  // the raster the texture holds
    int rasterWidth_ = 0;
    int rasterHeight_ = 0;
    bool shown_ = false;
    int scale_ = 0;
    int windowedWidth_ = 0;  // started in full screen: the window's size when it leaves
    int windowedHeight_ = 0;
    std::string title_;
    std::array<bool, 6> held_{};  // emulated keys down, by machine::Key
    machine::Machine* pc_ = nullptr;

    // What the viewer asked for.
    bool paused_ = false;
    bool stepRequested_ = false;
    bool jumped_ = true;
    WindowRequest request_ = WindowRequest::None;
    int skipTarget_ = -1;  // the part being skipped to, while skipping
    uint64_t skippedFrames_ = 0;
    int volumePercent_ = 100;
    HostNanoseconds volumeShownUntil_ = 0;
    machine::Picoseconds heldAt_ = 0;  // playback's position when held

    std::unique_ptr<AudioOutput> audio_;
    std::string soundProblem_;
    PlaybackClock clock_;
    std::deque<QueuedFrame> queue_;
    QueuedFrame current_;             // the frame on screen
    bool havePicture_ = false;
    std::vector<QueuedFrame> spare_;  // buffers to reuse
};

}  // namespace host
