"""Runs one module of Python tests as ctest does (unittest, verbosely), but a
run in which no test ran fails, as the C++ test programs' main does: a module
whose tests all skipped (one that needs root, run as another user) or that
holds none would otherwise pass while testing nothing. Each skipped test is
named on a line "[  SKIPPED ] module.Class.test (reason)", the C++ tests'
own mark, so the list of skipped tests finds it among theirs.

    python3 guardedrun.py MODULE
"""

import sys
import unittest


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: guardedrun.py MODULE\n")
        return 2
    suite = unittest.defaultTestLoader.loadTestsFromName(argv[1])
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    for test, reason in result.skipped:
        print("[  SKIPPED ] %s (%s)" % (test.id(), reason))
    if result.testsRun - len(result.skipped) <= 0:
        print("guardedrun: no test ran in %s (%d skipped); a run that tests nothing fails"
              % (argv[1], len(result.skipped)))
        return 1
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
