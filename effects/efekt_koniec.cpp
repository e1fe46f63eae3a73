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

void TEfektKoniec::PlaceAt(std::uint32_t elapsed_ms) {
    FScroll = static_cast<double>(kStartScroll - static_cast<long double>(elapsed_ms) / 20.0L);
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

namespace {

// What is measured ahead in one frame: at most this many bytes of text (a few milliseconds
// for the slowest text, one distinct character in every four bytes), and this many rows.
constexpr std::size_t kMeasureAheadBytes = 256u << 10;
constexpr std::size_t kMeasureAheadRows = 32;
constexpr std::chrono::microseconds kMeasureAheadTime(3000);
// The line breaks looked for ahead in one frame.
constexpr std::size_t kIndexAheadLines = 64u << 10;
constexpr std::size_t kIndexAheadBytes = 1u << 20;
constexpr int kGroupGlyphs = 256;

}  // namespace

void TEfektKoniec::start_measure(RowMeasure& m, int row) const {
    m.Row = row;
    m.Layout = RowLayout();
    m.Layout.Row = row;
    m.Pieces = 0;
    m.Pos = 0;
    m.Pen = 0;
    m.Glyphs = 0;
    m.LastCode = 0xFFFFFFFF;
    m.Groups.clear();
    const std::string_view line = FLines[row];
    const std::string_view code = line.substr(0, skip_characters(line, 1));
    const std::size_t text_begin = skip_characters(line, 2);
    const std::size_t text_end = line.size();
    auto piece = [&](std::size_t begin, std::size_t end, Anchor anchor) {
        m.Begin[m.Pieces] = begin;
        m.End[m.Pieces] = end;
        m.Anchors[m.Pieces] = anchor;
        ++m.Pieces;
    };
    if (code == "c") {
        piece(text_begin, text_end, Anchor::Centre);
    } else if (code == "l") {
        piece(text_begin, text_end, Anchor::EndsAtGap);
    } else if (code == "r") {
        piece(text_begin, text_end, Anchor::StartsAtGap);
    } else if (code == "b") {
        const std::size_t bar = line.find('|', text_begin);
        if (bar == std::string_view::npos) {
            piece(text_begin, text_begin, Anchor::EndsAtGap);
            piece(text_begin, text_end, Anchor::StartsAtGap);
        } else {
            piece(text_begin, bar, Anchor::EndsAtGap);
            piece(bar + 1, text_end, Anchor::StartsAtGap);
        }
    }
}

bool TEfektKoniec::step_measure(RowMeasure& m, FontFace& face, int screen_width, std::size_t& budget,
                                const std::optional<Clock::time_point>& deadline) const {
    const std::string_view line = FLines[m.Row];
    while (m.Layout.Count < m.Pieces) {
        const int k = m.Layout.Count;
        const std::string_view text = line.substr(m.Begin[k], m.End[k] - m.Begin[k]);
        // Where each group of glyphs starts, and the furthest right any of its glyphs reaches.
        while (m.Pos < text.size()) {
            if (budget == 0) return false;
            // Glyphs met for the first time are drawn into the cache, which costs far more than
            // their bytes say; the clock bounds that.
            if (m.Glyphs % kGroupGlyphs == 0 && deadline && Clock::now() > *deadline) return false;
            const std::size_t before = m.Pos;
            if (m.Glyphs++ % kGroupGlyphs == 0)
                m.Groups.push_back({m.Pos, m.Pen, std::numeric_limits<long long>::min(),
                                    std::numeric_limits<long long>::min()});
            const char32_t code = next_code_point(text, m.Pos);
            if (code != m.LastCode) {       // runs of one character ask the cache once
                m.Last = face.glyph(code);
                m.LastCode = code;
            }
            const GlyphBitmap& g = m.Last;
            GlyphGroup& group = m.Groups.back();
            if (g.width > 0) group.Reach = std::max(group.Reach, m.Pen + g.left + g.width);
            group.Stop = std::max(group.Stop, m.Pen + std::min(g.left, 0));
            m.Pen += g.advance;
            budget -= std::min(budget, m.Pos - before);
        }
        RowPiece piece;
        piece.Begin = m.Begin[k];
        piece.End = m.End[k];
        piece.Width = static_cast<int>(std::min<long long>(m.Pen, std::numeric_limits<int>::max()));
        switch (m.Anchors[k]) {
            case Anchor::Centre: piece.X = kCentre - piece.Width / 2; break;
            case Anchor::EndsAtGap: piece.X = kGapLeft - piece.Width; break;
            case Anchor::StartsAtGap: piece.X = kGapRight; break;
        }
        piece.Skip = text.size();
        // Glyphs before the first that shows ink right of x = 0 leave no trace; the text out
        // would give up at the first glyph starting past the right edge.
        for (const GlyphGroup& group : m.Groups) {
            if (piece.X + group.Reach <= 0 && piece.X + group.Stop < screen_width) continue;
            long long at = group.Pen;
            for (std::size_t pos = group.Pos; pos < text.size();) {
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
        m.Layout.Pieces[m.Layout.Count++] = piece;
        m.Pos = 0;
        m.Pen = 0;
        m.Glyphs = 0;
        m.LastCode = 0xFFFFFFFF;
        m.Groups.clear();
    }
    return true;
}

TEfektKoniec::RowLayout TEfektKoniec::lay_out_row(FontFace& face, int row, int screen_width) {
    // A row whose measuring was begun ahead of time is finished, not begun again.
    RowMeasure fresh;
    RowMeasure& m = FMeasure.Row == row ? FMeasure : fresh;
    if (m.Row != row) start_measure(m, row);
    std::size_t unbounded = std::numeric_limits<std::size_t>::max();
    step_measure(m, face, screen_width, unbounded, std::nullopt);
    m.Row = -1;
    return m.Layout;
}

void TEfektKoniec::measure_ahead(FontFace& face, int screen_width, int next_row) {
    FLines.IndexAhead(kIndexAheadLines, kIndexAheadBytes);
    // Only an unbroken run of rows from the first below the screen is kept: anything else is
    // left over from a jump of the scroll.
    if (!FAhead.empty() && FAhead.front().Row != next_row) {
        auto from = std::find_if(FAhead.begin(), FAhead.end(), [&](const RowLayout& r) { return r.Row == next_row; });
        FAhead.erase(FAhead.begin(), from);
    }
    if (FMeasure.Row >= 0 && FMeasure.Row != next_row + static_cast<int>(FAhead.size())) FMeasure.Row = -1;
    std::size_t budget = kMeasureAheadBytes;
    const std::optional<Clock::time_point> deadline = Clock::now() + kMeasureAheadTime;
    while (budget > 0 && FAhead.size() < kMeasureAheadRows) {
        const int row = next_row + static_cast<int>(FAhead.size());
        if (!FLines.Known(row)) break;      // not yet split off; the rows keep coming in order
        if (FMeasure.Row != row) start_measure(FMeasure, row);
        if (!step_measure(FMeasure, face, screen_width, budget, deadline)) break;
        FAhead.push_back(FMeasure.Layout);
        FMeasure.Row = -1;
        --budget;
    }
}

void TEfektKoniec::Render(TDirectDrawSurface& surface) {
    TCanvas& canvas = surface.Canvas();
    canvas.Brush.SetStyle(bsClear);
    canvas.Font.Color = clWhite;
    canvas.Font.Name = "Verdana";
    canvas.Font.Size = 18;
    canvas.Font.Bold = true;
    const int h = canvas.TextHeight("X");
    FontFace& face = get_font(canvas.Font.Name, canvas.Font.Size, canvas.Font.Bold);
    const int screen_width = canvas.target().width();
    if (&face != FRowCacheFace || FLines.Revision() != FRowCacheRevision || screen_width != FRowCacheWidth) {
        FRowCache.clear();
        FAhead.clear();
        FMeasure.Row = -1;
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
        first = before > 0 ? static_cast<int>(std::min<long double>(before, std::numeric_limits<int>::max() / 2)) : 0;
    }
    std::vector<RowLayout> cache;
    std::size_t reuse = 0, ahead = 0;
    int i = first;
    for (;; ++i) {
        const long double top = static_cast<long double>(static_cast<std::int64_t>(i) * h) + FScroll;
        if (h > 0 && top >= 599.5L) break;
        if (!FLines.Has(i)) break;
        const int y = Round(top);
        if (y < -h || y >= 600) continue;
        const std::string_view line = FLines[i];
        if (line.empty()) continue;
        while (reuse < FRowCache.size() && FRowCache[reuse].Row < i) ++reuse;
        while (ahead < FAhead.size() && FAhead[ahead].Row < i) ++ahead;
        if (reuse < FRowCache.size() && FRowCache[reuse].Row == i)
            cache.push_back(FRowCache[reuse]);
        else if (ahead < FAhead.size() && FAhead[ahead].Row == i)
            cache.push_back(FAhead[ahead]);
        else
            cache.push_back(lay_out_row(face, i, screen_width));
        const RowLayout& row = cache.back();
        for (int p = 0; p < row.Count; ++p) {
            const RowPiece& piece = row.Pieces[p];
            canvas.TextOutMeasured(piece.X, y, line.substr(piece.Begin, piece.End - piece.Begin), piece.Width,
                                   piece.Skip, piece.SkipPen);
        }
    }
    FRowCache = std::move(cache);
    // The frame that made the effect has read the whole file: the work ahead starts with the next.
    if (h > 0 && !FJustLoaded) measure_ahead(face, screen_width, i);
    FJustLoaded = false;
    surface.ReleaseCanvas();
}
