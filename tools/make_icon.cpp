// Pictures for the desktop and the README made from the show's own captured frames:
//   make_icon icon IN.png OUT.png X Y SIDE [OUT_SIDE]   a square of IN, scaled to OUT_SIDE (256)
//   make_icon ico IN.png OUT.ico                       a Windows icon: IN at 256, 48, 32 and 16 pixels
//   make_icon sheet OUT.png COLUMNS TILE_W TILE_H LABEL=IN.png[@X,Y,W,H] ...
//                                                      tiles in rows, each labelled in its corner
// Scaling averages the covered area of every source pixel, so fine patterns turn to their mean
// colour instead of aliasing. Reads and writes 8-bit RGB PNG through libpng.
#include <png.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// rgb must hold exactly width * height * 3 bytes; at() relies on it and checks nothing. In a
// picture 4 wide, pixel (1, 2) starts at byte (2 * 4 + 1) * 3 = 27.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;          // rows of width * 3 bytes
    std::uint8_t* at(int x, int y) { return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
    const std::uint8_t* at(int x, int y) const { return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// libpng reads in two steps: the first fills in the size from the header, then the format set here
// asks for conversion to RGB, and the second step delivers the pixels.
Image read_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        throw std::runtime_error(path + ": " + image.message);
    image.format = PNG_FORMAT_RGB;
    Image out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    // The buffer starts as zeros, and with no background given libpng blends transparent pixels
    // onto what it holds, so transparency turns black.
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        // The message is stored in the struct itself, so it can still be read after the free.
        throw std::runtime_error(path + ": " + image.message);
    }
    return out;
}

void write_png(const std::string& path, const Image& img) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(img.width);
    image.height = static_cast<png_uint_32>(img.height);
    image.format = PNG_FORMAT_RGB;
    // The first 0 asks for no conversion from 16 to 8 bits, the second says that rows follow each
    // other without padding.
    if (!png_image_write_to_file(&image, path.c_str(), 0, img.rgb.data(), 0, nullptr))
        throw std::runtime_error(path + ": " + image.message);
}

// Weights of source columns (or rows) for each of n outputs covering [from, from + length).
struct Tap {
    // An index into the whole picture, not into the crop.
    int source;
    double weight;
};
// The weights of one output add up to 1. Three sources onto two outputs give a step of 1.5: the
// first takes source 0 at 0.67 and source 1 at 0.33, the second source 1 at 0.33 and source 2 at
// 0.67. When enlarging, an output inside one source pixel takes it at weight 1. Needs n above 0
// and from not negative.
std::vector<std::vector<Tap>> area_taps(int from, int length, int n) {
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(n));
    const double step = static_cast<double>(length) / n;
    for (int i = 0; i < n; ++i) {
        const double a = from + i * step, b = a + step;
        // Rounding can push the last b just past the end; the second condition keeps that from
        // adding a pixel outside the crop.
        for (int s = static_cast<int>(a); s < b && s < from + length; ++s) {
            const double cover = std::min<double>(b, s + 1) - std::max<double>(a, s);
            if (cover > 0) taps[static_cast<std::size_t>(i)].push_back({s, cover / step});
        }
    }
    return taps;
}

Image scale(const Image& src, Rect crop, int width, int height) {
    crop.x = std::clamp(crop.x, 0, src.width);
    crop.y = std::clamp(crop.y, 0, src.height);
    crop.w = std::clamp(crop.w, 1, src.width - crop.x);
    crop.h = std::clamp(crop.h, 1, src.height - crop.y);
    if (src.width == 0 || src.height == 0) throw std::runtime_error("empty picture");
    // Column and row weights are independent, so each set is computed once and their product is
    // the share of the area a source pixel covers.
    const auto cols = area_taps(crop.x, crop.w, width), rows = area_taps(crop.y, crop.h, height);
    Image out;
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum[3] = {0, 0, 0};
            for (const Tap& r : rows[static_cast<std::size_t>(y)])
                for (const Tap& c : cols[static_cast<std::size_t>(x)]) {
                    const std::uint8_t* p = src.at(c.source, r.source);
                    for (int k = 0; k < 3; ++k) sum[k] += p[k] * r.weight * c.weight;
                }
            // Adding 0.5 makes the cast round to nearest, 127.6 to 128, and the clamp keeps the
            // result within a byte.
            for (int k = 0; k < 3; ++k) out.at(x, y)[k] = static_cast<std::uint8_t>(std::clamp(sum[k] + 0.5, 0.0, 255.0));
        }
    return out;
}

// 5 x 7 glyphs, one byte per row, bit 4 the leftmost column.
struct Glyph {
    char c;
    // label() tests five bits of each row, so higher bits would not be drawn.
    std::uint8_t rows[7];
};
// label() searches this table, so a new character needs only its entry here.
constexpr Glyph kGlyphs[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}}, {' ', {0, 0, 0, 0, 0, 0, 0}},
};

// White text at 2x on a black box in the tile's top-left corner; unknown characters are skipped.
void label(Image& img, const std::string& text) {
    constexpr int kScale = 2, kPad = 3;
    // A character takes five columns and a gap, and the last gap is dropped: "12" gives 2 * 12 - 2
    // + 6 = 28 wide and 14 + 6 = 20 high. Skipped characters still count towards the width.
    const int box_w = static_cast<int>(text.size()) * 6 * kScale - kScale + 2 * kPad, box_h = 7 * kScale + 2 * kPad;
    for (int y = 0; y < std::min(box_h, img.height); ++y)
        for (int x = 0; x < std::min(box_w, img.width); ++x) std::fill_n(img.at(x, y), 3, std::uint8_t{0});
    int pen = kPad;
    for (char ch : text) {
        const Glyph* g = std::find_if(std::begin(kGlyphs), std::end(kGlyphs), [&](const Glyph& gl) { return gl.c == ch; });
        // The pen stays where it is, so the next known character closes up.
        if (g == std::end(kGlyphs)) continue;
        for (int r = 0; r < 7; ++r)
            for (int c = 0; c < 5; ++c)
                if (g->rows[r] & (0x10 >> c))
                    for (int dy = 0; dy < kScale; ++dy)
                        for (int dx = 0; dx < kScale; ++dx) {
                            const int x = pen + c * kScale + dx, y = kPad + r * kScale + dy;
                            // Clips at the right and bottom for tiles smaller than the text; the
                            // pen starts at the padding and only moves right, so the other two
                            // sides need no test.
                            if (x < img.width && y < img.height) std::fill_n(img.at(x, y), 3, std::uint8_t{255});
                        }
        pen += 6 * kScale;
    }
}

// The whole text must be a number that fits an int: "12px", an empty string, a leading space and a
// plus sign all throw, while a minus is accepted.
int number(const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) throw std::runtime_error("not a number: " + text);
    return value;
}

// "X,Y,W,H"
Rect parse_rect(const std::string& text) {
    Rect r;
    int* fields[4] = {&r.x, &r.y, &r.w, &r.h};
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = text.find(',', start);
        // The first three fields must be followed by a comma and the last must not: "1,2,3" fails
        // at the third field, "1,2,3,4,5" at the fourth.
        if ((comma == std::string::npos) != (i == 3)) throw std::runtime_error("a crop is X,Y,W,H: " + text);
        *fields[i] = number(text.substr(start, comma - start));
        start = comma + 1;
    }
    return r;
}

int make_icon(const std::vector<std::string>& a) {
    if (a.size() < 5 || a.size() > 6) throw std::runtime_error("icon IN.png OUT.png X Y SIDE [OUT_SIDE]");
    const Image in = read_png(a[0]);
    const int side = number(a[4]), out_side = a.size() == 6 ? number(a[5]) : 256;
    // OUT_SIDE sets the size of the output buffer and so has a ceiling; SIDE only describes the
    // crop, which scale() limits to the picture.
    if (side <= 0 || out_side <= 0 || out_side > 4096) throw std::runtime_error("sides must be positive");
    write_png(a[1], scale(in, {number(a[2]), number(a[3]), side, side}, out_side, out_side));
    return 0;
}

std::vector<std::uint8_t> png_bytes(const Image& img) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(img.width);
    image.height = static_cast<png_uint_32>(img.height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With no buffer the call only reports the space needed; the second call writes, and size then
    // holds the bytes really used.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, img.rgb.data(), 0, nullptr))
        throw std::runtime_error(std::string("PNG in memory: ") + image.message);
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, img.rgb.data(), 0, nullptr))
        throw std::runtime_error(std::string("PNG in memory: ") + image.message);
    out.resize(size);
    return out;
}

// An .ico file whose images are PNGs (Windows Vista and later, Wine).
int make_ico(const std::vector<std::string>& a) {
    if (a.size() != 2) throw std::runtime_error("ico IN.png OUT.ico");
    const Image in = read_png(a[0]);
    const int sides[] = {256, 48, 32, 16};
    std::vector<std::vector<std::uint8_t>> images;
    // Each size is scaled from the full picture, not from the next larger one, so losses do not
    // add up. A picture that is not square is squeezed into one.
    for (int side : sides) images.push_back(png_bytes(scale(in, {0, 0, in.width, in.height}, side, side)));
    std::vector<std::uint8_t> file;
    // The format is little-endian, and the comma operator fixes the order: 256 is written as 00
    // 01.
    auto put16 = [&](unsigned v) { file.push_back(v & 0xFF), file.push_back((v >> 8) & 0xFF); };
    auto put32 = [&](std::size_t v) { put16(v & 0xFFFF), put16((v >> 16) & 0xFFFF); };
    // The six-byte header: reserved, type 1 for an icon, and the number of images.
    put16(0), put16(1), put16(static_cast<unsigned>(images.size()));
    // Image data begins after the header and one 16-byte entry per image: 6 + 16 * 4 = 70.
    std::size_t offset = 6 + 16 * images.size();
    for (std::size_t i = 0; i < images.size(); ++i) {
        const unsigned side = sides[i] == 256 ? 0 : static_cast<unsigned>(sides[i]); // 0 stands for 256
        file.push_back(static_cast<std::uint8_t>(side)), file.push_back(static_cast<std::uint8_t>(side));
        file.push_back(0), file.push_back(0);  // no palette, reserved
        put16(1), put16(24);                   // planes, bits per pixel
        put32(images[i].size()), put32(offset);
        // A first image of 5000 bytes puts the second at 5070. This holds only while the data is
        // appended in the order of the entries, as the loop below does.
        offset += images[i].size();
    }
    for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
    std::FILE* out = std::fopen(a[1].c_str(), "wb");
    if (!out) throw std::runtime_error(a[1] + ": cannot write");
    const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // fclose comes first in the condition so that the file is closed even after a short write; its
    // own result matters because buffered bytes may fail only when flushed.
    if (std::fclose(out) != 0 || !ok) throw std::runtime_error(a[1] + ": cannot write");
    return 0;
}

int make_sheet(const std::vector<std::string>& a) {
    if (a.size() < 5) throw std::runtime_error("sheet OUT.png COLUMNS TILE_W TILE_H LABEL=IN.png[@X,Y,W,H] ...");
    const int columns = number(a[1]), tile_w = number(a[2]), tile_h = number(a[3]);
    if (columns <= 0 || tile_w <= 0 || tile_h <= 0 || tile_w > 4096 || tile_h > 4096)
        throw std::runtime_error("columns and tile sizes must be positive");
    // Rounds up, so a partly filled last row gets its space: 7 tiles in 3 columns make (7 + 2) / 3
    // = 3 rows.
    const int count = static_cast<int>(a.size()) - 4, rows = (count + columns - 1) / columns;
    // Thin grey lines between the tiles and around them: most frames are black at their edges.
    constexpr int kGap = 2;
    constexpr std::uint8_t kLine = 0x60;
    Image sheet;
    // One gap before each column and one after the last: three tiles of 100 take 300 + 4 * 2 =
    // 308.
    sheet.width = columns * tile_w + (columns + 1) * kGap;
    sheet.height = rows * tile_h + (rows + 1) * kGap;
    sheet.rgb.assign(static_cast<std::size_t>(sheet.width) * sheet.height * 3, kLine);
    for (int i = 0; i < count; ++i) {
        const std::string& item = a[static_cast<std::size_t>(i) + 4];
        // The first '=' splits the item, so a path may contain one but a label may not.
        const std::size_t eq = item.find('=');
        if (eq == std::string::npos) throw std::runtime_error("a tile is LABEL=FILE.png[@X,Y,W,H]: " + item);
        std::string file = item.substr(eq + 1);
        // The last '@' starts the crop, so a path that contains one itself needs a crop after it.
        const std::size_t at = file.rfind('@');
        const Image in = read_png(at == std::string::npos ? file : file.substr(0, at));
        const Rect crop = at == std::string::npos ? Rect{0, 0, in.width, in.height} : parse_rect(file.substr(at + 1));
        Image tile = scale(in, crop, tile_w, tile_h);
        // Drawn on the tile before it is copied, so a long label is cut at the tile's edge and
        // cannot run into its neighbour.
        label(tile, item.substr(0, eq));
        // With three columns of 100 x 80 tiles, tile 4 is in column 1, row 1, and lands at x = 2 +
        // 102 = 104, y = 2 + 82 = 84.
        const int ox = kGap + (i % columns) * (tile_w + kGap), oy = kGap + (i / columns) * (tile_h + kGap);
        for (int y = 0; y < tile_h; ++y) std::copy_n(tile.at(0, y), tile_w * 3, sheet.at(ox, oy + y));
    }
    // Written last: a bad item or unreadable picture throws before the output file is touched.
    write_png(a[0], sheet);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        // The command word is taken off, so index 0 in each function is the first operand after
        // it.
        if (!args.empty() && args[0] == "icon") return make_icon({args.begin() + 1, args.end()});
        if (!args.empty() && args[0] == "ico") return make_ico({args.begin() + 1, args.end()});
        if (!args.empty() && args[0] == "sheet") return make_sheet({args.begin() + 1, args.end()});
        std::fprintf(stderr,
                     "usage: make_icon icon IN.png OUT.png X Y SIDE [OUT_SIDE]\n"
                     "       make_icon ico IN.png OUT.ico\n"
                     "       make_icon sheet OUT.png COLUMNS TILE_W TILE_H LABEL=IN.png[@X,Y,W,H] ...\n");
        // 2 means the command was missing or unknown, 1 that a known one failed with an exception.
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_icon: %s\n", e.what());
        return 1;
    }
}
