#!/usr/bin/env python3
"""The tree's one-way rule, read off the #include lines: app -> effects -> platform, and inside
platform the contracts and drawing code above the systems' backends. Exits 1 with every
offending line listed."""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SOURCES = (".cpp", ".h")
BACKENDS = ("sdl", "posix", "windows", "web", "offline")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def sources(root, folder):
    return sorted(p for p in (root / folder).rglob("*") if p.suffix in SOURCES)


def names(root, folder):
    return {p.name for p in (root / folder).glob("*.h")}


def includes(path):
    for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
        m = INCLUDE.match(line)
        if m:
            yield number, m.group(1)


def check(root=ROOT):
    contracts = names(root, "platform")
    drawing = names(root, "platform/draw")
    common = names(root, "platform/common")
    backend_headers = {h: f for f in BACKENDS for h in names(root, f"platform/{f}")}
    app, effects = names(root, "app"), names(root, "effects")
    public = contracts | drawing
    faults = []

    def fault(path, number, text, why):
        faults.append(f"{path.relative_to(root)}:{number}: \"{text}\": {why}")

    # Above platform/: only what platform/ makes public, and never upwards.
    for folder, allowed in (("app", app | effects | public), ("effects", effects | public),
                            ("web", app | effects | public)):
        for path in sources(root, folder):
            for number, text in includes(path):
                if "/" in text or text not in allowed:
                    fault(path, number, text, f"{folder}/ may include only its own and lower layers' public headers")
    for path in sources(root, "platform"):
        folder = path.relative_to(root / "platform").parts
        room = folder[0] if len(folder) > 1 else "contracts"
        for number, text in includes(path):
            if "/" in text or text in (app | effects) - (contracts | drawing | common):
                fault(path, number, text, "platform/ includes nothing from above it, and by bare names only")
            elif room == "draw" and text not in drawing | {"fonts.h", "font_finder.h"}:
                fault(path, number, text, "drawing code includes only drawing headers and the fonts' contract")
            elif room == "contracts" and text not in contracts | drawing:
                fault(path, number, text, "a contract includes only contracts and drawing headers")
            elif room == "common" and text in backend_headers:
                fault(path, number, text, "shared code includes no backend's header")
            elif room in BACKENDS and text in backend_headers and backend_headers[text] != room:
                fault(path, number, text, "a backend includes no other backend's header")
    # The top of platform/ holds the contracts and the list that builds it, nothing else.
    for path in sorted((root / "platform").iterdir()):
        if path.is_file() and path.suffix != ".h" and path.name != "CMakeLists.txt":
            faults.append(f"platform/{path.name}: only contracts sit at platform/'s top level")
    # Nothing above platform/ names the library one backend uses.
    for folder in ("app", "effects", "web"):
        for path in sources(root, folder):
            for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
                if re.search(r"sdl", line, re.IGNORECASE):
                    fault(path, number, line.strip(), "only platform/ knows which library draws the screen")
    return faults


if __name__ == "__main__":
    problems = check(Path(sys.argv[1]).resolve() if len(sys.argv) > 1 else ROOT)
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)
