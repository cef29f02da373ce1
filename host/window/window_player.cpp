#include "host/window/window_player.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <thread>

#include "host/part_names.h"
#include "host/png_writer.h"
#include "host/window/host_keys.h"
#include "machine/bios_font.h"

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
// While skipping ahead, events are looked at once in this many frames (about a hundred times a
// second at the machine's full speed).
constexpr uint64_t kSkippedFramesPerPoll = 64;
// How long a changed sound level shows in the title.
constexpr HostNanoseconds kVolumeShownNs = 2'000'000'000;
constexpr int kVolumeStepPercent = 10;
// The keys list: the BIOS font's glyphs, white on black at three quarters cover (ARGB).
constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;
constexpr uint32_t kKeysBackdrop = 0xC0000000;
constexpr uint32_t kKeysText = 0xFFFFFFFF;
// Longest wait for an event while paused, so the title's notes expire.
constexpr int kPausedWaitMs = 250;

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
        // Presenting waits for the display's refresh: at most one picture a refresh, none torn.
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!window_ || !renderer_) {
        const std::string reason = SDL_GetError();
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw WindowUnavailable("cannot open a window: " + reason);
    }
    scale_ = settings.scale;
    volumePercent_ = settings.volumePercent;

    if (settings.sound) {
        audio_ = AudioOutput::open(soundProblem_);
        if (audio_) audio_->setVolume(volumePercent_);
    }
}

WindowPlayer::~WindowPlayer() {
    audio_.reset();
    if (texture_) SDL_DestroyTexture(texture_);
    if (keysList_) SDL_DestroyTexture(keysList_);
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

void WindowPlayer::restartPlayback(Picoseconds now) {
    jumped_ = false;
    while (!queue_.empty()) {
        spare_.push_back(std::move(queue_.front()));
        queue_.pop_front();
    }
    clock_ = PlaybackClock{};
    if (audio_) audio_->restartAt(now);
    else clock_.start(now, hostNow());
    if (paused_) {
        // The first picture after the jump shows at once; the sound waits for the resume.
        heldAt_ = now;
        stepRequested_ = true;
    }
}

void WindowPlayer::frame(const machine::MonitorFrame& frame, machine::Machine& pc, uint8_t part) {
    pc_ = &pc;
    skipTarget_ = -1;
    if (!shown_) showWindow(frame.width, frame.height);
    if (jumped_) restartPlayback(pc.now());

    QueuedFrame queued;
    if (!spare_.empty()) {
        queued = std::move(spare_.back());
        spare_.pop_back();
    }
    queued.time = pc.now();
    queued.number = frame.number;
    queued.width = frame.width;
    queued.height = frame.height;
    queued.pixels.assign(frame.pixels.begin(), frame.pixels.end());
    queued.part = part;
    queue_.push_back(std::move(queued));

    for (;;) {
        pollEvents();
        updateTitle();
        if (request_ != WindowRequest::None) return;
        if (paused_) {
            waitWhilePaused();
            // Still paused: a step, for which the machine runs one frame on.
            if (paused_ || request_ != WindowRequest::None) return;
            continue;
        }
        const Picoseconds position = playbackPosition();
        HostNanoseconds wait = waitBeforeRunning(pc.now(), position, kLead);
        if (wait == 0) {
            // A machine behind playback catches up first: a slow display drops frames rather
            // than slowing the show.
            if (pc.now() >= position) showDueFrames(position);
            return;
        }
        showDueFrames(position);
        if (!queue_.empty()) wait = std::min(wait, (queue_.front().time - position) / kPicosecondsPerNanosecond);
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::clamp<HostNanoseconds>(wait, 500'000, kLongestSleepNs)));
    }
}

void WindowPlayer::skipping(uint8_t targetPart) {
    jumped_ = true;
    if (skipTarget_ != targetPart || ++skippedFrames_ % kSkippedFramesPerPoll == 0) {
        skipTarget_ = targetPart;
        pollEvents();
        updateTitle();
    }
}

void WindowPlayer::waitWhilePaused() {
    while (paused_ && request_ == WindowRequest::None) {
        if (stepRequested_) {
            stepRequested_ = false;
            showNext();
            if (queue_.empty()) return;
            continue;
        }
        SDL_WaitEventTimeout(nullptr, kPausedWaitMs);
        pollEvents();
        updateTitle();
    }
}

void WindowPlayer::holdPlayback() {
    heldAt_ = playbackPosition();
    if (audio_) audio_->setPaused(true);
}

void WindowPlayer::resumePlayback() {
    if (audio_) audio_->setPaused(false);
    clock_.start(heldAt_, hostNow());
}

void WindowPlayer::finish() {
    if (!audio_) return;
    if (paused_) {
        paused_ = false;
        resumePlayback();
    }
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

void WindowPlayer::showNext() {
    if (queue_.empty()) return;
    spare_.push_back(std::move(current_));
    current_ = std::move(queue_.front());
    queue_.pop_front();
    present(current_);
}

void WindowPlayer::present(const QueuedFrame& frame) {
    if (frame.width <= 0 || frame.height <= 0 || frame.pixels.size() < static_cast<size_t>(frame.width) * frame.height)
        return;
    const size_t rowPixels = static_cast<size_t>(frame.width);
    if (!havePicture_ || frame.width != rasterWidth_ || frame.height != rasterHeight_) {
        rasterWidth_ = frame.width;
        rasterHeight_ = frame.height;
        onScreen_.assign(frame.pixels.begin(), frame.pixels.begin() + static_cast<std::ptrdiff_t>(rowPixels * frame.height));
        havePicture_ = true;
        place_ = {};  // a new texture, filled whole
        drawPicture();
        return;
    }
    // Only the lines that changed go to the texture; an unchanged picture is not presented again.
    int first = 0;
    while (first < frame.height &&
           std::memcmp(&frame.pixels[first * rowPixels], &onScreen_[first * rowPixels], rowPixels * sizeof(uint32_t)) == 0)
        ++first;
    if (first == frame.height) return;
    int end = frame.height;
    while (std::memcmp(&frame.pixels[(end - 1) * rowPixels], &onScreen_[(end - 1) * rowPixels],
                       rowPixels * sizeof(uint32_t)) == 0)
        --end;
    std::copy(frame.pixels.begin() + static_cast<std::ptrdiff_t>(first * rowPixels),
              frame.pixels.begin() + static_cast<std::ptrdiff_t>(end * rowPixels),
              onScreen_.begin() + static_cast<std::ptrdiff_t>(first * rowPixels));
    if (texture_) {
        int firstRow = 0;
        int endRow = 0;
        scaler_.textureRowsFor(first, end, firstRow, endRow);
        uploadRows(firstRow, endRow);
    }
    drawPicture();
}

void WindowPlayer::uploadRows(int first, int end) {
    if (end <= first) return;
    const int width = scaler_.textureWidth();
    scaled_.resize(static_cast<size_t>(width) * (end - first));
    scaler_.scaleRows(onScreen_.data(), first, end, scaled_.data(), width);
    const SDL_Rect rows{0, first, width, end - first};
    SDL_UpdateTexture(texture_, &rows, scaled_.data(), width * static_cast<int>(sizeof(uint32_t)));
}

void WindowPlayer::drawPicture() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (havePicture_) {
        int outputWidth = 0;
        int outputHeight = 0;
        SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
        const PictureRect rect = pictureRect(outputWidth, outputHeight, rasterWidth_, rasterHeight_);
        if (rect.width > 0 && rect.height > 0 && (!texture_ || rect.width != place_.width || rect.height != place_.height)) {
            // The picture's size on screen changed: the scaler and the texture follow, filled whole.
            scaler_.configure(rasterWidth_, rasterHeight_, rect.width, rect.height);
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                         scaler_.textureWidth(), scaler_.textureHeight());
            if (texture_) {
                // The texture is the picture's width already; the display only repeats whole rows.
                SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
                uploadRows(0, scaler_.textureHeight());
            }
        }
        place_ = rect;
        if (texture_ && rect.width > 0) {
            const SDL_Rect target{rect.x, rect.y, rect.width, rect.height};
            SDL_RenderCopy(renderer_, texture_, nullptr, &target);
        }
    }
    if (showingKeys_ && keysList_) {
        int outputWidth = 0;
        int outputHeight = 0;
        SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
        // Whole multiples of the font's size when they fit, else shrunk to fit.
        int width = keysListWidth_;
        int height = keysListHeight_;
        const int scale = std::min(outputWidth / width, outputHeight / height);
        if (scale >= 1) {
            width *= scale;
            height *= scale;
        } else if (width * outputHeight > height * outputWidth) {
            height = height * outputWidth / width;
            width = outputWidth;
        } else {
            width = width * outputHeight / height;
            height = outputHeight;
        }
        const SDL_Rect target{(outputWidth - width) / 2, (outputHeight - height) / 2, width, height};
        SDL_RenderCopy(renderer_, keysList_, nullptr, &target);
    }
    SDL_RenderPresent(renderer_);
}

void WindowPlayer::pollEvents() {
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
            case SDL_RENDER_DEVICE_RESET:
                // The textures' contents are lost: they are made again.
                if (texture_) SDL_DestroyTexture(texture_);
                texture_ = nullptr;
                if (keysList_) SDL_DestroyTexture(keysList_);
                keysList_ = nullptr;
                showingKeys_ = !showingKeys_;
                toggleKeysList();  // draws the picture, with the list when it was showing
                break;
            case SDL_KEYDOWN: onKeyDown(event.key); break;
            case SDL_KEYUP:
                if (const auto key = emulatedKey(event.key.keysym.scancode);
                    key && held_[static_cast<size_t>(*key)] && pc_) {
                    pc_->keyboard().release(*key);
                    held_[static_cast<size_t>(*key)] = false;
                }
                break;
            default: break;
        }
    }
}

void WindowPlayer::onKeyDown(const SDL_KeyboardEvent& key) {
    const SDL_Scancode code = key.keysym.scancode;
    const SDL_Keycode symbol = key.keysym.sym;
    const bool altEnter = code == SDL_SCANCODE_RETURN && (key.keysym.mod & KMOD_ALT);
    if (altEnter || code == SDL_SCANCODE_F11) {
        if (!key.repeat) toggleFullscreen();
        return;
    }
    // Keys that may repeat while held.
    if (symbol == SDLK_PERIOD || symbol == SDLK_KP_PERIOD) {
        if (paused_) stepRequested_ = true;
        return;
    }
    if (symbol == SDLK_PLUS || symbol == SDLK_EQUALS || symbol == SDLK_KP_PLUS) {
        changeVolume(kVolumeStepPercent);
        return;
    }
    if (symbol == SDLK_MINUS || symbol == SDLK_KP_MINUS) {
        changeVolume(-kVolumeStepPercent);
        return;
    }
    // The show's keys; held keys repeat their make code, as the keyboard's typematic does.
    // Nothing goes to the show while the machine skips ahead, so it stays on the show's course.
    if (const auto emulated = emulatedKey(code)) {
        if (skipTarget_ < 0 && pc_) {
            pc_->keyboard().press(*emulated);
            held_[static_cast<size_t>(*emulated)] = true;
        }
        return;
    }
    if (key.repeat) return;
    if (symbol == SDLK_q) throw WindowClosed{};
    switch (code) {
        case SDL_SCANCODE_SPACE:
            paused_ = !paused_;
            if (paused_) holdPlayback();
            else resumePlayback();
            updateTitle();
            break;
        case SDL_SCANCODE_PAGEDOWN: request_ = WindowRequest::NextPart; break;
        case SDL_SCANCODE_HOME: request_ = WindowRequest::RestartPart; break;
        case SDL_SCANCODE_F12: saveScreenshot(); break;
        case SDL_SCANCODE_F1: toggleKeysList(); break;
        default: break;
    }
}

void WindowPlayer::changeVolume(int stepPercent) {
    volumePercent_ = std::clamp(volumePercent_ + stepPercent, 0, 100);
    if (audio_) audio_->setVolume(volumePercent_);
    volumeShownUntil_ = hostNow() + kVolumeShownNs;
    updateTitle();
}

void WindowPlayer::saveScreenshot() {
    if (!havePicture_) return;
    const machine::MonitorFrame shot{current_.number, current_.width, current_.height, current_.pixels};
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    if (error) {
        std::cerr << "retrace: no screenshot: cannot find the working folder (" << error.message() << ")\n";
        return;
    }
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "retrace-%04d.png", n);
        const std::filesystem::path path = folder / name;
        // Claiming the name first means an existing file, or one another program just made, is
        // never overwritten; the picture then replaces the empty placeholder whole.
        const int claimed = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (claimed < 0) {
            if (errno == EEXIST) continue;
            std::cerr << "retrace: no screenshot: cannot create " << path.string() << " (" << std::strerror(errno) << ")\n";
            return;
        }
        ::close(claimed);
        try {
            writePng(path, shot);
        } catch (const std::exception& failure) {
            std::filesystem::remove(path, error);
            std::cerr << "retrace: no screenshot: " << failure.what() << "\n";
            return;
        }
        std::cerr << "retrace: frame " << shot.number << " saved to " << path.string() << "\n";
        return;
    }
    std::cerr << "retrace: no screenshot: retrace-0001.png to retrace-9999.png all exist in " << folder.string() << "\n";
}

void WindowPlayer::toggleKeysList() {
    showingKeys_ = !showingKeys_;
    if (showingKeys_ && !keysList_) {
        // The list in the BIOS's 8 × 16 character set, light on a dimmed backdrop.
        std::vector<std::string> lines;
        const std::string text = hostKeysHelp();
        for (size_t start = 0; start < text.size();) {
            const size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        size_t columns = 0;
        for (const auto& line : lines) columns = std::max(columns, line.size());
        keysListWidth_ = static_cast<int>(columns + 2) * kGlyphWidth;
        keysListHeight_ = static_cast<int>(lines.size() + 2) * kGlyphHeight;
        std::vector<uint32_t> pixels(static_cast<size_t>(keysListWidth_) * keysListHeight_, kKeysBackdrop);
        for (size_t row = 0; row < lines.size(); ++row)
            for (size_t column = 0; column < lines[row].size(); ++column) {
                const auto code = static_cast<uint8_t>(lines[row][column]);
                for (int y = 0; y < kGlyphHeight; ++y) {
                    const uint8_t bits = machine::kBiosFont8x16[code * kGlyphHeight + static_cast<size_t>(y)];
                    for (int x = 0; x < kGlyphWidth; ++x)
                        if (bits & (0x80 >> x))
                            pixels[(static_cast<size_t>(row + 1) * kGlyphHeight + y) * keysListWidth_ +
                                   (column + 1) * kGlyphWidth + x] = kKeysText;
                }
            }
        keysList_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, keysListWidth_,
                                      keysListHeight_);
        if (keysList_) {
            SDL_SetTextureBlendMode(keysList_, SDL_BLENDMODE_BLEND);
            SDL_UpdateTexture(keysList_, nullptr, pixels.data(), keysListWidth_ * static_cast<int>(sizeof(uint32_t)));
        }
    }
    drawPicture();
}

int WindowPlayer::windowScale(int rasterWidth, int rasterHeight) {
    SDL_Rect usable{};
    const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) return scale_ > 0 ? scale_ : 1;
    const int fitting = largestScaleFitting(usable.w, usable.h, rasterWidth, rasterHeight);
    if (scale_ <= 0)
        return largestScaleFitting(usable.w * kDesktopSharePercent / 100, usable.h * kDesktopSharePercent / 100,
                                   rasterWidth, rasterHeight);
    if (scale_ > fitting)
        std::cerr << "retrace: a window at scale " << scale_ << " is larger than the screen; scale " << fitting
                  << " fits\n";
    return std::min(scale_, fitting);
}

void WindowPlayer::showWindow(int rasterWidth, int rasterHeight) {
    shown_ = true;
    if (rasterWidth > 0 && rasterHeight > 0) {
        const int scale = windowScale(rasterWidth, rasterHeight);
        const int width = screenWidthFor(rasterHeight * scale, rasterWidth, rasterHeight);
        const int height = rasterHeight * scale;
        if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) {
            windowedWidth_ = width;  // for leaving full screen
            windowedHeight_ = height;
        } else {
            SDL_SetWindowSize(window_, width, height);
            SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
    }
    SDL_ShowWindow(window_);
    drawPicture();
}

void WindowPlayer::updateTitle() {
    std::string title = "RETRACE - ";
    if (skipTarget_ >= 0) title += "skipping to " + partName(static_cast<uint8_t>(skipTarget_));
    else title += partName(havePicture_ ? current_.part : 0);
    if (paused_) title += " - paused";
    if (hostNow() < volumeShownUntil_) title += " - volume " + std::to_string(volumePercent_) + " %";
    if (title == title_) return;
    title_ = title;
    SDL_SetWindowTitle(window_, title_.c_str());
}

void WindowPlayer::toggleFullscreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (full && windowedWidth_ > 0) {
        // Started in full screen, the window has never had a size of its own: it gets the one it
        // would have started with.
        SDL_SetWindowSize(window_, windowedWidth_, windowedHeight_);
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        windowedWidth_ = 0;
    }
    drawPicture();
}

}  // namespace host
