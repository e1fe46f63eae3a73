// The fuzzed entry points, shared by the libFuzzer targets (which abort on a broken promise)
// and the test suite (which replays the seed corpus and every kept crash through them).
// Each returns null when every promise held, else what was broken.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "efekt_koniec.h"
#include "sound.h"
#include "string_list.h"
#include "surface.h"
#include "timeline_loader.h"

namespace fuzz {

inline bool same(const TTimelineEntry& a, const TTimelineEntry& b) {
    return a.Time == b.Time && a.Kind == b.Kind && a.Param == b.Param;
}

// Bytes as "Efekty.dat": the reader finishes, and its two modes agree.
inline const char* timeline(std::string_view bytes) {
    const TimelineParse first = parse_timeline(bytes, TimelineErrors::StopAtFirst);
    const TimelineParse all = parse_timeline(bytes, TimelineErrors::CollectAll);
    // Each entry costs at least one byte, so the table can never outgrow the file.
    if (all.entries.size() > bytes.size()) return "more entries than bytes";
    if (first.errors.size() > 1) return "more than one error when stopping at the first";
    if (first.ok() != all.ok()) return "the modes disagree on whether the file is clean";
    // Stopping at the first bad line keeps exactly the prefix up to and including it.
    if (first.entries.size() > all.entries.size()) return "stopping early read more";
    for (std::size_t i = 0; i < first.entries.size(); ++i)
        if (!same(first.entries[i], all.entries[i])) return "the modes disagree on an entry";
    if (first.ok() && (first.entries.size() != all.entries.size() || first.music_time != all.music_time ||
                       first.end_time != all.end_time))
        return "a clean file reads differently in the two modes";
    // The check reads the show's own table and cues, and finds the same bad lines as reading them all.
    const TimelineParse check = parse_timeline(bytes, TimelineErrors::Check);
    if (check.entries.size() != first.entries.size() || check.music_time != first.music_time ||
        check.end_time != first.end_time)
        return "the check reads another table than the show";
    for (std::size_t i = 0; i < first.entries.size(); ++i)
        if (!same(first.entries[i], check.entries[i])) return "the check reads another entry than the show";
    if (check.errors.size() != all.errors.size() || check.unlisted_errors != all.unlisted_errors)
        return "the check finds other bad lines than reading them all";
    if (all.errors.size() > kListedTimelineErrors) return "more bad lines listed than the bound";
    for (const TimelineError& e : all.errors) {
        if (e.line < 1 || e.text.empty() || e.text.size() > 32) return "an error without its line or text";
        if (describe(e).empty()) return "an error without a description";
    }
    return nullptr;
}

// The credits as the plain rule draws them: every line, each at Round(i*h + scroll), laid out
// in full and drawn with the ordinary text out. The effect may skip work, never pixels.
inline void draw_credits_in_full(const TStringList& lines, double scroll, TDirectDrawSurface& s) {
    TCanvas& c = s.Canvas();
    c.Brush.SetStyle(bsClear);
    c.Font.Color = clWhite;
    c.Font.Name = "Verdana";
    c.Font.Size = 18;
    c.Font.Bold = true;
    const int h = c.TextHeight("X");
    for (int i = 0; i < lines.Count(); ++i) {
        const int y = Round(static_cast<long double>(static_cast<std::int64_t>(i) * h) + scroll);
        if (y < -h || y >= 600 || lines[i].empty()) continue;
        for (const TCreditPiece& p : TEfektKoniec::layout_line(c, lines[i])) c.TextOut(p.X, y, p.Text);
    }
}

// Bytes as "Napisy.dat": split, decoded, laid out line by line with the real canvas font,
// then drawn by the effect. The data directory must hold no credits file, so the effect
// starts empty and takes these lines.
inline const char* credits(std::string_view bytes, TDirectDrawSurface& back) {
    TStringList raw;
    raw.SetText(bytes);
    const std::string text = decode_8bit_text(bytes);
    if (decode_8bit_text(text) != text) return "decoded text is not UTF-8";

    TEfektKoniec effect(0);
    if (effect.FLines.Count() != 0) return "a credits file was found where none should be";
    effect.FLines.SetText(text);
    for (int i = 0; i < effect.FLines.Count(); ++i)
        if (effect.FLines[i].find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            return "a line break or NUL inside a row";

    TCanvas& canvas = back.Canvas();
    canvas.Font.Name = "Verdana";
    canvas.Font.Size = 18;
    canvas.Font.Bold = true;
    for (int i = 0; i < effect.FLines.Count(); ++i) (void)TEfektKoniec::layout_line(canvas, effect.FLines[i]);
    back.ReleaseCanvas();

    // Two frames: rows coming in at the bottom, then the first rows at the top; each the same
    // picture as every line drawn in full.
    TDirectDrawSurface full;
    full.SetSize(back.Width(), back.Height());
    back.Fill(0);
    effect.Update(1000);
    effect.Update(1100);
    effect.Render(back);
    draw_credits_in_full(effect.FLines, effect.FScroll, full);
    if (std::memcmp(back.pixels().data(), full.pixels().data(), full.pixels().size_bytes()) != 0)
        return "the rows coming in differ from the lines drawn in full";
    effect.FScroll = 0.0;
    back.Fill(0);
    full.Fill(0);
    effect.Render(back);
    draw_credits_in_full(effect.FLines, effect.FScroll, full);
    if (std::memcmp(back.pixels().data(), full.pixels().data(), full.pixels().size_bytes()) != 0)
        return "the first rows differ from the lines drawn in full";
    return nullptr;
}

// Bytes as "Aryx.s3m" at `path`, through the sound calls on the offline backend: null, or a
// song that plays, stops, plays again and frees.
inline const char* module(std::string_view bytes, const std::string& path) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return "cannot write the module file";
    }
    auto backend = make_offline_sound_backend();
    set_sound_backend(backend.get());
    FSOUND_SetOutput(1);
    FSOUND_SetDriver(0);
    FSOUND_Init(44100, 16, 0);
    FMUSIC_MODULE* song = FMUSIC_LoadSong(path.c_str());
    const char* problem = nullptr;
    if (song) {
        FMUSIC_PlaySong(song);
        backend->advance_to(50);
        (void)FMUSIC_IsPlaying(song);
        backend->advance_to(120);
        FMUSIC_StopSong(song);
        if (FMUSIC_IsPlaying(song)) problem = "still playing after stop";
        FMUSIC_PlaySong(song);
        backend->advance_to(150);
        if (backend->frames_rendered() != 150u * OfflineSoundBackend::kRate / 1000) problem = "samples went missing";
    } else {
        if (FMUSIC_PlaySong(song) != 0 || FMUSIC_IsPlaying(song) != 0) problem = "the null song plays";
    }
    FMUSIC_FreeSong(song);
    FSOUND_Close();
    set_sound_backend(nullptr);
    return problem;
}

}  // namespace fuzz
