#!/usr/bin/env python3
"""Runs scripts/check_deps on a small source tree and on edits of it: the check must fail on
each way of breaking the folder graph and pass once the tree keeps to it."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "scripts", "check_deps")
FIXTURE = os.path.join(HERE, "fixture")
BAD_INCLUDE = '#include "runtime/display/screen_buffer.h"\n'


def run_check(root):
    done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return done.returncode, done.stderr


def edit(root, path, old, new):
    full = os.path.join(root, path)
    text = ""
    if os.path.exists(full):
        with open(full) as f:
            text = f.read()
    if old not in text:
        raise AssertionError(f"{path} has no {old!r}")
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(text.replace(old, new, 1) if old else new)


class CheckDepsTest(unittest.TestCase):
    def copy_of_fixture(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        return shutil.copytree(FIXTURE, os.path.join(scratch.name, "tree"))

    def setUp(self):
        self.root = self.copy_of_fixture()

    def test_the_fixtures_wrong_include_fails_the_check(self):
        status, errors = run_check(FIXTURE)
        self.assertEqual(status, 1, errors)
        self.assertIn("runtime/dbf/table.cpp:2: includes runtime/display/screen_buffer.h: "
                      "dbf may not depend on display", errors)

    def test_without_the_wrong_include_the_tree_passes(self):
        edit(self.root, "runtime/dbf/table.cpp", BAD_INCLUDE, "")
        status, errors = run_check(self.root)
        self.assertEqual((status, errors), (0, ""))

    def test_a_new_file_that_keeps_to_the_graph_passes_unlisted(self):
        edit(self.root, "runtime/dbf/table.cpp", BAD_INCLUDE, "")
        edit(self.root, "runtime/dbf/memo.cpp", "",
             '#include "runtime/base/status.h"\n#include "runtime/dbf/table.h"\n')
        self.assertEqual(run_check(self.root), (0, ""))

    def test_each_fault_is_found(self):
        cases = [
            # (file, text replaced, replacement, message expected)
            ("runtime/dbf/CMakeLists.txt", "PUBLIC base", "PUBLIC base PRIVATE display",
             "dbf lists display, which none of its files include"),
            ("runtime/dbf/CMakeLists.txt", "PUBLIC base", "PRIVATE base",
             "dbf lists base PRIVATE, but its headers include it"),
            ("runtime/dbf/CMakeLists.txt", "PUBLIC base", "",
             "dbf does not list base, which its files include"),
            ("runtime/dbf/CMakeLists.txt", "PUBLIC base", "PUBLIC base somewhere",
             "links somewhere, which is no folder's library"),
            ("runtime/base/status.h", "struct", "#include <curses.h>\nstruct",
             "runtime/base/status.h:2: includes <curses.h>: only the terminal back end"),
            ("runtime/base/status.h", "struct", '#include "nowhere/thing.h"\nstruct',
             "includes nowhere/thing.h, of no known folder"),
            ("lost/stray.cpp", "", "int stray;\n", "lost/stray.cpp: belongs to no folder"),
        ]
        for path, old, new, message in cases:
            with self.subTest(path=path, new=new):
                self.root = self.copy_of_fixture()
                edit(self.root, "runtime/dbf/table.cpp", BAD_INCLUDE, "")
                edit(self.root, path, old, new)
                status, errors = run_check(self.root)
                self.assertEqual(status, 1, errors)
                self.assertIn(message, errors)


if __name__ == "__main__":
    unittest.main()
