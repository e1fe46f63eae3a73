/*
 * Turns a picture into 8-bit RGB PNG bytes with libpng and, in write_png, stores them in a file.
 * libpng pushes its output through a callback into a vector, and its errors jump back to the
 * setjmp in encode_png, which turns them into exceptions. Encoding finishes before the file is
 * opened, so a picture that can't be encoded leaves an existing file untouched.
 */
#include "png_writer.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <png.h>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

extern "C" void append_to_vector(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Passed explicitly because libpng would otherwise install its own flush, which expects a FILE
// behind the io pointer.
extern "C" void flush_nothing(png_structp) {}

}  // namespace

// Encoded in memory, so that the file is written in one go by whoever knows how to write it safely.
std::vector<std::uint8_t> encode_png(const Picture& picture) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(1 << 16);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) throw std::runtime_error("libpng: out of memory");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("libpng: out of memory");
    }
    const int w = picture.width(), h = picture.height();
    // Built before setjmp, so a jump back from an error doesn't skip its construction or
    // destruction.
    std::vector<png_byte> row(static_cast<std::size_t>(w) * 3);
    // Returns 0 at first; a libpng error lands here again with a nonzero value. An empty picture
    // ends this way too, as PNG allows no zero width or height.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng: cannot encode the picture");
    }
    png_set_write_fn(png, &bytes, append_to_vector, flush_nothing);
    // Frames are written by the thousand in a capture: fast compression keeps that cheap.
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // get_pixel hides the storage format and widens 16-bit channels to the full 0..255.
            TColor c = picture.get_pixel(x, y);
            row[3 * x] = static_cast<png_byte>(R(c));
            row[3 * x + 1] = static_cast<png_byte>(G(c));
            row[3 * x + 2] = static_cast<png_byte>(B(c));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

void write_png(const std::string& path, const Picture& picture) {
    const std::vector<std::uint8_t> bytes = encode_png(picture);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) throw std::runtime_error("cannot write " + path);
    // Buffered data may fail to reach the disk only at closing, so that result counts too. release
    // hands over the handle to prevent a second close; after a short write it isn't reached, and
    // the unique_ptr closes the file.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() || std::fclose(file.release()) != 0)
        throw std::runtime_error("cannot write " + path);
}
