#include "host/window/window_player.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "host/part_names.h"
#include "host/window/picture_layout.h"

namespace host {

namespace {

using machine::kPicosecondsPerSecond;
using machine::Picoseconds;

// How far the machine may run ahead of playback: the sound queued ahead of the device, enough to
// ride out a busy host for a few frames.
constexpr Picoseconds kLead = 60 * kPicosecondsPerSecond / 1000;
// The longest single sleep while waiting, so events stay responsive.
constexpr HostNanoseconds kLongestSleepNs = 5'000'000;
// The window takes at most this share of the desktop when no scale is given.
constexpr int kDesktopSharePercent = 90;
// Size before the first frame says how large the raster is.
constexpr int kFallbackWindowWidth = 640;
constexpr int kFallbackWindowHeight = 480;
// Largest intermediate texture for the sharp scaler.
constexpr int kLargestTextureSide = 8192;

HostNanoseconds hostNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::optional<machine::Key> emulatedKey(SDL_Scancode code) {
    switch (code) {
        case SDL_SCANCODE_UP: return machine::Key::Up;
        case SDL_SCANCODE_DOWN: return machine::Key::Down;
        case SDL_SCANCODE_LEFT: return machine::Key::Left;
        case SDL_SCANCODE_RIGHT: return machine::Key::Right;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return machine::Key::Enter;
        case SDL_SCANCODE_ESCAPE: return machine::Key::Escape;
        default: return std::nullopt;
    }
}

int ceilDiv(int a, int b) { return (a + b - 1) / b; }

}  // namespace

WindowPlayer::WindowPlayer(const WindowSettings& settings) {
    // Without a display SDL may still find a console driver; the caller wants a file then.
    const bool driverChosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
    if (!driverChosen && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        throw WindowUnavailable("no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    // With only an X display named, SDL need not probe for Wayland (which complains when absent).
    if (!driverChosen && !std::getenv("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw WindowUnavailable(std::string("cannot open the display: ") + SDL_GetError());
    // SDL falls back to drivers that draw nowhere when the display cannot be reached.
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (!driverChosen && (driver == "offscreen" || driver == "dummy")) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw WindowUnavailable("cannot open the display (SDL found only its '" + driver + "' driver)");
    }

    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("RETRACE", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kFallbackWindowWidth, kFallbackWindowHeight, flags);
    if (window_) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
    if (!window_ || !renderer_) {
        const std::string reason = SDL_GetError();
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw WindowUnavailable("cannot open a window: " + reason);
    }
    scale_ = settings.scale;

    if (settings.sound) {
        audio_ = AudioOutput::open(soundProblem_);
    }
}

WindowPlayer::~WindowPlayer() {
    audio_.reset();
    if (sharpTexture_) SDL_DestroyTexture(sharpTexture_);
    if (texture_) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void WindowPlayer::audio(const machine::AudioBlock& block) {
    if (audio_) audio_->write(block);
}

Picoseconds WindowPlayer::playbackPosition() {
    const HostNanoseconds now = hostNow();
    if (audio_) clock_.observe(audio_->heard(), now);
    return clock_.position(now);
}

void WindowPlayer::frame(const machine::MonitorFrame& frame, machine::Machine& pc, uint8_t part) {
    if (!shown_) showWindow(frame.width, frame.height);
    if (!audio_ && !clock_.started()) clock_.start(pc.now(), hostNow());

    QueuedFrame queued;
    if (!spare_.empty()) {
        queued = std::move(spare_.back());
        spare_.pop_back();
    }
    queued.time = pc.now();
    queued.width = frame.width;
    queued.height = frame.height;
    queued.pixels.assign(frame.pixels.begin(), frame.pixels.end());
    queued.part = part;
    queue_.push_back(std::move(queued));

    for (;;) {
        pollEvents(pc);
        const Picoseconds position = playbackPosition();
        HostNanoseconds wait = waitBeforeRunning(pc.now(), position, kLead);
        if (wait == 0) {
            // A machine behind playback catches up first: a slow display drops frames rather
            // than slowing the show.
            if (pc.now() >= position) showDueFrames(position);
            break;
        }
        showDueFrames(position);
        if (!queue_.empty()) wait = std::min(wait, (queue_.front().time - position) / kPicosecondsPerNanosecond);
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::clamp<HostNanoseconds>(wait, 500'000, kLongestSleepNs)));
    }
}

void WindowPlayer::finish() {
    if (!audio_) return;
    // Let the last sound play, showing the frames that go with it.
    const Picoseconds end = audio_->queuedUntil();
    const HostNanoseconds deadline = hostNow() + 2 * kLead / kPicosecondsPerNanosecond + 100'000'000;
    for (;;) {
        const Picoseconds position = playbackPosition();
        showDueFrames(position);
        if (position >= end || hostNow() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void WindowPlayer::showDueFrames(Picoseconds position) {
    bool replaced = false;
    while (!queue_.empty() && queue_.front().time <= position) {
        spare_.push_back(std::move(current_));
        current_ = std::move(queue_.front());
        queue_.pop_front();
        replaced = true;
    }
    if (replaced) present(current_);
}

void WindowPlayer::present(const QueuedFrame& frame) {
    if (frame.part != titlePart_) setTitle(frame.part);
    if (frame.width <= 0 || frame.height <= 0) return;
    if (!texture_ || textureWidth_ != frame.width || textureHeight_ != frame.height) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, frame.width,
                                     frame.height);
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        textureWidth_ = frame.width;
        textureHeight_ = frame.height;
    }
    SDL_UpdateTexture(texture_, nullptr, frame.pixels.data(), frame.width * static_cast<int>(sizeof(uint32_t)));
    havePicture_ = true;
    drawPicture();
}

void WindowPlayer::drawPicture() {
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (havePicture_) {
        int outputWidth = 0;
        int outputHeight = 0;
        SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
        const PictureRect rect = pictureRect(outputWidth, outputHeight, textureWidth_, textureHeight_);
        const SDL_Rect target{rect.x, rect.y, rect.width, rect.height};
        if (rect.width % textureWidth_ == 0 && rect.height % textureHeight_ == 0) {
            SDL_RenderCopy(renderer_, texture_, nullptr, &target);
        } else {
            // Blow the raster up by whole factors with hard edges, then filter down to the place:
            // dots stay sharp and every dot keeps the same width.
            const int width = std::min(textureWidth_ * ceilDiv(rect.width, textureWidth_), kLargestTextureSide);
            const int height = std::min(textureHeight_ * ceilDiv(rect.height, textureHeight_), kLargestTextureSide);
            if (!sharpTexture_ || sharpWidth_ != width || sharpHeight_ != height) {
                if (sharpTexture_) SDL_DestroyTexture(sharpTexture_);
                sharpTexture_ =
                    SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, width, height);
                SDL_SetTextureScaleMode(sharpTexture_, SDL_ScaleModeLinear);
                sharpWidth_ = width;
                sharpHeight_ = height;
            }
            SDL_SetRenderTarget(renderer_, sharpTexture_);
            SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_RenderCopy(renderer_, sharpTexture_, nullptr, &target);
        }
    }
    SDL_RenderPresent(renderer_);
}

void WindowPlayer::pollEvents(machine::Machine& pc) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT: throw WindowClosed{};
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) throw WindowClosed{};
                if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    drawPicture();
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET: drawPicture(); break;
            case SDL_KEYDOWN: {
                const SDL_Scancode code = event.key.keysym.scancode;
                const bool altEnter = code == SDL_SCANCODE_RETURN && (event.key.keysym.mod & KMOD_ALT);
                if (altEnter || code == SDL_SCANCODE_F11) {
                    if (!event.key.repeat) toggleFullscreen();
                    break;
                }
                // Held keys repeat their make code, as the keyboard's typematic does.
                if (const auto key = emulatedKey(code)) {
                    pc.keyboard().press(*key);
                    held_[static_cast<size_t>(*key)] = true;
                }
                break;
            }
            case SDL_KEYUP:
                if (const auto key = emulatedKey(event.key.keysym.scancode); key && held_[static_cast<size_t>(*key)]) {
                    pc.keyboard().release(*key);
                    held_[static_cast<size_t>(*key)] = false;
                }
                break;
            default: break;
        }
    }
}

void WindowPlayer::showWindow(int rasterWidth, int rasterHeight) {
    shown_ = true;
    if (rasterWidth > 0 && rasterHeight > 0 && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
        int scale = scale_;
        if (scale <= 0) {
            SDL_Rect usable{};
            const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
            scale = SDL_GetDisplayUsableBounds(display, &usable) == 0
                        ? largestScaleFitting(usable.w * kDesktopSharePercent / 100,
                                              usable.h * kDesktopSharePercent / 100, rasterWidth, rasterHeight)
                        : 1;
        }
        SDL_SetWindowSize(window_, screenWidthFor(rasterHeight * scale, rasterWidth, rasterHeight),
                          rasterHeight * scale);
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    SDL_ShowWindow(window_);
    drawPicture();
}

void WindowPlayer::setTitle(uint8_t part) {
    titlePart_ = part;
    const std::string title = "RETRACE - " + partName(part);
    SDL_SetWindowTitle(window_, title.c_str());
}

void WindowPlayer::toggleFullscreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    drawPicture();
}

}  // namespace host
