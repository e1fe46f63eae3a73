// Effect 10: the closing credits from "Napisy.dat", scrolling up at 50 pixels per second.
//
// Credits file: one row per line (CR LF, CR or LF; a NUL ends the text), UTF-8 or
// else Windows-1250. Character 1 is the layout code, character 2 is skipped, the
// text runs from character 3:
//   "c"  centred on x = 350            "l"  ending at x = 335
//   "r"  starting at x = 365           "b"  split at the first "|": left part ends at 335, the rest starts at 365
// Any other code, and a line shorter than 3 characters, draws nothing but keeps its row.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "UEfekty.h"
#include "fonts.h"
#include "string_list.h"

class TCanvas;

// One text output of a credits row
struct TCreditPiece {
    int X = 0;                              // left end of the text, pixels
    std::string Text;
};

class TEfektKoniec : public TCustomEfekt {
public:
    explicit TEfektKoniec(std::int32_t param);   // param unused; reads the file once, quietly empty on failure
    void Update(std::uint32_t tick) override;    // FScroll -= elapsed ms / 20
    void PlaceAt(std::uint32_t elapsed_ms) override; // FScroll as elapsed_ms of scrolling leave it
    void Render(TDirectDrawSurface& surface) override; // white bold "Verdana" 18, rows at Round(i*h + FScroll)

    // The pieces a line draws, in drawing order, measured in the canvas's current font.
    static std::vector<TCreditPiece> layout_line(TCanvas& canvas, std::string_view line);
    // Reads a credits file of at most kMaxBytes into lines; throws std::runtime_error (a
    // FileReadError) when it cannot be read.
    static void load_credits(const std::string& path, TStringList& lines);

    static constexpr double kStartScroll = 630.0;
    static constexpr int kGapLeft = 335, kGapRight = 365, kCentre = 350;
    // Real credits are a few kilobytes; a file beyond this shows none and says so on stderr.
    static constexpr std::size_t kMaxBytes = 4u << 20;

    TStringList FLines;                     // file order; empty when the file could not be read
    double FScroll = kStartScroll;          // top of row 0 on screen, pixels; only decreases

private:
    // One text out of a row, measured once: where it starts, how wide it is, and how much of
    // its beginning can never reach the screen.
    struct RowPiece {
        int X = 0;
        std::size_t Begin = 0, End = 0;     // bytes of the line
        int Width = 0;
        std::size_t Skip = 0;               // bytes from Begin that draw nothing
        long long SkipPen = 0;              // pen advance over them
    };
    struct RowLayout {
        int Row = 0;
        int Count = 0;
        RowPiece Pieces[2];
    };
    // Glyphs walked as one, so that the first glyph that can reach the screen is found without
    // walking the text twice.
    struct GlyphGroup {
        std::size_t Pos = 0;
        long long Pen = 0;
        long long Reach = 0;                // rightmost ink
        long long Stop = 0;                 // where drawing would give up
    };
    enum class Anchor { Centre, EndsAtGap, StartsAtGap };
    // A row being measured; a line of megabytes takes several frames, a bounded step in each.
    struct RowMeasure {
        int Row = -1;                       // -1: none
        RowLayout Layout;
        int Pieces = 0;
        std::size_t Begin[2] = {}, End[2] = {};
        Anchor Anchors[2] = {};
        std::size_t Pos = 0;                // bytes of the current piece walked
        long long Pen = 0;
        int Glyphs = 0;
        char32_t LastCode = 0xFFFFFFFF;
        GlyphBitmap Last;
        std::vector<GlyphGroup> Groups;
    };
    using Clock = std::chrono::steady_clock;
    void start_measure(RowMeasure& m, int row) const;
    // Walks about `budget` bytes at most (less what it walked), and stops at the deadline if
    // there is one; true once the layout is done.
    bool step_measure(RowMeasure& m, FontFace& face, int screen_width, std::size_t& budget,
                      const std::optional<Clock::time_point>& deadline) const;
    RowLayout lay_out_row(FontFace& face, int row, int screen_width);
    // Measures the rows about to come in from below, a bounded amount each frame.
    void measure_ahead(FontFace& face, int screen_width, int next_row);

    // The rows drawn by the last Render, so that a row on screen for many frames is measured once.
    std::vector<RowLayout> FRowCache;
    // The rows after them, measured ahead of time, from the first below the screen on.
    std::vector<RowLayout> FAhead;
    RowMeasure FMeasure;
    bool FJustLoaded = true;
    const FontFace* FRowCacheFace = nullptr;
    std::uint64_t FRowCacheRevision = 0;
    int FRowCacheWidth = 0;
};
