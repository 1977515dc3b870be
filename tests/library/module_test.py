"""The Python module tarvik as a user imports it (PYTHONPATH at an installed
prefix, or TARVIK_LIBRARY for a build tree): the docstring's example;
answers of an incremental sequence against the reference solver's (cadical
or minisat) with every model checked and every failed set refuted; the
time limit; the proof file; errors; two solvers in two threads.

When TARVIK_EXPECT_PREFIX is set, the module and the library it loaded must
both come from under that folder.
"""

import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

import tarvik


def reference():
    for name in ("cadical", "minisat"):
        path = shutil.which(name)
        if path:
            return path
    return None


def reference_answer(clauses, units=()):
    """10 or 20: the reference solver on the clauses with units added."""
    solver = reference()
    rows = [list(c) for c in clauses] + [[u] for u in units]
    nvars = max([abs(l) for c in rows for l in c] + [1])
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "p.cnf")
        with open(path, "w") as f:
            f.write("p cnf %d %d\n" % (nvars, len(rows)))
            for c in rows:
                f.write(" ".join(map(str, c + [0])) + "\n")
        args = [solver, "-q", path] if "cadical" in solver else [solver, "-verb=0", path]
        return subprocess.run(args, stdout=subprocess.DEVNULL).returncode


def holds(clauses, model):
    true = set(model)
    return all(any(l in true for l in c) for c in clauses)


def pigeon_hole(pigeons, holes):
    v = lambda p, h: p * holes + h + 1
    cls = [[v(p, h) for h in range(holes)] for p in range(pigeons)]
    for h in range(holes):
        for p in range(pigeons):
            for q in range(p + 1, pigeons):
                cls.append([-v(p, h), -v(q, h)])
    return cls


def random_clauses(rng, nvars, count, length=3):
    return [
        [v if rng.random() < 0.5 else -v for v in rng.sample(range(1, nvars + 1), length)]
        for _ in range(count)
    ]


class Module(unittest.TestCase):
    def test_found_where_expected(self):
        where = os.environ.get("TARVIK_EXPECT_PREFIX")
        if not where:
            self.skipTest("TARVIK_EXPECT_PREFIX not set")
        where = os.path.realpath(where)
        self.assertTrue(os.path.realpath(tarvik.__file__).startswith(where))
        self.assertTrue(os.path.realpath(tarvik._lib._name).startswith(where))

    def test_signature_and_version(self):
        self.assertEqual(tarvik.signature(), "tarvik-lookahead " + tarvik.version())
        self.assertRegex(tarvik.version(), r"^\d+\.\d+\.\d+$")

    def test_docstring_example_runs(self):
        code = re.search(r"::\n\n((?:    .*\n|\n)+)", tarvik.__doc__).group(1)
        lines = [l[4:] for l in code.splitlines()]
        exec("\n".join(lines), {})

    def test_context_manager_and_closed_solver(self):
        with tarvik.Solver([[1], [-1, 2]]) as s:
            self.assertEqual(s.solve(), 10)
            self.assertEqual(s.model(), [1, 2])
            self.assertEqual(s.val(-2), 2)
            self.assertEqual((s.val(7), s.val(-7)), (-7, 7), "never named: false")
        with self.assertRaises(ValueError):
            s.solve()
        s.close()  # twice is fine

    def test_calls_out_of_their_state(self):
        s = tarvik.Solver([[1, 2]])
        with self.assertRaises(ValueError):
            s.model()
        self.assertEqual(s.solve([-1, -2]), 20)
        with self.assertRaises(ValueError):
            s.model()
        self.assertEqual(s.failed(), [-1, -2])
        s.add_clause([3])
        with self.assertRaises(ValueError):
            s.failed()
        s.close()

    def test_bad_literals_add_nothing(self):
        with tarvik.Solver() as s:
            for bad, error in [
                ([1, 0], ValueError),
                ([2**31], ValueError),
                ([-(2**31)], ValueError),
                ([1, "2"], TypeError),
                ([True], TypeError),
                ([1.0], TypeError),
            ]:
                with self.assertRaises(error, msg=repr(bad)):
                    s.add_clause(bad)
            with self.assertRaises(ValueError):
                s.solve(assumptions=[0])
            self.assertEqual(s.vars(), 0, "no literal went in")
            self.assertEqual(s.solve(), 10)

    def test_incremental_answers_agree_with_the_reference(self):
        if not reference():
            self.skipTest("no reference solver")
        rng = random.Random(11)
        nvars = 40
        clauses = random_clauses(rng, nvars, 120)
        counts = {10: 0, 20: 0}
        with tarvik.Solver(clauses) as s:
            for step in range(80):
                if step % 2:
                    more = random_clauses(rng, nvars, 1, rng.choice([3, 4]))
                    for c in more:
                        s.add_clause(c)
                    clauses += more
                assumed = [rng.choice([1, -1]) * rng.randint(1, nvars) for _ in range(rng.randint(0, 6))]
                r = s.solve(assumptions=assumed)
                self.assertEqual(r, reference_answer(clauses, assumed), "step %d" % step)
                counts[r] += 1
                if r == 10:
                    model = s.model()
                    self.assertEqual(len(model), s.vars())
                    self.assertTrue(holds(clauses + [[a] for a in assumed], model))
                else:
                    failed = s.failed()
                    self.assertTrue(set(failed) <= set(assumed))
                    self.assertEqual(reference_answer(clauses, failed), 20)
            self.assertEqual(s.stats()["solves"], 80)
        self.assertGreater(counts[10], 10)
        self.assertGreater(counts[20], 10)

    def test_time_limit(self):
        with tarvik.Solver(pigeon_hole(12, 11)) as s:
            self.assertEqual(s.solve(time=0.2), 0)
            self.assertEqual(s.solve(assumptions=[1, -1]), 20, "no limit left behind")
            for bad in (0, -1, float("nan"), float("inf")):
                with self.assertRaises(ValueError, msg=repr(bad)):
                    s.solve(time=bad)
            self.assertEqual(s.solve(assumptions=[2, -2], time=5), 20)

    def test_options_statistics_errors(self):
        with tarvik.Solver(random_clauses(random.Random(3), 60, 250)) as s:
            s.set_option("double-lookahead", 0)
            s.set_option("jump-depth", 4)
            self.assertEqual(s.option("jump-depth"), 4)
            self.assertEqual(s.option("necessary"), 1)
            with self.assertRaisesRegex(tarvik.TarvikError, "no option"):
                s.set_option("no-such-switch", 1)
            with self.assertRaisesRegex(tarvik.TarvikError, "16"):
                s.set_option("jump-depth", 17)
            for call in (lambda: s.set_option("necessary\0x", 0), lambda: s.option("necessary\0x")):
                with self.assertRaises(ValueError):
                    call()
            self.assertEqual(s.option("necessary"), 1)
            self.assertIn(s.solve(), (10, 20))
            stats = s.stats()
            self.assertEqual(stats["solves"], 1)
            self.assertGreater(stats["lookaheads"], 0)
            self.assertEqual(stats["double_lookaheads"], 0)
        with tarvik.Solver(random_clauses(random.Random(3), 60, 250)) as s:
            s.set_memory_limit(1000)
            with self.assertRaises(tarvik.TarvikError):
                s.solve()

    def test_proof_file(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "proof.drat")
            with tarvik.Solver(pigeon_hole(5, 4)) as s:
                s.set_proof(path)
                self.assertEqual(s.solve(), 20)
                with self.assertRaises(tarvik.TarvikError):
                    s.set_proof(path)  # only before the first solve
            with open(path) as f:
                lines = f.read().splitlines()
            self.assertGreater(len(lines), 1)
            self.assertIn("0", lines, "the empty clause")
            with tarvik.Solver() as s:
                with self.assertRaisesRegex(tarvik.TarvikError, "cannot be opened"):
                    s.set_proof(os.path.join(d, "no", "such", "dir"))
                # the cause quotes the path as the file system has it
                with self.assertRaisesRegex(tarvik.TarvikError, "cannot be opened"):
                    s.set_proof(os.path.join(os.fsencode(d), b"no\xff", b"p"))
                with self.assertRaises(ValueError, msg="cut short at the NUL"):
                    s.set_proof(os.path.join(d, "p\0.drat"))
                self.assertFalse(os.path.exists(os.path.join(d, "p")))
        if os.access("/dev/full", os.W_OK):
            for time in (None, 100):
                with tarvik.Solver(pigeon_hole(8, 7)) as s:
                    s.set_proof("/dev/full")
                    with self.assertRaisesRegex(
                        tarvik.TarvikError, "could not be written", msg="time=%s" % time
                    ):
                        s.solve(time=time)

    def test_two_solvers_in_threads(self):
        problems = [random_clauses(random.Random(k), 70, 290) for k in (1, 2)]

        def run(clauses):
            with tarvik.Solver(clauses) as s:
                r = s.solve()
                return r, s.model() if r == 10 else [], s.stats()

        alone = [run(p) for p in problems]
        together = [None, None]
        threads = [
            threading.Thread(target=lambda k=k: together.__setitem__(k, run(problems[k])))
            for k in (0, 1)
        ]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(together, alone)

    def test_library_not_found_is_an_import_error(self):
        env = dict(os.environ, TARVIK_LIBRARY="/nonexistent/libtarvik.so.1")
        r = subprocess.run(
            [sys.executable, "-c", "import tarvik"], env=env, capture_output=True, text=True
        )
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("ImportError", r.stderr)
        self.assertIn("TARVIK_LIBRARY", r.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
