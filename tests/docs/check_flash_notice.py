#!/usr/bin/env python3
"""The sentence for viewers sensitive to flashing, word for word the same wherever a viewer meets
it first: the README, the manual page, the web page's start notice and the Windows README.

    tests/docs/check_flash_notice.py [REPOSITORY]

Exit status 1 with one line per place that lacks it or words it differently.
"""

import re
import sys
from pathlib import Path

PLACES = ["README.md", "packaging/linux/tolvik-demo.6", "packaging/web/index.html", "packaging/windows/README.txt"]
# From its opening words to the end of the sentence, across line breaks.
SENTENCE = re.compile(r"For viewers sensitive to flashing:[^.]*\.", re.S)


def sentence(text):
    m = SENTENCE.search(text)
    return " ".join(m.group(0).split()) if m else None


def faults(root):
    found = {place: sentence((root / place).read_text(encoding="utf-8")) for place in PLACES}
    missing = [f"{place}: no sentence for viewers sensitive to flashing" for place, s in found.items() if s is None]
    worded = {s for s in found.values() if s}
    if missing or len(worded) <= 1:
        return missing
    first = found[PLACES[0]]
    return [f"{place}: \"{s}\" differs from README.md's \"{first}\"" for place, s in found.items() if s and s != first]


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parents[2])
    problems = faults(root)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
