#!/usr/bin/env python3
"""The include check on a small tree: clean, it passes; each kind of wrong include fails it."""
import importlib.util
import tempfile
import unittest
from pathlib import Path

loader = importlib.util.spec_from_file_location("check_includes", Path(__file__).with_name("check_includes.py"))
check_includes = importlib.util.module_from_spec(loader)
loader.loader.exec_module(check_includes)

TREE = {
    "app/UMain.cpp": '#include "UMain.h"\n#include "display.h"\n#include "canvas.h"\n',
    "app/UMain.h": '#include "UEfekty.h"\n',
    "effects/UEfekty.h": '#include "random.h"\n',
    "web/main_web.cpp": '#include "UMain.h"\n',
    "platform/display.h": '#include "surface.h"\n',
    "platform/random.h": "",
    "platform/fonts.h": "",
    "platform/CMakeLists.txt": "",
    "platform/draw/surface.h": '#include "canvas.h"\n',
    "platform/draw/canvas.h": "",
    "platform/draw/fonts.cpp": '#include "fonts.h"\n#include "font_finder.h"\n',
    "platform/common/font_finder.h": "",
    "platform/common/frame_pacer.h": "",
    "platform/sdl/display_sdl.cpp": '#include "display.h"\n#include "frame_pacer.h"\n',
    "platform/windows/windows_text.h": "",
    "platform/windows/paths_windows.cpp": '#include "windows_text.h"\n',
    "platform/posix/paths_posix.cpp": "",
}

# (file, line added, what the check must say)
BROKEN = [
    ("app/UMain.cpp", '#include "frame_pacer.h"', "public headers"),
    ("app/UMain.cpp", '#include "common/frame_pacer.h"', "public headers"),
    ("effects/UEfekty.h", '#include "UMain.h"', "public headers"),
    ("platform/draw/surface.h", '#include "display.h"', "drawing code"),
    ("platform/draw/canvas.h", '#include "frame_pacer.h"', "drawing code"),
    ("platform/display.h", '#include "UEfekty.h"', "above it"),
    ("platform/display.h", '#include "frame_pacer.h"', "a contract"),
    ("platform/posix/paths_posix.cpp", '#include "windows_text.h"', "other backend"),
    ("web/main_web.cpp", "// opens an SDL window", "which library"),
    ("platform/clock.cpp", "", "top level"),
]


class IncludeCheck(unittest.TestCase):
    def tree(self, extra=None):
        root = Path(self.enterContext(tempfile.TemporaryDirectory()))
        for name, text in TREE.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        if extra:
            name, line = extra
            path = root / name
            path.write_text((path.read_text() if path.exists() else "") + line + "\n")
        return root

    def test_a_tree_that_keeps_the_rule_passes(self):
        self.assertEqual(check_includes.check(self.tree()), [])

    def test_each_wrong_include_is_named(self):
        for name, line, why in BROKEN:
            with self.subTest(file=name, line=line):
                faults = check_includes.check(self.tree((name, line)))
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(name, faults[0])
                self.assertIn(why, faults[0])


if __name__ == "__main__":
    unittest.main()
