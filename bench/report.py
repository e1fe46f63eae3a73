#!/usr/bin/env python3
"""Measure the show and write docs/performance.md.

One run of tolvik_bench (repetitions, medians), the peak memory of a whole-show
capture, the time to the first frame of a one-frame capture, and a check of every
performance target. Standard library only.

    python3 bench/report.py --build build-perf --repetitions 10

Exit status: 0 when every target is met, 1 when one is not (the report is still
written), 2 when something could not be measured.
"""

import argparse
import datetime
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent

FRAME_LIMIT_US = 1000.0
MEMORY_LIMIT_MB = 64.0
STARTUP_LIMIT_MS = 150.0

# ours -> (peer, largest allowed ours/peer)
PEERS = {
    "peer/fill_grid_2x2/ours": ("peer/fill_grid_2x2/sdl", 0.5),
    "peer/fill_grid_7x7/ours": ("peer/fill_grid_7x7/sdl", 0.5),
    "peer/stretch/ours": ("peer/stretch/sdl", 1.0),
    "peer/rotate/ours": ("peer/rotate/pixman", 0.5),
    "peer/discs/ours": ("peer/discs/cairo", 0.5),
    "peer/text/ours": ("peer/text/freetype", 0.5),
}
# Comparisons without a target: shown for information.
INFO_PAIRS = {
    "present/convert_565_to_8888/span": "present/convert_565_to_8888/sdl",
}

# What each frame spends its time on, from profiles of these benchmarks (perf, callgrind)
# and counts of the work per frame in steady state. Review when an effect changes.
EFFECTS = {
    "frame/1/0": ("noise",
                  "the enlargement of 320 x 240 to 800 x 600 (about 45 %: 480,000 pixel writes, 240 rows "
                  "converted and picked, 360 repeated rows copied) and the 76,800 generator draws (about "
                  "37 %; four per seed jump, the serial chain of multiplies is what remains)"),
    "frame/2/1": ("line pattern, turning",
                  "the turned 480 x 480 pattern (85 %): one nearest fetch per covered pixel, about 230,000, "
                  "with source reads crossing rows at the angle; 16.16 steps along each row"),
    "frame/2/2": ("line pattern, waving",
                  "the black fill and 480 row copies (memcpy); nothing else to speak of"),
    "frame/3/0": ("drifting captions",
                  "glyph blending (over 80 %): 30 captions, 267 characters of 20-78 points, up to 430,000 "
                  "coverage bytes a frame, a quarter of them edge pixels that mix three channels; about "
                  "0.3 ns a pixel, so the count of pixels is the limit"),
    "frame/4/0": ("falling caption columns",
                  "the black fill (40 %), then about 500 one-character TextOut calls of 9 points: small "
                  "glyph blends, a Round per call (13 %), the font look-up"),
    "frame/5/0": ("fire",
                  "about 6,450 7 x 7 FillRect calls with a brush change for nearly every one (6,200; "
                  "about 40 %), the cell update with its 15,900 generator draws (about 45 %), the fill"),
    "frame/6/0": ("point-cloud caption",
                  "306 discs of 14-19 pixels (over 50 %; one span per row, a square root per row) and the "
                  "selection sort of 306 depths (46,700 comparisons), which the picture's tie order requires"),
    "frame/7/0": ("majority automaton",
                  "about 23,700 live 2 x 2 cells, one FillRect each (over 70 %); the in-place vote of 53,200 "
                  "cells runs in one frame of six (every 100 ms)"),
    "frame/8/0": ("painter tiles",
                  "one tile walk of 5,000-9,999 steps (about 60 %: the turn rule in long double with its "
                  "Round, a 16-bit read and write per step), the copy of the 800 x 600 picture (20 %), the fill"),
    "frame/9/0": ("particles, falling field",
                  "1,500 3 x 3 FillRect calls, each with a brush change and two Round calls (a quarter of "
                  "the frame), and the black fill (a third)"),
    "frame/9/1": ("particles, leftward stream",
                  "as the falling field: 1,500 3 x 3 FillRect calls with brush changes, 3,000 Round calls, "
                  "the fill"),
    "frame/9/2": ("particles, fountain",
                  "as the falling field, with about 930 of the 1,500 particles on screen"),
    "frame/9/3": ("particles, burst",
                  "as the falling field, with about 580 of the 1,500 particles on screen"),
    "frame/10/0": ("end credits",
                   "glyph blending (over 70 %) of up to 21 rows of 18-point bold text, two TextWidth "
                   "measurements per split row, and the black fill"),
}


def fail(message):
    print(f"report: {message}", file=sys.stderr)
    sys.exit(2)


def wait_for_calm(max_load, max_wait):
    """Wait until the 1-minute load falls below max_load, at most max_wait seconds."""
    deadline = time.monotonic() + max_wait
    while os.getloadavg()[0] >= max_load and time.monotonic() < deadline:
        time.sleep(15)
    return os.getloadavg()[0] < max_load


def cpu_model():
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def git_revision():
    try:
        rev = subprocess.run(["git", "-C", str(ROOT), "rev-parse", "--short", "HEAD"], capture_output=True,
                             text=True, check=True).stdout.strip()
        dirty = subprocess.run(["git", "-C", str(ROOT), "diff", "HEAD", "--name-only",
                                "--", "platform", "effects", "app", "bench"],
                               capture_output=True, text=True, check=True).stdout.split()
        if not dirty:
            return rev
        return rev + ", with uncommitted changes to " + ", ".join(f"`{f}`" for f in dirty)
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def to_us(value, unit):
    return value * {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[unit]


def run_benchmarks(bench, repetitions, min_time, bench_filter):
    # Repetitions of all benchmarks in random order: a burst of load on the shared machine then
    # falls on ours and its peer alike instead of on whichever ran at that moment.
    cmd = [str(bench), f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=true",
           "--benchmark_format=json", "--benchmark_enable_random_interleaving=true"]
    if min_time:
        cmd.append(f"--benchmark_min_time={min_time}")
    if bench_filter:
        cmd.append(f"--benchmark_filter={bench_filter}")
    print("report: " + " ".join(cmd), file=sys.stderr)
    done = subprocess.run(cmd, capture_output=True, text=True)
    if done.returncode != 0:
        fail(f"tolvik_bench failed ({done.returncode}): {done.stderr.strip()[-500:]}")
    data = json.loads(done.stdout)
    # The tables follow the program's own order, not the random order of the run.
    listed = subprocess.run([str(bench), "--benchmark_list_tests"] +
                            ([f"--benchmark_filter={bench_filter}"] if bench_filter else []),
                            capture_output=True, text=True).stdout.split()
    results = {}
    order = []
    for b in data["benchmarks"]:
        if b.get("run_type") != "aggregate":
            continue
        name = b["run_name"]
        if name not in results:
            results[name] = {}
            order.append(name)
        agg = b["aggregate_name"]
        if agg == "cv":
            results[name]["cv"] = b["real_time"]  # a fraction
        elif agg in ("median", "mean"):
            results[name][agg] = to_us(b["real_time"], b["time_unit"])
            results[name][agg + "_cpu"] = to_us(b["cpu_time"], b["time_unit"])
        if "error_message" in b:
            results[name]["error"] = b["error_message"]
    rank = {name: i for i, name in enumerate(listed)}
    order.sort(key=lambda name: rank.get(name, len(rank)))
    return data["context"], results, order


def run_measured(cmd):
    """Run cmd; return (exit status, wall seconds, peak resident set in KiB) of that process alone."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if proc.returncode != 0:
        fail(f"{' '.join(map(str, cmd))} exited with {proc.returncode}: {err.strip()[-500:]}")
    return wall, usage.ru_maxrss


def measure_capture(demo, seed):
    with tempfile.TemporaryDirectory(prefix="tolvik_report_") as tmp:
        out = Path(tmp) / "capture"
        wall, rss_kib = run_measured([str(demo), "--capture", str(out), "--seed", str(seed)])
        frames = len(list(out.glob("*.png")))
    return {"wall_s": wall, "rss_mb": rss_kib / 1024.0, "frames": frames}


def measure_startup(demo, runs, warmup=3):
    times = []
    rss = []
    with tempfile.TemporaryDirectory(prefix="tolvik_report_") as tmp:
        out = Path(tmp) / "one"
        for i in range(warmup + runs):
            shutil.rmtree(out, ignore_errors=True)
            wall, rss_kib = run_measured([str(demo), "--capture", str(out), "--until", "0", "--seed", "1"])
            if not (out / "0000000.png").is_file():
                fail("the one-frame capture wrote no 0000000.png")
            if i >= warmup:
                times.append(wall * 1000.0)
                rss.append(rss_kib / 1024.0)
    return {"median_ms": statistics.median(times), "min_ms": min(times), "max_ms": max(times), "runs": runs,
            "rss_mb": max(rss)}


def check_present_path():
    """The flip hands the RGB565 back surface to an RGB565 streaming texture as it is."""
    source = (ROOT / "platform" / "sdl" / "display_sdl.cpp").read_text()
    texture = re.search(r"SDL_CreateTexture\([^;]*SDL_PIXELFORMAT_RGB565[^;]*SDL_TEXTUREACCESS_STREAMING", source)
    upload = re.search(r"SDL_UpdateTexture\(\s*texture_\s*,\s*nullptr\s*,\s*p\.data\(\)\s*,\s*p\.pitch\(\)\s*\)",
                       source)
    back = re.search(r"PixelFormat::Rgb565", (ROOT / "platform" / "draw" / "surface.h").read_text())
    return bool(texture and upload and back)


def fmt_us(us):
    if us >= 1000.0:
        return f"{us / 1000.0:.2f} ms"
    if us >= 100.0:
        return f"{us:.0f} µs"
    if us >= 10.0:
        return f"{us:.1f} µs"
    return f"{us:.2f} µs"


def write_report(path, args, machine, context, results, order, capture, startup, present_ok):
    checks = []  # (target, measured, met)
    frames = [n for n in order if n.startswith("frame/")]
    for n in frames:
        t = results[n].get("median")
        checks.append((f"`{n}` at most 1.0 ms", fmt_us(t) if t else "missing", bool(t) and t <= FRAME_LIMIT_US))
    ratios = {}
    for ours, (peer, limit) in PEERS.items():
        a, b = results.get(ours, {}).get("median"), results.get(peer, {}).get("median")
        if a and b:
            ratios[ours] = a / b
        met = ours in ratios and ratios[ours] <= limit
        shown = f"{ratios[ours]:.2f} ({fmt_us(a)} / {fmt_us(b)})" if ours in ratios else "missing"
        bound = "its peer" if limit == 1.0 else "half its peer"
        checks.append((f"`{ours}` at most {bound} (ours/peer ≤ {limit:g})", shown, met))
    for ours, peer in INFO_PAIRS.items():
        a, b = results.get(ours, {}).get("median"), results.get(peer, {}).get("median")
        if a and b:
            ratios[ours] = a / b
    checks.append(("Presenting: RGB565 back surface to an RGB565 streaming texture, no conversion in our code",
                   "yes (platform/sdl/display_sdl.cpp)" if present_ok else "NOT FOUND in platform/sdl/display_sdl.cpp",
                   present_ok))
    if capture:
        checks.append((f"Peak memory of the whole-show capture under {MEMORY_LIMIT_MB:g} MB",
                       f"{capture['rss_mb']:.1f} MB", capture["rss_mb"] < MEMORY_LIMIT_MB))
    if startup:
        checks.append((f"Start to first frame (one-frame capture) under {STARTUP_LIMIT_MS:g} ms",
                       f"{startup['median_ms']:.1f} ms (median of {startup['runs']})",
                       startup["median_ms"] < STARTUP_LIMIT_MS))
    all_met = all(met for _, _, met in checks)

    lines = []
    w = lines.append
    w("# Performance")
    w("")
    w("Written by `bench/report.py` from one run, down to the hand-written part at its end; do not edit "
      "the figures by hand. Re-run with")
    w("")
    w("```sh")
    w(f"python3 bench/report.py --build build --repetitions {args.repetitions}")
    w("```")
    w("")
    w("Times are medians over the repetitions of Google Benchmark's per-repetition means (wall clock); "
      "the repetitions of all benchmarks run interleaved in random order. "
      "A frame is one whole frame on the off-screen display in steady state: fill black, `Update`, "
      "`Render`, the flip's hand-over; the tick advances 16 or 17 ms, so effects that act every "
      "100 ms (the automaton) are averaged over their quiet and busy frames.")
    w("")
    w("## Machine and run")
    w("")
    w("| | |")
    w("|---|---|")
    w(f"| CPU | {machine['cpu']} |")
    w(f"| cores | {machine['cores']} ({context.get('mhz_per_cpu', '?')} MHz as the benchmark library reads it) |")
    w(f"| load average (1, 5, 15 min) before the benchmarks | {machine['load_before']} |")
    w(f"| load average after the benchmarks | {machine['load_after']} |")
    w(f"| waited for a 1-minute load below {args.calm:g} | {machine['calm']} |")
    w(f"| kernel | {platform.system()} {platform.release()} |")
    w(f"| revision | {machine['revision']} |")
    w(f"| date | {machine['date']} |")
    w(f"| repetitions | {args.repetitions} per benchmark |")
    w("")
    w("The machine is shared: other builds may run at the same time. The `cv` column (coefficient of "
      "variation over the repetitions) shows how steady each figure was.")
    w("")
    w("## Targets")
    w("")
    w("| target | measured | met |")
    w("|---|---|---|")
    for target, measured, met in checks:
        w(f"| {target} | {measured} | {'yes' if met else '**NO**'} |")
    w("")
    w(f"**{'Every target is met.' if all_met else 'Some targets are NOT met.'}**")
    w("")
    w("## Every benchmark")
    w("")
    w("| benchmark | median | CPU median | cv | ours / peer |")
    w("|---|---:|---:|---:|---:|")
    for n in order:
        r = results[n]
        if "median" not in r:
            w(f"| `{n}` | error: {r.get('error', 'no result')} | | | |")
            continue
        ratio = f"{ratios[n]:.2f}" if n in ratios else ""
        cv = f"{100.0 * r['cv']:.1f} %" if "cv" in r else ""
        w(f"| `{n}` | {fmt_us(r['median'])} | {fmt_us(r['median_cpu'])} | {cv} | {ratio} |")
    w("")
    w("## What limits each effect now")
    w("")
    w("The share is of one frame at 144 Hz (6.94 ms).")
    w("")
    w("| frame | effect | median | share of 6.94 ms | what it spends its time on |")
    w("|---|---|---:|---:|---|")
    for n in frames:
        effect, limit = EFFECTS.get(n, ("?", "not profiled yet"))
        t = results[n].get("median")
        share = f"{100.0 * t / 6944.4:.1f} %" if t else ""
        w(f"| `{n}` | {effect} | {fmt_us(t) if t else ''} | {share} | {limit} |")
    floor = results.get("floor/frame_copy", {}).get("median")
    if floor:
        w("")
        w(f"Every frame starts with the black fill of 800 x 600 RGB565, about one `floor/frame_copy` "
          f"({fmt_us(floor)}): that is the least any frame costs.")
    switches = [n for n in order if n.startswith("switch/")]
    if switches:
        w("")
        w("### The frame that switches effects")
        w("")
        w("`switch/<kind>/<param>`: the old effect freed, the new one made, its first frame drawn, with the "
          "process-wide caches (glyphs, sine tables) already warm. The fire makes 43 steps when it is made; "
          "the painter's first tile and the point cloud's caption scan are in theirs. The very first text "
          "of a process also opens the font library (fontconfig's configuration and the font directory "
          "scan), about 9 ms once; in the default timeline that falls on the first frame of the drifting "
          "captions unless the program opens the library at start-up.")
        w("")
        w("| switch | median | share of 6.94 ms |")
        w("|---|---:|---:|")
        for n in switches:
            t = results[n].get("median")
            if t:
                w(f"| `{n}` | {fmt_us(t)} | {100.0 * t / 6944.4:.1f} % |")
    w("")
    w("## Presenting a frame")
    w("")
    w("`platform/sdl/display_sdl.cpp` creates an `SDL_PIXELFORMAT_RGB565` streaming texture, the back surface's "
      "own format, and each flip passes the back surface's bytes and pitch to `SDL_UpdateTexture` unchanged: "
      "our side converts nothing." if present_ok else
      "**The RGB565 texture path was not found in `platform/sdl/display_sdl.cpp`.**")
    sdl = results.get("present/convert_565_to_8888/sdl", {}).get("median")
    ours = results.get("present/convert_565_to_8888/span", {}).get("median")
    if sdl:
        w("")
        w("What SDL does with that texture depends on the renderer. SDL 2's software renderer keeps RGB565 "
          "textures as they are (the window surface blit then widens them). Its OpenGL and OpenGL ES 2 "
          "renderers, the usual ones on a Linux desktop, list no 16-bit texture format "
          "(`SDL_GetRenderDriverInfo` with SDL 2.26), so SDL keeps a 32-bit RGB888 texture behind ours and "
          f"converts every frame inside `SDL_UpdateTexture`: `present/convert_565_to_8888/sdl`, {fmt_us(sdl)} per frame "
          "here, before the upload itself."
          + (f" A plain span loop doing the same conversion (`present/convert_565_to_8888/span`) takes "
             f"{fmt_us(ours)}: both are bound by memory (2.9 MB read and written), so converting on our "
             "side would gain nothing; only a renderer with 16-bit textures would save it." if ours else ""))
    w("")
    w("## Memory and start-up")
    w("")
    if capture:
        w(f"- Whole-show capture (`tolvik_demo --capture DIR --seed 1`, the default data): peak resident set "
          f"{capture['rss_mb']:.1f} MB; {capture['frames']} frames in {capture['wall_s']:.1f} s "
          f"({capture['frames'] / capture['wall_s']:.0f} frames/s including PNG encoding).")
    else:
        w("- Whole-show capture: not measured in this run.")
    if startup:
        w(f"- Start to first frame (`tolvik_demo --capture DIR --until 0`): median {startup['median_ms']:.1f} ms "
          f"over {startup['runs']} runs (min {startup['min_ms']:.1f}, max {startup['max_ms']:.1f}), whole process "
          f"from exec to exit with the first PNG and the WAV written; peak resident set "
          f"{startup['rss_mb']:.1f} MB.")
    else:
        w("- Start-up: not measured in this run.")
    w("")
    if context.get("library_build_type") == "debug":
        w("Debian's Google Benchmark library reports itself as a debug build; that touches only the "
          "timing loop around each iteration, not the measured code, which is built Release.")
        w("")
    web = Path(args.web)
    if web.is_file():
        native = {n: r["median"] for n, r in results.items() if "median" in r}
        lines += web_section(json.loads(web.read_text()), native)[0]
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("\n".join(lines) + "\n" + hand_written(path))
    return checks, all_met


# What follows this line in the report is written by hand and kept by every run.
HAND_MARK = "<!-- Written by hand from here on: bench/report.py keeps this part as it is. -->"


def hand_written(path):
    """The hand-written end of an existing report, from its mark on, with a blank line before."""
    text = path.read_text() if path.is_file() else ""
    at = text.find(HAND_MARK)
    return "\n" + text[at:] if at >= 0 else ""


WEB_FRAME_LIMIT_US = 4000.0
WEB_HEADING = "## In the browser"


def parse_us(text):
    """'166 µs' or '1.20 ms' as written by fmt_us, back to microseconds."""
    value, unit = text.split()
    return float(value) * (1000.0 if unit == "ms" else 1.0)


def web_section(web, native):
    """The browser's frame times (tests/web/bench.mjs) beside the native medians, as Markdown lines."""
    present = web["results"].get("present", {})
    lines = [WEB_HEADING, ""]
    w = lines.append
    w("Written from `build-web/bench.json` (`tests/web/test_web.sh --bench`, or `node tests/web/bench.mjs "
      "build-web/bench.json` with the site built) by `python3 bench/report.py --web-only`. The same frames "
      "as the native `frame/…` benchmarks, measured by the same program built for WebAssembly "
      f"(`web/bench_web.cpp`) in {web.get('chromium', 'Chromium')}, headless, {web['frames']} frames each after "
      f"120 to settle, the whole sequence run {web.get('runs', 1)} times from the same seed (load average "
      f"{web.get('load', '?')} during the run). The times are single frames; Chromium rounds its clock to 100 µs. "
      "A frame's sequence repeats exactly, and a frame is only ever slowed by what else the machine does, so "
      "the least of a frame's times over the runs is its own cost: the slowest frame by that measure is "
      "\"slowest\", the figure judged. The plain maximum over one run is shown beside it, unjudged: on a "
      "shared machine it is mostly time the browser was not scheduled. "
      "Showing a frame costs the page more: RGB565 to RGBA and the canvas's `putImageData` (`present`), "
      f"median {fmt_us(present.get('median_us', 0))}, slowest {fmt_us(present.get('worst_us', present.get('max_us', 0)))}. "
      f"The target: every frame, drawing and showing, under {WEB_FRAME_LIMIT_US / 1000:g} ms.")
    w("")
    w("| frame | native median | Chromium median | Chromium max | Chromium slowest | slowest + showing under 4 ms |")
    w("|---|---:|---:|---:|---:|---|")
    all_met = True
    for name, r in web["results"].items():
        if not name.startswith("frame/"):
            continue
        worst = r.get("worst_us", r["max_us"]) + present.get("worst_us", present.get("max_us", 0))
        met = worst < WEB_FRAME_LIMIT_US
        all_met = all_met and met
        n = fmt_us(native[name]) if name in native else ""
        w(f"| `{name}` | {n} | {fmt_us(r['median_us'])} | {fmt_us(r['max_us'])} | {fmt_us(r.get('worst_us', r['max_us']))} | "
          f"{'yes' if met else '**NO**'} ({fmt_us(worst)}) |")
    w("")
    verdict = "Every frame of every effect is under 4 ms in Chromium, showing included." if all_met else "Some frames are NOT under 4 ms in Chromium."
    w(f"**{verdict}** "
      "WebAssembly has no 80-bit `long double`: the effects that use it (lines, captions, point clouds, "
      "credits, painter tiles) run it as 128-bit software arithmetic.")
    w("")
    return lines, all_met


def write_web_only(out, web_path):
    """Replaces the browser section of an existing report, keeping the native figures it holds."""
    text = out.read_text()
    native = {}
    for line in text.splitlines():
        m = re.match(r"^\| `(frame/[0-9]+/[0-9]+)` \| ([0-9.]+ (?:µs|ms)) \|", line)
        if m and m.group(1) not in native:
            native[m.group(1)] = parse_us(m.group(2))
    web = json.loads(Path(web_path).read_text())
    lines, all_met = web_section(web, native)
    head = text.split("\n" + WEB_HEADING + "\n")[0].split(HAND_MARK)[0].rstrip("\n")
    out.write_text(head + "\n\n" + "\n".join(lines) + hand_written(out))
    return all_met


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build", help="build directory holding bin/ (default: build)")
    parser.add_argument("--repetitions", type=int, default=10, help="repetitions per benchmark (default: 10)")
    parser.add_argument("--min-time", default="", help="passed to --benchmark_min_time (default: the library's)")
    parser.add_argument("--filter", default="", help="passed to --benchmark_filter (for trying the script)")
    parser.add_argument("--startup-runs", type=int, default=30, help="one-frame captures timed (default: 30)")
    parser.add_argument("--skip-capture", action="store_true", help="skip the whole-show capture (about 2 min)")
    parser.add_argument("--calm", type=float, default=2.0, help="wait for a 1-minute load below this (default: 2)")
    parser.add_argument("--calm-wait", type=float, default=600, help="seconds to wait for it at most (default: 600)")
    parser.add_argument("--out", default=str(ROOT / "docs" / "performance.md"), help="the report to write")
    parser.add_argument("--web", default=str(ROOT / "build-web" / "bench.json"),
                        help="the browser's frame times to add, when the file exists (default: build-web/bench.json)")
    parser.add_argument("--web-only", action="store_true",
                        help="only rewrite the report's browser section from --web, keeping its native figures")
    args = parser.parse_args()
    if args.web_only:
        met = write_web_only(Path(args.out), args.web)
        print(f"report: wrote the browser section of {args.out}")
        return 0 if met else 1
    if args.repetitions < 2:
        fail("--repetitions must be at least 2: Google Benchmark reports medians only for repeated runs")

    build = Path(args.build)
    if not build.is_absolute():
        build = ROOT / build
    bench, demo = build / "bin" / "tolvik_bench", build / "bin" / "tolvik_demo"
    for exe in (bench, demo):
        if not os.access(exe, os.X_OK):
            fail(f"{exe} not found; build it first (cmake --build {args.build} --target {exe.name})")

    calm = wait_for_calm(args.calm, args.calm_wait)
    load_before = os.getloadavg()
    context, results, order = run_benchmarks(bench, args.repetitions, args.min_time, args.filter)
    load_after = os.getloadavg()
    capture = None if args.skip_capture else measure_capture(demo, 1)
    startup = measure_startup(demo, args.startup_runs) if args.startup_runs > 0 else None

    machine = {
        "cpu": cpu_model(),
        "cores": os.cpu_count(),
        "load_before": ", ".join(f"{x:.2f}" for x in load_before),
        "load_after": ", ".join(f"{x:.2f}" for x in load_after),
        "calm": "yes" if calm else f"no, gave up after {args.calm_wait:g} s",
        "revision": git_revision(),
        "date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
    }
    checks, all_met = write_report(Path(args.out), args, machine, context, results, order, capture, startup,
                                   check_present_path())
    for target, measured, met in checks:
        print(f"{'ok  ' if met else 'MISS'} {target}: {measured}")
    print(f"report: wrote {args.out}")
    return 0 if all_met else 1


if __name__ == "__main__":
    sys.exit(main())
