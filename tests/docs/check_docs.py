#!/usr/bin/env python3
"""Keeps the README one a newcomer reads to the end: at most 300 lines, every page in docs/
linked from it, and no relative link in the README or docs/ pointing to a missing file.

    tests/docs/check_docs.py [REPOSITORY]

Exit status 1 with one line per fault. New detail goes to a page in docs/, with one line in
the README.
"""

import re
import sys
from pathlib import Path

MAX_README_LINES = 300

# [text](target) and ![alt](target); a target may carry a title ("…") and a #fragment.
LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
FENCE = re.compile(r"^(```|~~~).*?^\1[ \t]*$", re.M | re.S)
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1", re.S)


def links(markdown):
    """The link targets of a Markdown text, leaving out those shown as code."""
    text = CODE_SPAN.sub("", FENCE.sub("", markdown))
    return [m.group(1) for m in LINK.finditer(text)]


def is_relative(target):
    return not re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:", target) and not target.startswith(("#", "/"))


def faults(root):
    found = []
    readme = root / "README.md"
    if not readme.is_file():
        return ["README.md is missing"]
    lines = readme.read_text().count("\n")
    if lines > MAX_README_LINES:
        found.append(f"README.md has {lines} lines, over {MAX_README_LINES}: move detail to a page in docs/")

    pages = sorted((root / "docs").glob("*.md"))
    readme_targets = {(root / t.split("#")[0]).resolve() for t in links(readme.read_text()) if is_relative(t)}
    for page in pages:
        if page.resolve() not in readme_targets:
            found.append(f"docs/{page.name} is not linked from README.md")

    for doc in [readme, *pages]:
        for target in links(doc.read_text()):
            path = target.split("#")[0]
            if is_relative(target) and path and not (doc.parent / path).exists():
                found.append(f"{doc.relative_to(root)}: the link to {target} points to no file")
    return found


def main(argv):
    root = Path(argv[1]) if len(argv) > 1 else Path(__file__).resolve().parents[2]
    problems = faults(root.resolve())
    for line in problems:
        print(f"check_docs: {line}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
