#!/usr/bin/env python3
"""The mutation tool's operators: which changes each kind of line gives, and which it must not."""

import importlib.util
import sys
import unittest
from pathlib import Path

TOOL = Path(__file__).resolve().parent / "mutate.py"
loader_spec = importlib.util.spec_from_file_location("mutate", TOOL)
mutate = importlib.util.module_from_spec(loader_spec)
sys.modules["mutate"] = mutate
loader_spec.loader.exec_module(mutate)


def changes(line):
    return {(new.rstrip("\n"), what) for new, what in mutate.line_mutations(line + "\n")}


class LineMutations(unittest.TestCase):
    def test_each_operator_on_its_line(self):
        cases = [
            ("    if (x < 10) y = 1;", ("    if (x <= 10) y = 1;", "comparison < -> <=")),
            ("    if (a == b) return;", ("    if (a != b) return;", "comparison == -> !=")),
            ("    z = a + b;", ("    z = a - b;", "operator + -> -")),
            ("    z = a * b;", ("    z = a / b;", "operator * -> /")),
            ("    ok = a && b;", ("    ok = a || b;", "logic && -> ||")),
            ("    z = 41;", ("    z = 42;", "constant 41 -> 42")),
            ("    z = 41;", ("    z = 40;", "constant 41 -> 40")),
            ("    z = 2.5;", ("    z = 3.5;", "constant 2.5 -> 3.5")),
            ("    canvas.FillRect(a, b, c, d);", ("    ;", "statement deleted")),
            ("    c.X = 800.0;", ("    ;", "statement deleted")),
            ("    f(a, b + 1);", ("    f(b + 1, a);", "arguments 1 and 2 of f swapped")),
            ("    g(x, h(1, 2), y);", ("    g(x, y, h(1, 2));", "arguments 2 and 3 of g swapped")),
            ("    for (int i = 0; i < n; ++i) s += i;",
             ("    for (int i = (n) - 1; i >= 0; --i) s += i;", "loop reversed")),
        ]
        for line, expected in cases:
            with self.subTest(line=line, expected=expected[1]):
                self.assertIn(expected, changes(line))

    def test_leaves_literals_comments_templates_and_declarations(self):
        def kinds(line):
            return {what.split(" ")[0] for _, what in changes(line)}

        self.assertEqual(changes("    // x < 10 + 1"), set())
        self.assertEqual(changes("#include <vector>"), set())
        self.assertEqual(changes("    std::vector<int> v;"), set())
        for line in ('    text = "a < b + 1";', "    p->X = -y;", "    auto v = static_cast<int>(x);"):
            with self.subTest(line=line):
                self.assertFalse(kinds(line) & {"comparison", "operator"}, changes(line))
        self.assertNotIn("statement", kinds("    const int h = w;"))
        # Trading the arguments of a symmetric call changes nothing: no mutant.
        self.assertNotIn("arguments", kinds("    if (x2 < x1) std::swap(x1, x2);"))
        self.assertNotIn("arguments", kinds("    n = std::max(a, b);"))

    def test_file_mutants_name_the_line_and_skip_block_comments(self):
        text = "/* a < b\n   c + d */\nint f() {\n    return a < b;\n}\n"
        mutants = mutate.file_mutants("x.cpp", text)
        self.assertTrue(mutants)
        self.assertEqual({m.line for m in mutants}, {4})
        self.assertTrue(all(m.describe().startswith("x.cpp:4  ") for m in mutants))


class TestSelection(unittest.TestCase):
    def test_own_test_file_follows_the_tree(self):
        cases = [  # source, its own test file (None: the folder's suites only)
            ("effects/efekt_ogien.cpp", "tests/effects/ogien_test.cpp"),
            ("effects/UEfekty.cpp", None),
            ("platform/draw/canvas.cpp", "tests/platform/draw/canvas_test.cpp"),
            ("platform/common/frame_pacer.cpp", "tests/platform/common/frame_pacer_test.cpp"),
            ("platform/common/string_list.cpp", "tests/platform/string_list_test.cpp"),
            # A backend answers to its contract's test, whatever its family's suffix.
            ("platform/posix/file_read_posix.cpp", "tests/platform/file_read_test.cpp"),
            ("platform/windows/file_read_windows.cpp", "tests/platform/file_read_test.cpp"),
            ("platform/posix/output_folder_posix.cpp", "tests/platform/output_folder_test.cpp"),
            ("platform/sdl/display_sdl.cpp", "tests/platform/display_test.cpp"),
            ("platform/posix/fonts_fontconfig.cpp", "tests/platform/draw/fonts_test.cpp"),
            ("platform/posix/local_time_posix.cpp", None),
        ]
        for source, expected in cases:
            with self.subTest(source=source):
                found = mutate.own_test_file(source)
                self.assertEqual(found and found.relative_to(mutate.REPO).as_posix(), expected)

    def test_the_platform_folder_runs_the_tests_in_its_subfolders(self):
        folder = mutate.gtest_filter("platform/draw/canvas.cpp")
        for suite_file in ("draw/canvas_test.cpp", "common/frame_pacer_test.cpp", "file_read_test.cpp"):
            with self.subTest(suite_file=suite_file):
                suites = mutate.suites_of([mutate.REPO / "tests" / "platform" / suite_file])
                self.assertTrue(suites)
                self.assertIn(suites.split(":")[0], folder)

    def test_a_mutant_survives_only_what_the_whole_folder_passes(self):
        def filters(path, override=None):
            args = type("Args", (), {"work_dir": "/tmp/mutate-test-unused", "filter": override})
            return mutate.Runner(args).filters(path)

        ogien = filters("effects/efekt_ogien.cpp")
        self.assertEqual(len(ogien), 2)
        self.assertIn("EfektOgien.*", ogien[0])
        self.assertNotIn("EfektSzum.*", ogien[0])
        self.assertEqual(ogien[-1], mutate.gtest_filter("effects/efekt_ogien.cpp"))
        self.assertIn("EfektSzum.*", ogien[-1])
        # No test file of its own: the folder's suites alone.
        self.assertEqual(filters("effects/UEfekty.cpp"), [mutate.gtest_filter("effects/UEfekty.cpp")])
        self.assertEqual(filters("effects/efekt_ogien.cpp", "Only.*"), ["Only.*"])

    def test_suites_come_from_the_scratch_copy_and_stay_fixed_for_the_run(self):
        import tempfile
        with tempfile.TemporaryDirectory() as work:
            tests = Path(work) / "src" / "tests" / "effects"
            tests.mkdir(parents=True)
            (tests / "ogien_test.cpp").write_text("TEST(Built, A) {}\n")
            args = type("Args", (), {"work_dir": work, "filter": None})
            runner = mutate.Runner(args)
            first = runner.filters("effects/efekt_ogien.cpp")
            self.assertEqual(first, ["Built.*:*/Built.*"])
            # A suite added to the tree later is not in the program being tested.
            (tests / "ogien_test.cpp").write_text("TEST(Built, A) {}\nTEST(Later, B) {}\n")
            self.assertEqual(runner.filters("effects/efekt_ogien.cpp"), first)

    def test_the_program_holds_the_mutant_while_its_suites_judge_and_loses_it_after(self):
        # Steps are recorded, not run: which commands a mutant's build and its undoing issue.
        work = "/tmp/mutate-test-unused"
        src = Path(work).resolve() / "src"
        commands = {"lines": [f"c++ -o {folder}.o -c {src}/{folder}/x.cpp" for folder in ("effects", "platform", "app")]
                    + [f"ar qc lib{folder}.a {folder}.o" for folder in ("effects", "platform", "app")],
                    "link": "LINK TESTS", "demo": "LINK PROGRAM"}
        cases = [  # file, filter, whether the program is linked with the mutant
            ("effects/x.cpp", None, False),
            ("platform/x.cpp", None, True),  # the reliability suites start it
            ("app/x.cpp", None, True),
            ("effects/x.cpp", "Only.*", True),  # a filter may name any suite
        ]
        for path, override, linked in cases:
            with self.subTest(path=path, filter=override):
                runner = mutate.Runner(type("Args", (), {"work_dir": work, "filter": override}))
                steps = []
                real_run = mutate.subprocess.run
                mutate.subprocess.run = lambda step, **kw: steps.append(step) or type("R", (), {"returncode": 0})
                try:
                    self.assertTrue(runner.rebuild_directly(path, commands))
                    built, steps[:] = list(steps), []
                    runner.rearchive(path, commands)
                finally:
                    mutate.subprocess.run = real_run
                self.assertEqual("LINK PROGRAM" in built, linked, built)
                self.assertEqual(built[-1], "LINK TESTS")
                # Undone the same way, or the next suite to start the program runs this mutant.
                self.assertEqual(steps, [f"ar qc lib{path.split('/')[0]}.a {path.split('/')[0]}.o"]
                                 + (["LINK PROGRAM"] if linked else []))

    def test_retry_takes_only_what_a_report_lists(self):
        mutants = mutate.file_mutants("x.cpp", "int f(int a) {\n    return a + 1;\n}\n")
        chosen = mutants[1]
        report = f"# 9 of 9 mutants tried\n# survived:\n{chosen.describe()}\nother.cpp:1  statement deleted\n"
        self.assertEqual(mutate.only_listed(mutants, report), [chosen])

    def test_shards_split_the_list_without_overlap_or_loss(self):
        mutants = list(range(11))
        shards = [mutate.take_shard(mutants, mutate.shard_arg(f"{k}/3")) for k in (1, 2, 3)]
        self.assertEqual(sorted(sum(shards, [])), mutants)
        self.assertEqual(shards[1], [1, 4, 7, 10])
        self.assertEqual(mutate.take_shard(mutants, None), mutants)
        for bad in ("0/2", "3/2", "1", "a/b"):
            with self.assertRaises(Exception):
                mutate.shard_arg(bad)


SOURCE = """int f(int a) {
    if (a < 0) return 0;
    return a + 1;
}
int g(int a) {
    if (a < 0) return 0;
    return a * 2 + 1;
}
"""


class UnseenList(unittest.TestCase):
    def matched(self, listing, source=SOURCE):
        entries = mutate.read_unseen(listing)
        known = mutate.UnseenList(entries, read=lambda path: source)
        mutants = mutate.file_mutants("x.cpp", source)
        return {(m.line, m.what) for m in mutants if known.match(m)}, known

    def test_each_way_of_naming_a_mutant(self):
        cases = [  # entry, the mutants (line, change) it names
            ("- return a + 1; | operator + -> -", {(3, "operator + -> -")}),
            ("- return a + 1; | *", {(3, w) for w in ("operator + -> -", "constant 1 -> 2", "constant 1 -> 0")}),
            # The same line twice in the file: both, or the one picked.
            ("- if (a < 0) return 0; | comparison < -> <=", {(2, "comparison < -> <="), (6, "comparison < -> <=")}),
            ("- if (a < 0) return 0; | comparison < -> <= | occurrence 2", {(6, "comparison < -> <=")}),
            # Two changes of one name on a line: the changed line tells them apart.
            ("- if (a < 0) return 0; | => if (a < 1) return 0; | occurrence 1", {(2, "constant 0 -> 1")}),
            ("- return  a * 2 +   1; | constant 2 -> 3", {(7, "constant 2 -> 3")}),  # spaces need not match
            ("- return a + 2; | *", set()),
        ]
        for entry, expected in cases:
            with self.subTest(entry=entry):
                self.assertEqual(self.matched(f"file: x.cpp\nwhy: because\n{entry}\n")[0], expected)

    def test_entries_survive_a_shift_and_report_a_changed_line(self):
        listing = ("# a comment\nfile: x.cpp\nwhy: the first reason,\n  continued\n"
                   "- return a + 1; | operator + -> -\n- if (a < 0) return 0; | statement deleted\n"
                   "why: another\n- return a * 2 + 1; | constant 2 -> 3\nfile: other.cpp\nwhy: r\n- x; | *\n")
        shifted = "// a new first line\n\n" + SOURCE.replace("a * 2 + 1", "a * 3 + 1")
        found, known = self.matched(listing, shifted)
        self.assertEqual(found, {(5, "operator + -> -")})
        self.assertEqual(known.entries[0].why, "the first reason, continued")
        # The changed line's entry names no mutant now; so does the one whose change the tool
        # does not make; the other file's entry is not judged by a run over x.cpp.
        self.assertEqual([e.where for e in known.stale({"x.cpp"})], [6, 8])

    def test_malformed_lists_are_refused_with_their_line(self):
        for listing in ("- a; | *\n",                            # no file: or why: before it
                        "file: x.cpp\nwhy: r\n- a; statement deleted\n",  # no change
                        "file: x.cpp\nwhy: r\n- a; | =>\n",
                        "file: x.cpp\nwhy: r\n- a; | *\n  stray text\n",
                        "file: x.cpp\nsomething else\n"):
            with self.subTest(listing=listing):
                with self.assertRaisesRegex(ValueError, r"^unseen\.txt:\d+: "):
                    mutate.read_unseen(listing)

    def test_the_list_names_only_mutants_the_tool_makes(self):
        # A listed line that has changed must be looked at again: its reason may no longer hold.
        entries = mutate.read_unseen(mutate.UNSEEN.read_text())
        self.assertTrue(entries)
        known = mutate.UnseenList(entries)
        for path in sorted({e.path for e in entries}):
            for m in mutate.file_mutants(path, (mutate.REPO / path).read_text()):
                known.match(m)
        self.assertEqual([f"unseen.txt:{e.where} {e.describe()}" for e in known.stale({e.path for e in entries})], [])


class Report(unittest.TestCase):
    """A run with the compiling and testing stubbed: what it reports of the known mutants."""

    def run_tool(self, listing, outcomes, *extra):
        import contextlib, io, tempfile
        with tempfile.TemporaryDirectory() as work:
            unseen = Path(work) / "unseen.txt"
            unseen.write_text(listing)
            args = mutate.parse_args(["effects/efekt_szum.cpp", "--unseen", str(unseen), "--work-dir", work,
                                      "--quiet", *extra])
            runner = mutate.Runner(args)
            runner.prepare = lambda: None
            runner.baseline = lambda files: {}
            runner.direct_commands = lambda: None
            runner.build_tests = lambda timeout=None: None
            tried = []
            runner.try_mutant = lambda m, limits, commands: tried.append(m) or outcomes(m)
            out = io.StringIO()
            with contextlib.redirect_stdout(out):
                status = runner.main()
            return status, out.getvalue(), tried

    LISTING = ("file: effects/efekt_szum.cpp\nwhy: the tail loop never runs\n"
               "- seed = next_seed(seed); | statement deleted\n- no such line; | *\n")

    def test_known_survivors_are_skipped_and_counted(self):
        status, out, tried = self.run_tool(self.LISTING, lambda m: "survived")
        self.assertEqual(status, 1)  # every other mutant survived the stub
        known = [m for m in tried if m.old.strip() == "seed = next_seed(seed);" and m.what == "statement deleted"]
        self.assertEqual(known, [])
        self.assertIn("# known unseen, skipped: 1 ", out)
        lines = (mutate.REPO / "effects/efekt_szum.cpp").read_text().splitlines()
        line = next(n for n, text in enumerate(lines, 1) if text.strip() == "seed = next_seed(seed);")
        survived = out.split("# survived:\n")[1].split("#")[0].splitlines()
        self.assertEqual(len(survived), len(tried))
        self.assertNotIn(f"effects/efekt_szum.cpp:{line}  statement deleted", survived)
        # The entry whose line is gone is named for review.
        self.assertIn("unseen.txt:4  effects/efekt_szum.cpp: no such line;  [*]", out)

    def test_only_new_survivors_fail_the_run(self):
        def outcome(m):
            return "survived" if "next_seed(seed);" in m.old and m.what == "statement deleted" else "killed"
        status, out, _ = self.run_tool(self.LISTING, outcome, "--known")
        self.assertEqual(status, 0)
        self.assertNotIn("# survived:", out)
        self.assertIn("# known unseen, tried and survived as listed: 1", out)

    def test_a_listed_mutant_the_tests_now_catch_is_named(self):
        status, out, _ = self.run_tool(self.LISTING, lambda m: "killed", "--known")
        self.assertEqual(status, 0)
        caught = out.split("# listed as unseen but caught now (drop their entries):\n")[1].splitlines()[0]
        self.assertRegex(caught, r"^effects/efekt_szum\.cpp:\d+  statement deleted  \(unseen\.txt:3\)$")


if __name__ == "__main__":
    unittest.main()
