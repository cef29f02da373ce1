/*
 * Turns monitor frames into 8-bit RGB PNG files through libpng, writing into an AtomicFile that is
 * committed only after encoding succeeds. Screenshots matches each frame against the requested
 * frame numbers. It records which requests were reached and which writes failed, so that
 * problems() can report both at the end of a run.
 */
#include "host/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <stdexcept>

#include "host/atomic_file.h"
#include "host/monitor.h"

namespace host {

namespace {

// libpng calls this for every output chunk. Its io pointer is the stream given to png_set_write_fn
// below.
void writeToStream(png_structp png, png_bytep data, png_size_t length) {
    auto* stream = static_cast<std::ofstream*>(png_get_io_ptr(png));
    stream->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
}

void flushStream(png_structp png) { static_cast<std::ofstream*>(png_get_io_ptr(png))->flush(); }

// libpng reports errors by longjmp, so this function holds nothing that needs a destructor.
bool encode(std::ofstream* stream, const png_byte* rgb, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero when libpng longjmps back on an error. Cleanup then frees whichever
    // structs exist, and info may still be null.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, stream, writeToStream, flushStream);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A dot is 5/6 as wide as a line is tall: as many dots per unit across as 6 lines take 5
    // down, so viewers that honour the chunk show the 4:3 shape.
    png_set_pHYs(png, info, kDotAspectHeight, kDotAspectWidth, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    // Each row is width × 3 bytes, starting at y × width × 3.
    for (int y = 0; y < height; ++y) png_write_row(png, rgb + static_cast<size_t>(y) * width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void writePng(const std::filesystem::path& path, const machine::MonitorFrame& frame) {
    std::vector<png_byte> rgb(static_cast<size_t>(frame.width) * frame.height * 3);
    // Pixels are 0xRRGGBB, so 0xFF8000 gives bytes 255, 128, 0. The loop stops at the shorter
    // buffer; any pixels not supplied stay black.
    for (size_t i = 0; i < frame.pixels.size() && 3 * i + 2 < rgb.size(); ++i) {
        rgb[3 * i] = static_cast<png_byte>(frame.pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<png_byte>(frame.pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<png_byte>(frame.pixels[i]);
    }
    // Without commit() the output is never made visible, so a failed encode leaves no partial
    // file.
    AtomicFile file(path);
    if (!encode(&file.stream(), rgb.data(), frame.width, frame.height))
        throw std::runtime_error("cannot encode PNG " + path.string());
    file.commit();
}

void Screenshots::onFrame(const machine::MonitorFrame& frame) {
    for (size_t i = 0; i < requests_.size(); ++i) {
        // Several requests may share one frame, and each one is written.
        if (requests_[i].frame != frame.number) continue;
        // A request is marked taken even if writing fails, so problems() reports it as a failure
        // and not also as never shown.
        taken_[i] = true;
        try {
            writePng(requests_[i].path, frame);
        } catch (const std::runtime_error& error) {
            failures_.push_back(std::string(error.what()) + " (frame " + std::to_string(frame.number) + ")");
        }
    }
}

std::vector<std::string> Screenshots::problems() const {
    std::vector<std::string> messages = failures_;
    for (size_t i = 0; i < requests_.size(); ++i)
        if (!taken_[i])
            messages.push_back("frame " + std::to_string(requests_[i].frame) + " was never shown; " +
                               requests_[i].path.string() + " not written");
    return messages;
}

}  // namespace host
