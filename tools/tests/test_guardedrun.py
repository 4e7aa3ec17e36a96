"""The runner of the Python tests (guardedrun.py): a module in which no test
ran fails, as the C++ test programs do, and every skipped test is named."""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))

MODULES = {
    "all_skip": """
        import unittest
        class Needs(unittest.TestCase):
            @unittest.skip("needs root")
            def test_one(self):
                pass
            @unittest.skip("needs a display")
            def test_two(self):
                pass
        """,
    "class_skip": """
        import unittest
        @unittest.skipUnless(False, "no kernel socket table")
        class Needs(unittest.TestCase):
            def test_one(self):
                pass
        """,
    "empty": """
        import unittest
        def helper():
            return 1
        """,
    "half_skip": """
        import unittest
        class Half(unittest.TestCase):
            def test_ran(self):
                self.assertEqual(2, 1 + 1)
            @unittest.skip("needs root")
            def test_skipped(self):
                pass
        """,
    "failing": """
        import unittest
        class Fails(unittest.TestCase):
            def test_wrong(self):
                self.assertEqual(3, 1 + 1)
            @unittest.skip("needs root")
            def test_skipped(self):
                pass
        """,
}


class GuardedRun(unittest.TestCase):
    def run_module(self, name):
        folder = self.enterContext(tempfile.TemporaryDirectory())
        with open(os.path.join(folder, name + ".py"), "w", encoding="utf-8") as out:
            out.write(textwrap.dedent(MODULES[name]))
        run = subprocess.run([sys.executable, os.path.join(HERE, "guardedrun.py"), name], cwd=folder,
                             capture_output=True, text=True, timeout=120,
                             env=dict(os.environ, PYTHONPATH=folder, PYTHONDONTWRITEBYTECODE="1"))
        return run.returncode, run.stdout + run.stderr

    def test_a_module_that_tests_nothing_fails(self):
        cases = [
            ("every test skipped", "all_skip", ["no test ran in all_skip (2 skipped)",
                                                "[  SKIPPED ] all_skip.Needs.test_two (needs a display)\n"]),
            ("its class skipped", "class_skip", ["no test ran in class_skip (1 skipped)",
                                                 "[  SKIPPED ] class_skip.Needs.test_one (no kernel socket table)\n"]),
            ("no test at all", "empty", ["no test ran in empty (0 skipped)"]),
        ]
        for what, name, said in cases:
            with self.subTest(what):
                code, output = self.run_module(name)
                self.assertEqual(1, code, output)
                for line in said:
                    self.assertIn(line, output)

    def test_a_test_that_ran_passes_and_each_skipped_one_is_named(self):
        code, output = self.run_module("half_skip")
        self.assertEqual(0, code, output)
        self.assertIn("[  SKIPPED ] half_skip.Half.test_skipped (needs root)\n", output)
        self.assertNotIn("SKIPPED ] half_skip.Half.test_ran", output)

    def test_a_failing_test_fails_the_run(self):
        code, output = self.run_module("failing")
        self.assertEqual(1, code, output)
        self.assertIn("[  SKIPPED ] failing.Fails.test_skipped (needs root)\n", output)

if __name__ == "__main__":
    unittest.main()
