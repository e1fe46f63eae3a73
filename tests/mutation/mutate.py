#!/usr/bin/env python3
"""Mutation check: makes one small change at a time to the given source files, rebuilds
the test program in a scratch copy of the tree, runs the tests of the changed file's
folder, and lists every change that no test noticed.

    tests/mutation/mutate.py effects/efekt_szum.cpp platform/draw/canvas.cpp --budget 1200 --seed 7

Mutants listed in tests/mutation/unseen.txt, each with the reason no test can see it, are
left out, so a run reports only new survivors. The working tree is only read. The scratch copy and its build folder (default
/tmp/tolvik-mutate-$USER) are kept between runs, so the second run starts with an
up-to-date build; each mutant then costs one compile, one link and one test run.
"""

import argparse
import dataclasses
import fnmatch
import hashlib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]

# Which tests answer for a source folder. Effects draw with the platform, so a platform
# change runs the effect tests too: they compare whole pictures. The reliability tests feed
# the platform's readers files of every size and kind.
TEST_FOLDERS = {
    "effects": ["effects"],
    "platform": ["platform", "effects", "reliability"],
    "app": ["app"],
}
# The suites that start the show's own program: a mutant they judge must be linked into it.
STARTS_PROGRAM = {"app", "reliability"}


@dataclasses.dataclass
class Mutant:
    path: str          # relative to the repository
    line: int          # 1-based
    old: str           # the whole original line
    new: str           # the whole changed line
    what: str          # short description for the report

    def describe(self):
        return f"{self.path}:{self.line}  {self.what}"


# ---------------------------------------------------------------- mutation operators

def mask_line(line):
    """The line with string and character literals and the trailing comment blanked,
    keeping every column in place, so operators never match inside them."""
    out = []
    i, n = 0, len(line)
    while i < n:
        ch = line[i]
        if ch in "\"'":
            quote = ch
            out.append(ch)
            i += 1
            while i < n and line[i] != quote:
                if line[i] == "\\" and i + 1 < n:
                    out.append("  ")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            if i < n:
                out.append(quote)
                i += 1
            continue
        if line.startswith("//", i):
            out.append(" " * (n - i))
            break
        out.append(ch)
        i += 1
    return "".join(out)


COMPARISONS = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}
ARITHMETIC = {"+": "-", "-": "+", "*": "/", "/": "*", "%": "*"}
LOGICAL = {"&&": "||", "||": "&&"}
# A binary operator written with a space on each side, as the house format writes them;
# this keeps template brackets, pointers, unary minus and stream operators out.
BINARY = re.compile(r"(?<=\s)(<=|>=|==|!=|&&|\|\||<|>|\+|-|\*|/|%)(?=\s)")
INTEGER = re.compile(r"(?<![\w.])(\d+)(?![\w.'])")
FLOAT = re.compile(r"(?<![\w.])(\d+)\.(\d*)([fFlL]?)(?![\w.])")
# A statement standing alone on its line that only acts: a call or an assignment to
# something that already exists (declarations would merely fail to compile).
STATEMENT = re.compile(r"^\s*(?:if \(.*\)\s*)?[\w:.\[\]>-]+(?:\(|\s*(?:[-+*/|&^%]|<<|>>)?=\s|\+\+|--)")
SIMPLE_FOR = re.compile(
    r"for \((?P<type>[\w:]+ )?(?P<var>\w+) = (?P<lo>[^;]+); (?P=var) < (?P<hi>[^;]+); \+\+(?P=var)\)")
CALL = re.compile(r"\b(\w+)\s*\(")
# Calls whose two arguments can trade places without any effect
SYMMETRIC = {"swap", "min", "max", "hypot"}


def _replace(line, start, end, text):
    return line[:start] + text + line[end:]


def split_top_level(text):
    """Splits a call's argument text at its top-level commas: (start, end) of each part."""
    parts, depth, start = [], 0, 0
    for i, ch in enumerate(text):
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        elif ch == "," and depth == 0:
            parts.append((start, i))
            start = i + 1
    parts.append((start, len(text)))
    return parts


def matching_paren(masked, open_at):
    depth = 0
    for i in range(open_at, len(masked)):
        if masked[i] == "(":
            depth += 1
        elif masked[i] == ")":
            depth -= 1
            if depth == 0:
                return i
    return -1


def line_mutations(line):
    """Every mutation of one source line, as (changed line, description)."""
    stripped = line.strip()
    if not stripped or stripped.startswith(("#", "//", "*", "/*")) or "static_assert" in line:
        return []
    masked = mask_line(line)
    if not masked.strip():
        return []
    found = []

    for m in BINARY.finditer(masked):
        op = m.group(1)
        for table, kind in ((COMPARISONS, "comparison"), (ARITHMETIC, "operator"), (LOGICAL, "logic")):
            if op in table:
                found.append((_replace(line, m.start(1), m.end(1), table[op]), f"{kind} {op} -> {table[op]}"))

    float_spans = []
    for m in FLOAT.finditer(masked):
        float_spans.append((m.start(), m.end()))
        value = int(m.group(1)) + 1
        text = f"{value}.{m.group(2)}{m.group(3)}"
        found.append((_replace(line, m.start(), m.end(), text), f"constant {m.group(0)} -> {text}"))
    for m in INTEGER.finditer(masked):
        if any(a <= m.start() < b for a, b in float_spans):
            continue
        if masked[:m.start()].rstrip().endswith(("[", "<")) and masked[m.end():].lstrip().startswith(("]", ">")):
            continue  # array bounds and template arguments: a compile error or an out-of-range write
        value = int(m.group(1))
        for shifted in (value + 1, value - 1):
            if shifted >= 0:
                found.append((_replace(line, m.start(1), m.end(1), str(shifted)), f"constant {value} -> {shifted}"))

    if stripped.endswith(";") and STATEMENT.match(masked) and not stripped.startswith(("return", "else")) \
            and masked.count("(") == masked.count(")"):
        indent = line[:len(line) - len(line.lstrip())]
        found.append((indent + ";\n" if line.endswith("\n") else indent + ";", "statement deleted"))

    for m in CALL.finditer(masked):
        if m.group(1) in ("if", "for", "while", "switch", "return", "sizeof", "static_cast", "catch"):
            continue
        if m.group(1) in SYMMETRIC:
            continue
        open_at = m.end() - 1
        close_at = matching_paren(masked, open_at)
        if close_at < 0:
            continue
        inner = masked[open_at + 1:close_at]
        parts = split_top_level(inner)
        if len(parts) < 2:
            continue
        base = open_at + 1
        for k in range(len(parts) - 1):
            (a0, a1), (b0, b1) = parts[k], parts[k + 1]
            first = line[base + a0:base + a1]
            second = line[base + b0:base + b1]
            if first.strip() == second.strip() or not first.strip() or not second.strip():
                continue
            lead_a = first[:len(first) - len(first.lstrip())]
            lead_b = second[:len(second) - len(second.lstrip())]
            swapped = lead_a + second.strip() + "," + lead_b + first.strip()
            found.append((line[:base + a0] + swapped + line[base + b1:],
                          f"arguments {k + 1} and {k + 2} of {m.group(1)} swapped"))

    m = SIMPLE_FOR.search(masked)
    if m:
        var, lo, hi = m.group("var"), line[m.start("lo"):m.end("lo")], line[m.start("hi"):m.end("hi")]
        head = f"for ({m.group('type') or ''}{var} = ({hi}) - 1; {var} >= {lo}; --{var})"
        found.append((_replace(line, m.start(), m.end(), head), "loop reversed"))
    return found


def file_mutants(rel_path, text):
    mutants = []
    in_block_comment = False
    for number, line in enumerate(text.splitlines(keepends=True), start=1):
        if in_block_comment:
            if "*/" in line:
                in_block_comment = False
            continue
        if line.lstrip().startswith("/*") and "*/" not in line:
            in_block_comment = True
            continue
        for new, what in line_mutations(line):
            if new != line:
                mutants.append(Mutant(rel_path, number, line, new, what))
    return mutants


# ---------------------------------------------------------------- scratch tree

def run(cmd, cwd=None, timeout=None, env=None):
    try:
        return subprocess.run(cmd, cwd=cwd, timeout=timeout, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    except subprocess.TimeoutExpired:
        return None


def tracked_files():
    out = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                         cwd=REPO, check=True, stdout=subprocess.PIPE).stdout
    return [p for p in out.decode().split("\0") if p and (REPO / p).is_file()]


def digest(path):
    return hashlib.sha1(path.read_bytes()).digest()


def sync_tree(scratch_src):
    """Copies the working tree's files into the scratch copy, touching only the files that
    differ, so the scratch build stays up to date and rebuilds only what changed."""
    wanted = set()
    copied = 0
    for rel in tracked_files():
        wanted.add(rel)
        src, dst = REPO / rel, scratch_src / rel
        if dst.is_file() and dst.stat().st_size == src.stat().st_size and digest(dst) == digest(src):
            continue
        dst.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(src, dst)
        os.utime(dst)  # newer than any object built from the old text
        copied += 1
    for path in scratch_src.rglob("*"):
        if path.is_file() and path.relative_to(scratch_src).as_posix() not in wanted:
            path.unlink()
    return copied


def object_for(build, rel_path):
    """The object file CMake builds from one source (Makefiles and Ninja agree on the name)."""
    name = Path(rel_path).name + ".o"
    folder = build / Path(rel_path).parent
    hits = [p for p in folder.rglob(name) if "CMakeFiles" in p.parts] if folder.is_dir() else []
    return hits[0] if len(hits) == 1 else None


def suites_of(test_files):
    suites = set()
    for test_file in test_files:
        suites.update(re.findall(r"^\s*TEST(?:_F|_P)?\(\s*(\w+)", test_file.read_text(), re.M))
    return ":".join(sorted(f"{s}.*:*/{s}.*" for s in suites))


def gtest_filter(rel_path, root=REPO):
    folder = Path(rel_path).parts[0]
    return suites_of(f for tests in TEST_FOLDERS.get(folder, [])
                     for f in sorted((root / "tests" / tests).rglob("*_test.cpp"))) or "*"


def own_test_file(rel_path, root=REPO):
    """The source's own test file, or None. Effects and the drawing code mirror their tests
    (effects/efekt_ogien.cpp -> tests/effects/ogien_test.cpp, platform/draw/canvas.cpp ->
    tests/platform/draw/canvas_test.cpp). A backend is tested through its contract:
    platform/posix/file_read_posix.cpp and platform/sdl/display_sdl.cpp answer to
    tests/platform/file_read_test.cpp and tests/platform/display_test.cpp."""
    path = Path(rel_path)
    stem = path.stem
    names = [stem, stem.removeprefix("efekt_"), stem.replace("_", "")]
    folders = [path.parent]
    if path.parts[0] == "platform" and len(path.parts) > 2:
        if "_" in stem:
            names.append(stem.rsplit("_", 1)[0])  # the family or library suffix dropped
        folders.append(Path("platform"))
    for folder in folders:
        for name in names:
            test_file = root / "tests" / folder / f"{name}_test.cpp"
            if test_file.is_file():
                return test_file
    if path.parts[0] == "platform":
        # The contract's tests may sit with the code they share (fonts: tests/platform/draw/).
        hits = sorted({hit for name in names
                       for hit in (root / "tests" / "platform").rglob(f"{name}_test.cpp")})
        if len(hits) == 1:
            return hits[0]
    return None


def own_filter(rel_path, root=REPO):
    """The suites of the source's own test file, tried first: they catch most mutants in a
    fraction of the folder's time. None when the source has no test file of its own."""
    test_file = own_test_file(rel_path, root)
    return (suites_of([test_file]) or None) if test_file else None


# Standard headers every source parses; compiled once into a precompiled header for the
# scratch build, they take most of the time of each mutant's compile.
PRECOMPILED = ["algorithm", "array", "cmath", "cstdint", "cstdio", "cstring", "functional",
               "memory", "string", "string_view", "utility", "vector"]


# ---------------------------------------------------------------- the run

class Runner:
    def __init__(self, args):
        self.args = args
        self.work = Path(args.work_dir).resolve()
        if self.work == REPO or REPO in self.work.parents:
            sys.exit("mutate: the scratch folder must lie outside the working tree")
        self.src = self.work / "src"
        self.build = self.work / "build"
        self.env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        self.filter_cache = {}

    def log(self, text):
        if not self.args.quiet:
            print(text, file=sys.stderr, flush=True)

    def build_tests(self, timeout=None):
        # The show's program too: tests start it, and a run stopped during a mutant may have
        # left a mutated one behind.
        return run(["cmake", "--build", str(self.build), "--target", "tolvik_tests", "tolvik_demo",
                    "-j", str(self.args.jobs)], timeout=timeout)

    def test(self, test_filter, timeout):
        binary = self.build / "bin" / "tolvik_tests"
        return run([str(binary), f"--gtest_filter={test_filter}", "--gtest_brief=1",
                    "--gtest_fail_fast"], cwd=self.build, timeout=timeout, env=self.env)

    def filters(self, rel_path):
        """The filters a mutant of this file is tested with, quickest first: it survives
        only if it passes all of them."""
        if self.args.filter:
            return [self.args.filter]
        if rel_path not in self.filter_cache:
            # The suites of the scratch copy, the tests actually built: the working tree may
            # gain tests while a run goes on.
            root = self.src if (self.src / "tests").is_dir() else REPO
            folder = gtest_filter(rel_path, root)
            own = own_filter(rel_path, root)
            self.filter_cache[rel_path] = [own, folder] if own and own != folder else [folder]
        return self.filter_cache[rel_path]

    def prepare(self):
        self.src.mkdir(parents=True, exist_ok=True)
        copied = sync_tree(self.src)
        self.log(f"mutate: scratch copy in {self.work} ({copied} files refreshed)")
        pch = self.work / "pch" / "mutate_pch.h"
        if not (self.build / "CMakeCache.txt").exists():
            ninja = shutil.which("ninja")
            generator = ["-G", "Ninja"] if ninja else []
            speed = []
            if ninja:  # the header's compile line is taken from Ninja's commands
                pch.parent.mkdir(parents=True, exist_ok=True)
                pch.write_text("".join(f"#include <{h}>\n" for h in PRECOMPILED))
                speed.append(f"-DCMAKE_CXX_FLAGS=-include {pch}")
            if shutil.which("ld.lld"):  # links the big test program in half the time
                speed.append("-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld")
            r = run(["cmake", "-S", str(self.src), "-B", str(self.build), *generator,
                     "-DCMAKE_BUILD_TYPE=Release", "-DTOLVIK_BUILD_BENCH=OFF", *speed])
            if r.returncode != 0:
                sys.exit(f"mutate: configuring the scratch build failed:\n{r.stdout}")
        if pch.exists() and not pch.with_suffix(".h.gch").exists():
            self.precompile(pch)
        started = time.monotonic()
        r = self.build_tests()
        if r.returncode != 0:
            sys.exit(f"mutate: the unchanged tree does not build:\n{r.stdout[-4000:]}")
        self.log(f"mutate: scratch build ready in {time.monotonic() - started:.0f} s")

    def baseline(self, files):
        """Runs each folder's tests on the unchanged tree: they must pass, and their time
        sets the limit after which a mutant counts as hanging."""
        limits = {}
        for rel in files:
            for key in self.filters(rel):
                if key in limits:
                    continue
                started = time.monotonic()
                r = self.test(key, timeout=600)
                if r is None or r.returncode != 0:
                    sys.exit(f"mutate: the tests fail on the unchanged tree ({rel}):\n"
                             f"{r.stdout[-4000:] if r else 'timed out'}")
                limits[key] = max(10.0, 5 * (time.monotonic() - started))
        return limits

    def precompile(self, pch):
        """Compiles the standard headers with the flags of one of the tree's own compile
        lines; GCC ignores a precompiled header made with other flags, so a mismatch costs
        only speed."""
        commands = run(["ninja", "-C", str(self.build), "-t", "commands", "tolvik_tests"])
        line = next((c for c in (commands.stdout.splitlines() if commands else [])
                     if "/effects/" in c and " -c " in c), None)
        if line is None:
            return
        words = line.split()
        keep = []
        skip = False
        for w in words:
            if skip:
                skip = False
                continue
            if w in ("-o", "-c", "-MT", "-MF", "-include"):
                skip = True
                continue
            if w in ("-MD", "&&", ":") or w.endswith(".cpp"):
                continue
            keep.append(w)
        r = run(keep + ["-x", "c++-header", str(pch), "-o", str(pch.with_suffix(".h.gch"))])
        if r is None or r.returncode != 0:
            self.log("mutate: the precompiled header failed; compiling without it")

    def direct_commands(self):
        """Ninja's own command lines for the test program: a mutant then costs one compile,
        one archive and one link, without the build's other steps (the glob check, the
        show's program and its icon)."""
        if not (self.build / "build.ninja").exists():
            return None
        r = run(["ninja", "-C", str(self.build), "-t", "commands", "bin/tolvik_tests"])
        if r is None or r.returncode != 0:
            return None
        lines = r.stdout.splitlines()
        link = [c for c in lines if " -o bin/tolvik_tests " in c]
        demo = [c for c in lines if " -o bin/tolvik_demo " in c]
        return {"lines": lines, "link": link[-1] if link else None, "demo": demo[-1] if demo else None}

    def rebuild_directly(self, rel_path, commands):
        """Compiles one source, re-archives its library and relinks the test program (and
        the show's program when the folder's tests start it). None when the lines for this
        source cannot be found; otherwise whether it built."""
        source = str(self.src / rel_path)
        compile_line = next((c for c in commands["lines"] if " -c " in c and c.endswith(" " + source)), None)
        if compile_line is None or commands["link"] is None:
            return None
        obj = compile_line.split(" -o ", 1)[1].split()[0]
        archive = next((c for c in commands["lines"] if " qc " in c and f" {obj}" in c), None)
        steps = [compile_line] + ([archive] if archive else [])
        if self.relinks_program(rel_path, commands):
            steps.append(commands["demo"])
        steps.append(commands["link"])
        for step in steps:
            try:
                r = subprocess.run(step, shell=True, cwd=self.build, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True, timeout=600)
            except subprocess.TimeoutExpired:
                return False
            if r.returncode != 0:
                return False
        return True

    def relinks_program(self, rel_path, commands):
        folder = Path(rel_path).parts[0]
        return bool(commands["demo"]) and bool(self.args.filter or STARTS_PROGRAM & set(TEST_FOLDERS.get(folder, [])))

    def rearchive(self, rel_path, commands):
        source = str(self.src / rel_path)
        compile_line = next((c for c in commands["lines"] if " -c " in c and c.endswith(" " + source)), None)
        if compile_line is None:
            return
        obj = compile_line.split(" -o ", 1)[1].split()[0]
        archive = next((c for c in commands["lines"] if " qc " in c and f" {obj}" in c), None)
        # The program is linked again too, or the next suite to start it runs this mutant.
        steps = [archive] if archive else []
        if self.relinks_program(rel_path, commands):
            steps.append(commands["demo"])
        for step in steps:
            subprocess.run(step, shell=True, cwd=self.build, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)

    def try_mutant(self, mutant, limits, commands=None):
        path = self.src / mutant.path
        original = path.read_bytes()
        stat = path.stat()
        obj = object_for(self.build, mutant.path)
        saved = obj.read_bytes() if obj and obj.exists() else None
        lines = original.decode().splitlines(keepends=True)
        assert lines[mutant.line - 1] == mutant.old
        lines[mutant.line - 1] = mutant.new
        path.write_text("".join(lines))
        try:
            built = self.rebuild_directly(mutant.path, commands) if commands else None
            if built is None:
                r = self.build_tests(timeout=600)
                built = r is not None and r.returncode == 0
            if not built:
                return "compiler"
            for key in self.filters(mutant.path):
                r = self.test(key, timeout=limits[key])
                if r is None:
                    return "timeout"
                if r.returncode != 0:
                    return "killed"
            return "survived"
        finally:
            # Back to the original text and object; the object is made newer than the
            # libraries so the next build only re-archives and relinks.
            path.write_bytes(original)
            if obj is None:
                # A header (or a source without one object): what includes it was compiled
                # with the mutant, and the next mutant would be linked with that. The file,
                # left newer than those objects, is built into them again.
                self.build_tests(timeout=600)
            else:
                os.utime(path, ns=(stat.st_atime_ns, stat.st_mtime_ns))
            if saved is not None:
                obj.write_bytes(saved)
                os.utime(obj)
                if commands:
                    self.rearchive(mutant.path, commands)
            elif obj and obj.exists():
                obj.unlink()

    def main(self):
        files = []
        for pattern in self.args.files:
            matches = sorted(p for p in tracked_files() if fnmatch.fnmatch(p, pattern)) \
                if any(c in pattern for c in "*?[") else [pattern]
            for rel in matches:
                rel = Path(rel).as_posix()
                if not (REPO / rel).is_file():
                    sys.exit(f"mutate: no such file in the working tree: {rel}")
                if rel not in files:
                    files.append(rel)
        mutants = []
        for rel in files:
            mutants += file_mutants(rel, (REPO / rel).read_text())
        rng = random.Random(self.args.seed)
        rng.shuffle(mutants)
        if self.args.retry:
            mutants = only_listed(mutants, Path(self.args.retry).read_text())
        unseen = load_unseen(self.args.unseen)
        known = {id(m): e for m in mutants if (e := unseen.match(m))}
        stale = unseen.stale(set(files))
        skipped = 0
        if not self.args.known:
            skipped = len(known)
            mutants = [m for m in mutants if id(m) not in known]
        mutants = take_shard(mutants, self.args.shard)
        if self.args.max_mutants:
            mutants = mutants[:self.args.max_mutants]
        self.log(f"mutate: {len(mutants)} mutants from {len(files)} files (seed {self.args.seed}),"
                 f" {skipped} known unseen ones left out")
        if self.args.list:
            for m in mutants:
                print(m.describe())
            report_known(skipped, stale, self.args.unseen)
            return 0

        self.prepare()
        limits = self.baseline(files)
        commands = self.direct_commands()
        deadline = time.monotonic() + self.args.budget  # the budget is for mutants, not the first build
        results = {"killed": [], "timeout": [], "compiler": [], "survived": []}
        tried = 0
        try:
            for m in mutants:
                if time.monotonic() >= deadline:
                    break
                outcome = self.try_mutant(m, limits, commands)
                results[outcome].append(m)
                tried += 1
                self.log(f"mutate: [{tried}/{len(mutants)}] {outcome:9} {m.describe()}")
        except KeyboardInterrupt:
            self.log("mutate: interrupted; the file in hand is restored, the report covers what ran")
        # Leave the scratch build matching the tree for the next run.
        self.build_tests()

        print(f"# {tried} of {len(mutants)} mutants tried in {self.args.budget} s budget, seed {self.args.seed}")
        print(f"# killed by tests: {len(results['killed']) + len(results['timeout'])}"
              f" (of which hung: {len(results['timeout'])}),"
              f" killed by compiler: {len(results['compiler'])}, survived: {len(results['survived'])}")
        if results["compiler"] and self.args.show_compiler:
            print("# killed by compiler:")
            for m in results["compiler"]:
                print(m.describe())
        new = [m for m in results["survived"] if id(m) not in known]
        if new:
            print("# survived:")
            for m in sorted(new, key=lambda m: (m.path, m.line)):
                print(m.describe())
        if self.args.known:
            as_listed = len(results["survived"]) - len(new)
            print(f"# known unseen, tried and survived as listed: {as_listed}")
            caught = [m for outcome in ("killed", "timeout") for m in results[outcome] if id(m) in known]
            if caught:
                print("# listed as unseen but caught now (drop their entries):")
                for m in sorted(caught, key=lambda m: (m.path, m.line)):
                    print(f"{m.describe()}  ({Path(self.args.unseen).name}:{known[id(m)].where})")
        report_known(skipped, stale, self.args.unseen)
        untried = len(mutants) - tried
        if untried:
            print(f"# not tried (budget spent): {untried}")
        return 1 if new else 0


def report_known(skipped, stale, list_path):
    name = Path(list_path).name if list_path else "the list"
    if skipped:
        print(f"# known unseen, skipped: {skipped} (listed with their reasons in {name})")
    if stale:
        print(f"# entries of {name} that name no mutant of these files (line or change gone):")
        for e in stale:
            print(f"{name}:{e.where}  {e.describe()}")


def only_listed(mutants, report):
    """The mutants a report names (`file:line  change` lines, as under "# survived:"), so that
    the survivors of a run can be tried again once tests are added."""
    listed = {line.strip() for line in report.splitlines() if line.strip() and not line.startswith("#")}
    return [m for m in mutants if m.describe() in listed]


def take_shard(mutants, shard):
    """Every N-th mutant of the shuffled list, starting at the K-th: runs given 1/N to N/N,
    each with its own --work-dir, share the list without overlap, one per core."""
    if not shard:
        return mutants
    k, n = shard
    return mutants[k - 1::n]


UNSEEN = Path(__file__).resolve().parent / "unseen.txt"


@dataclasses.dataclass(frozen=True)
class Unseen:
    """One mutant no test can see, as the list names it: the file, the text of the line it
    changes (not its number, so edits elsewhere in the file leave the entry valid) and the
    change: as the report writes it, "=> " and the changed line's text, or * for every change
    of that line. Where the file holds the same line more than once, `occurrence` picks one."""
    path: str
    code: str
    change: str
    why: str
    where: int  # line of the entry in the list
    occurrence: int = 0  # 0: every line of that text

    def describe(self):
        return f"{self.path}: {self.code}  [{self.change}]"

    def names(self, mutant):
        if self.change == "*" or self.change == mutant.what:
            return True
        return self.change.startswith("=> ") and self.change[3:] == squeeze(mutant.new)


def squeeze(text):
    return " ".join(text.split())


OCCURRENCE = re.compile(r"(.*) \| occurrence (\d+)")


def read_unseen(text, name="unseen.txt"):
    """The entries of the list of unseen mutants (tests/mutation/unseen.txt describes its form)."""
    entries, path, why, open_why = [], None, None, False
    for number, raw in enumerate(text.splitlines(), start=1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("file:"):
            path, why, open_why = line[5:].strip(), None, False
        elif line.startswith("why:"):
            why, open_why = line[4:].strip(), True
        elif line.startswith("- "):
            if path is None or not why:
                raise ValueError(f"{name}:{number}: a mutant before its file: and why: lines")
            body, occurrence = line[2:], 0
            if m := OCCURRENCE.fullmatch(body):
                body, occurrence = m[1], int(m[2])
            if " | => " in body:
                code, changed = body.split(" | => ", 1)
                change = "=> " + squeeze(changed)
            else:
                code, _, change = body.rpartition(" | ")
            if not code.strip() or not change.strip() or change.strip() == "=>":
                raise ValueError(f"{name}:{number}: expected '- LINE OF CODE | CHANGE'")
            entries.append(Unseen(path, squeeze(code), change.strip(), why, number, occurrence))
            open_why = False
        elif open_why and raw[:1].isspace():
            why += " " + line
        else:
            raise ValueError(f"{name}:{number}: not a file:, why:, '- ' or comment line: {line}")
    return entries


class UnseenList:
    def __init__(self, entries, read=lambda path: (REPO / path).read_text()):
        self.entries = entries
        self.read = read
        self.by_line = {}
        for e in entries:
            self.by_line.setdefault((e.path, e.code), []).append(e)
        self.used = set()
        self.texts = {}

    def occurrence(self, mutant):
        """Which line of its text in the file the mutant changes, counted from 1."""
        if mutant.path not in self.texts:
            self.texts[mutant.path] = [squeeze(line) for line in self.read(mutant.path).splitlines()]
        lines = self.texts[mutant.path]
        return lines[:mutant.line].count(squeeze(mutant.old))

    def match(self, mutant):
        """The entry that names this mutant, or None."""
        for e in self.by_line.get((mutant.path, squeeze(mutant.old)), []):
            if e.names(mutant) and (not e.occurrence or e.occurrence == self.occurrence(mutant)):
                self.used.add(e)
                return e
        return None

    def stale(self, files):
        """Entries for these files that named no mutant: their line or change is gone."""
        return [e for e in self.entries if e.path in files and e not in self.used]


def load_unseen(path):
    if not path:
        return UnseenList([])
    try:
        return UnseenList(read_unseen(Path(path).read_text(), Path(path).name))
    except ValueError as e:
        sys.exit(f"mutate: {e}")


def shard_arg(text):
    m = re.fullmatch(r"(\d+)/(\d+)", text)
    if not m or not 1 <= int(m[1]) <= int(m[2]):
        raise argparse.ArgumentTypeError(f"expected K/N with 1 <= K <= N, not {text!r}")
    return int(m[1]), int(m[2])


def stop_on_signals():
    """Ctrl-C, and SIGTERM too, end a run with the report of what ran. A run started in the
    background of a script would otherwise ignore SIGINT, as such jobs inherit it ignored."""
    def stop(signum, frame):
        raise KeyboardInterrupt
    signal.signal(signal.SIGINT, stop)
    signal.signal(signal.SIGTERM, stop)


def parse_args(argv):
    p = argparse.ArgumentParser(prog="tests/mutation/mutate.py", description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("files", nargs="+", help="source files relative to the repository (patterns allowed)")
    p.add_argument("--budget", type=float, default=900, help="seconds to spend on mutants (default 900)")
    p.add_argument("--seed", type=int, default=1, help="order in which mutants are tried (default 1)")
    p.add_argument("--max-mutants", type=int, default=0, help="try at most this many (default all)")
    p.add_argument("--retry", metavar="REPORT", help="only the mutants a report lists, e.g. the survivors of a run")
    p.add_argument("--shard", type=shard_arg, help="K/N: only every N-th mutant, from the K-th (runs side by side)")
    p.add_argument("--filter", help="gtest filter instead of the changed folder's suites")
    p.add_argument("--unseen", default=str(UNSEEN), metavar="LIST",
                   help="mutants known to be invisible to any test, left out (default tests/mutation/unseen.txt;"
                        " '' for none)")
    p.add_argument("--known", action="store_true",
                   help="try the listed unseen mutants too, and name those the tests now catch")
    p.add_argument("--work-dir", default=f"/tmp/tolvik-mutate-{os.environ.get('USER', os.getuid())}",
                   help="scratch copy and build folder, kept between runs")
    p.add_argument("--jobs", type=int, default=2, help="parallel compile jobs (default 2)")
    p.add_argument("--list", action="store_true", help="only list the mutants that would be tried")
    p.add_argument("--show-compiler", action="store_true", help="also list the mutants the compiler refused")
    p.add_argument("--quiet", action="store_true", help="no progress lines on stderr")
    return p.parse_args(argv)


if __name__ == "__main__":
    stop_on_signals()
    sys.exit(Runner(parse_args(sys.argv[1:])).main())
