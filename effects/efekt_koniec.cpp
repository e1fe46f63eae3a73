#include "efekt_koniec.h"

#include <stdexcept>

#include "canvas.h"
#include "fonts.h"
#include "paths.h"

TEfektKoniec::TEfektKoniec(std::int32_t) {
    FScroll = kStartScroll;
    FLastTick = 0;
    try {
        load_credits(data_path("Napisy.dat"), FLines);
    } catch (const std::exception&) {
        FLines.Clear();                     // missing credits are not worth stopping the show for
    }
}

void TEfektKoniec::load_credits(const std::string& path, TStringList& lines) {
    lines.LoadFromFile(path);
    // The encoding is guessed for the file as a whole, so one line cannot be read as
    // UTF-8 while its neighbours are Windows-1250. Lines hold no breaks, so ending each
    // with LF and splitting again gives the same rows.
    std::string text;
    for (int i = 0; i < lines.Count(); ++i) {
        text += lines[i];
        text += '\n';
    }
    lines.SetText(decode_8bit_text(text));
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

void TEfektKoniec::Render(TDirectDrawSurface& surface) {
    TCanvas& canvas = surface.Canvas();
    canvas.Brush.SetStyle(bsClear);
    canvas.Font.Color = clWhite;
    canvas.Font.Name = "Verdana";
    canvas.Font.Size = 18;
    canvas.Font.Bold = true;
    const int h = canvas.TextHeight("X");
    for (int i = 0; i < FLines.Count(); ++i) {
        const int y = Round(static_cast<long double>(static_cast<std::int64_t>(i) * h) + FScroll);
        if (y < -h || y >= 600) continue;
        const std::string& line = FLines[i];
        if (line.empty()) continue;
        for (const TCreditPiece& piece : layout_line(canvas, line)) canvas.TextOut(piece.X, y, piece.Text);
    }
    surface.ReleaseCanvas();
}
