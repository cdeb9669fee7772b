"""scripts/check-docs against small trees: each kind of drift it must find, and a tree it must pass."""
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = sys.argv.pop(1)


def tree(files):
    root = pathlib.Path(tempfile.mkdtemp())
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
        if name.startswith("scripts/"):
            path.chmod(0o755)
    (root / "CMakeLists.txt").write_text("add_executable(booth main.cpp)\n")
    (root / "CMakePresets.json").write_text("{}")
    return root


def check(root):
    done = subprocess.run([sys.executable, CHECK, str(root)], capture_output=True, text=True)
    return done.returncode, done.stdout


BASE = {
    "scripts/run": "case $1 in --simulated) ;; esac\n",
    "app/storage/CMakeLists.txt": "mivo_add_gtest(storage_test SOURCES a_test.cpp)\n",
    "app/storage/store.h": "",
    "docs/guide.md": "See `app/storage/store.h`.\n",
}


class CheckDocsTest(unittest.TestCase):
    def test_a_tree_that_names_only_what_exists_passes(self):
        readme = ("Run `scripts/run --simulated`; [guide](docs/guide.md).\n"
                  "```sh\ncmake --build build/ci --target storage_test\n"
                  "ctest --test-dir build/ci -L storage\n```\n")
        status, out = check(tree({**BASE, "README.md": readme}))
        self.assertEqual((status, out), (0, ""))

    def test_each_kind_of_drift_is_found(self):
        cases = [
            ("a missing file", "See `app/storage/gone.h`.", "app/storage/gone.h"),
            ("a missing script", "Run `scripts/deploy`.", "scripts/deploy"),
            ("a flag no script reads", "Run `scripts/run --turbo`.", "--turbo"),
            ("a missing target", "```sh\ncmake --build b --target nothing_test\n```", "nothing_test"),
            ("a missing label", "```sh\nctest --test-dir b -L kitchen\n```", "kitchen"),
            ("a broken link", "[x](docs/missing.md)", "docs/missing.md"),
            ("a missing picture", "![x](docs/images/a.png)", "docs/images/a.png"),
        ]
        for what, readme, named in cases:
            with self.subTest(what):
                status, out = check(tree({**BASE, "README.md": readme + "\n"}))
                self.assertEqual(status, 1)
                self.assertIn(named, out)

    def test_a_script_that_cannot_be_run_is_found(self):
        root = tree({**BASE, "README.md": "Run `scripts/run`.\n"})
        os.chmod(root / "scripts" / "run", 0o644)
        status, out = check(root)
        self.assertEqual(status, 1)
        self.assertIn("scripts/run is not executable", out)


if __name__ == "__main__":
    unittest.main()
