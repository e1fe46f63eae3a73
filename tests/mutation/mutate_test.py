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


if __name__ == "__main__":
    unittest.main()
