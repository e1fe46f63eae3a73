#include "efekt_koniec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "canvas.h"
#include "file_read.h"
#include "fonts.h"
#include "paths.h"

TEfektKoniec::TEfektKoniec(std::int32_t) {
    FScroll = kStartScroll;
    FLastTick = 0;
    try {
        load_credits(data_path("Napisy.dat"), FLines);
    } catch (const std::exception& e) {
        FLines.Clear();                     // missing credits are not worth stopping the show for
        // ... but a file too large to be credits is worth a word, once per effect.
        const auto* read = dynamic_cast<const FileReadError*>(&e);
        if (read && read->kind() == FileReadError::Kind::TooLarge)
            std::fprintf(stderr, "%s: %s; no credits\n", program_name().c_str(), e.what());
    }
}

void TEfektKoniec::load_credits(const std::string& path, TStringList& lines) {
    std::string bytes = read_bounded_file(path, kMaxBytes);
    // The encoding is guessed for the file as a whole (up to a NUL, where the text ends), so
    // one line cannot be read as UTF-8 while its neighbours are Windows-1250. Line breaks are
    // the same bytes in both encodings, so decoding before splitting gives the same rows.
    if (auto nul = bytes.find('\0'); nul != std::string::npos) bytes.resize(nul);
    decode_8bit_text_in_place(bytes);
    lines.SetText(std::move(bytes));
}

void TEfektKoniec::Update(std::uint32_t tick) {
    if (FLastTick == 0) FLastTick = tick;
    const long double dt = static_cast<std::uint32_t>(tick - FLastTick);  // a counter wrap stays small
    FScroll = static_cast<double>(FScroll - dt / 20.0L);
    FLastTick = tick;
}

namespace {

// Byte offset just past the first `count` characters of UTF-8 text (or its end).
std::size_t skip_characters(std::string_view text, int count) {
    std::size_t pos = 0;
    for (int i = 0; i < count && pos < text.size(); ++i) next_code_point(text, pos);
    return pos;
}

}  // namespace

std::vector<TCreditPiece> TEfektKoniec::layout_line(TCanvas& canvas, std::string_view line) {
    const std::size_t code_end = skip_characters(line, 1);
    const std::string_view code = line.substr(0, code_end);
    const std::string_view text = line.substr(skip_characters(line, 2));

    std::vector<TCreditPiece> pieces;
    if (code == "c") {
        pieces.push_back({kCentre - canvas.TextWidth(text) / 2, std::string(text)});
    } else if (code == "l") {
        pieces.push_back({kGapLeft - canvas.TextWidth(text), std::string(text)});
    } else if (code == "r") {
        pieces.push_back({kGapRight, std::string(text)});
    } else if (code == "b") {
        const std::size_t bar = text.find('|');
        const std::string_view left = bar == std::string_view::npos ? std::string_view() : text.substr(0, bar);
        const std::string_view right = bar == std::string_view::npos ? text : text.substr(bar + 1);
        pieces.push_back({kGapLeft - canvas.TextWidth(left), std::string(left)});
        pieces.push_back({kGapRight, std::string(right)});
    }
    return pieces;
}

TEfektKoniec::RowLayout TEfektKoniec::lay_out_row(FontFace& face, int row, int screen_width) {
    RowLayout layout;
    layout.Row = row;
    const std::string_view line = FLines[row];
    const std::size_t code_end = skip_characters(line, 1);
    const std::string_view code = line.substr(0, code_end);
    const std::size_t text_begin = skip_characters(line, 2);
    const std::size_t text_end = line.size();

    // Where each glyph group starts, and the furthest right any of its glyphs reaches, so
    // that the first glyph that can reach the screen is found without walking the text twice.
    struct Group {
        std::size_t pos;
        long long pen;
        long long reach = std::numeric_limits<long long>::min();   // rightmost ink
        long long stop = std::numeric_limits<long long>::min();    // where drawing would give up
    };
    constexpr int kGroup = 256;
    std::vector<Group> groups;
    auto place = [&](std::size_t begin, std::size_t end, auto x_of_width) {
        const std::string_view text = line.substr(begin, end - begin);
        groups.clear();
        long long pen = 0;
        int n = 0;
        char32_t last_code = 0xFFFFFFFF;    // runs of one character ask the cache once
        GlyphBitmap g;
        for (std::size_t pos = 0; pos < text.size(); ++n) {
            if (n % kGroup == 0) groups.push_back({pos, pen});
            const char32_t code = next_code_point(text, pos);
            if (code != last_code) {
                g = face.glyph(code);
                last_code = code;
            }
            Group& group = groups.back();
            if (g.width > 0) group.reach = std::max(group.reach, pen + g.left + g.width);
            group.stop = std::max(group.stop, pen + std::min(g.left, 0));
            pen += g.advance;
        }
        RowPiece piece;
        piece.Begin = begin;
        piece.End = end;
        piece.Width = static_cast<int>(std::min<long long>(pen, std::numeric_limits<int>::max()));
        piece.X = x_of_width(piece.Width);
        piece.Skip = text.size();
        // Glyphs before the first that shows ink right of x = 0 leave no trace; the text out
        // would give up at the first glyph starting past the right edge.
        for (const Group& group : groups) {
            if (piece.X + group.reach <= 0 && piece.X + group.stop < screen_width) continue;
            long long at = group.pen;
            for (std::size_t pos = group.pos; pos < text.size();) {
                const std::size_t here = pos;
                const GlyphBitmap& g = face.glyph(next_code_point(text, pos));
                if (piece.X + at + std::min(g.left, 0) >= screen_width) break;
                if (g.width > 0 && piece.X + at + g.left + g.width > 0) {
                    piece.Skip = here;
                    piece.SkipPen = at;
                    break;
                }
                at += g.advance;
            }
            break;
        }
        layout.Pieces[layout.Count++] = piece;
    };
    if (code == "c") {
        place(text_begin, text_end, [](int w) { return kCentre - w / 2; });
    } else if (code == "l") {
        place(text_begin, text_end, [](int w) { return kGapLeft - w; });
    } else if (code == "r") {
        place(text_begin, text_end, [](int) { return kGapRight; });
    } else if (code == "b") {
        const std::size_t bar = line.find('|', text_begin);
        if (bar == std::string_view::npos) {
            place(text_begin, text_begin, [](int w) { return kGapLeft - w; });
            place(text_begin, text_end, [](int) { return kGapRight; });
        } else {
            place(text_begin, bar, [](int w) { return kGapLeft - w; });
            place(bar + 1, text_end, [](int) { return kGapRight; });
        }
    }
    return layout;
}

void TEfektKoniec::Render(TDirectDrawSurface& surface) {
    TCanvas& canvas = surface.Canvas();
    canvas.Brush.SetStyle(bsClear);
    canvas.Font.Color = clWhite;
    canvas.Font.Name = "Verdana";
    canvas.Font.Size = 18;
    canvas.Font.Bold = true;
    const int h = canvas.TextHeight("X");
    const int count = FLines.Count();
    FontFace& face = get_font(canvas.Font.Name, canvas.Font.Size, canvas.Font.Bold);
    const int screen_width = canvas.target().width();
    if (&face != FRowCacheFace || FLines.Revision() != FRowCacheRevision || screen_width != FRowCacheWidth) {
        FRowCache.clear();
        FRowCacheFace = &face;
        FRowCacheRevision = FLines.Revision();
        FRowCacheWidth = screen_width;
    }
    // Only the rows that can be on screen are visited: every row before `first` has its top
    // above -h, and rows stop at the first whose top rounds to 600 or more (beyond the int
    // range Round gives INT32_MIN, which is skipped all the same).
    int first = 0;
    if (h > 0) {
        const long double before = std::floor((static_cast<long double>(-h - 1) - FScroll) / h);
        first = before > 0 ? static_cast<int>(std::min<long double>(before, count)) : 0;
    }
    std::vector<RowLayout> cache;
    std::size_t reuse = 0;
    for (int i = first; i < count; ++i) {
        const long double top = static_cast<long double>(static_cast<std::int64_t>(i) * h) + FScroll;
        if (h > 0 && top >= 599.5L) break;
        const int y = Round(top);
        if (y < -h || y >= 600) continue;
        if (FLines[i].empty()) continue;
        while (reuse < FRowCache.size() && FRowCache[reuse].Row < i) ++reuse;
        if (reuse < FRowCache.size() && FRowCache[reuse].Row == i)
            cache.push_back(FRowCache[reuse]);
        else
            cache.push_back(lay_out_row(face, i, screen_width));
        const std::string_view line = FLines[i];
        const RowLayout& row = cache.back();
        for (int p = 0; p < row.Count; ++p) {
            const RowPiece& piece = row.Pieces[p];
            canvas.TextOutMeasured(piece.X, y, line.substr(piece.Begin, piece.End - piece.Begin), piece.Width,
                                   piece.Skip, piece.SkipPen);
        }
    }
    FRowCache = std::move(cache);
    surface.ReleaseCanvas();
}
