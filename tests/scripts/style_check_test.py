#!/usr/bin/env python3
"""The style check (tools/style_check.py) on a small git repository of its own: what it holds
to the style (changed lines, changed files, new files), what it finds, and when it skips.

  style_check_test.py <source dir>   (the project's .clang-format and .clang-tidy are used)
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.realpath(sys.argv.pop(1)) if len(sys.argv) > 1 else None
SCRIPT = os.path.join(SOURCE or '', 'tools', 'style_check.py')

FORMATTED = '''#include <string>

namespace demo {

int twice(int x) { return 2 * x; }

}  // namespace demo
'''

# Written before the base: the check leaves lines nobody has changed alone.
OLD_UNFORMATTED = FORMATTED.replace('int twice(int x) { return 2 * x; }', 'int  twice( int x ){return 2*x;}')

USE_AFTER_MOVE = '''std::string joined(std::string s) {
  std::string t = std::move(s);
  return s + t;
}
'''
# Clang warns of the unused field (GCC does not): the build's -Werror must not make that a finding.
CLEAN = '''std::string joined(const std::string& s) { return s + s; }

class Holder {
 public:
  int one() const { return 1; }

 private:
  int kept_ = 0;
};
'''


def git(cwd, *args):
    subprocess.run(['git', '-c', 'user.name=t', '-c', 'user.email=t@t', '-c', 'init.defaultBranch=main', *args],
                   cwd=cwd, check=True, capture_output=True)


class Fixture:
    """A repository with the project's style files, src/a.cpp and .style-base at its first commit;
    a compile database in build/ compiles src/a.cpp through a unity file, as the project's build does,
    with a header precompiled by another compiler beside the one it includes."""

    def __init__(self, root, a_cpp=FORMATTED):
        self.root = root
        os.makedirs(os.path.join(root, 'src'))
        for name in ('.clang-format', '.clang-tidy'):
            shutil.copy(os.path.join(SOURCE, name), root)
        self.write('src/a.cpp', a_cpp)
        git(root, 'init', '-q')
        git(root, 'add', '-A')
        git(root, 'commit', '-qm', 'first')
        self.base = subprocess.run(['git', 'rev-parse', 'HEAD'], cwd=root, capture_output=True, text=True,
                                   check=True).stdout.strip()
        self.write('.style-base', '# base\n' + self.base + '\n')
        self.write('.gitignore', '/build/\n')
        git(root, 'add', '-A')
        git(root, 'commit', '-qm', 'base')
        build = os.path.join(root, 'build')
        unity = os.path.join(build, 'Unity', 'unity_0_cxx.cxx')
        pch = os.path.join(build, 'pch', 'cmake_pch.hxx')
        self.write(unity, f'#include "{os.path.join(root, "src", "a.cpp")}"\n')
        self.write(pch, '#pragma GCC system_header\n#include <utility>\n')
        self.write(pch + '.gch', 'not a precompiled header clang can read\n')
        command = f'c++ -std=c++20 -Wall -Werror -Winvalid-pch -include {pch} -o Unity/unity_0_cxx.cxx.o -c {unity}'
        self.write(os.path.join(build, 'compile_commands.json'),
                   json.dumps([{'directory': build, 'command': command, 'file': unity}]))

    def write(self, path, text):
        path = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)

    def commit(self, path, text):
        self.write(path, text)
        git(self.root, 'add', '-A')
        git(self.root, 'commit', '-qm', 'change')

    def check(self, root=None, build=None):
        root = root or self.root
        done = subprocess.run([sys.executable, SCRIPT, 'check', '--source', root, '--build',
                               build or os.path.join(self.root, 'build'), '--jobs', '2'],
                              capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


@unittest.skipIf(SOURCE is None, 'needs the source dir')
class StyleCheckTest(unittest.TestCase):

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix='style_check_test.')
        self.addCleanup(shutil.rmtree, self.tmp)

    def fixture(self, a_cpp=FORMATTED):
        return Fixture(os.path.join(self.tmp, 'repo'), a_cpp)

    def test_format_of_changed_lines(self):
        # (what the change does, whether the check passes, text its report must hold)
        cases = [
            ('a badly formatted function committed',
             lambda f: f.commit('src/a.cpp', FORMATTED + 'int  thrice( int x ){return 3*x;}\n'),
             1, '+int thrice(int x) { return 3 * x; }'),
            ('a formatted function committed',
             lambda f: f.commit('src/a.cpp', FORMATTED + 'int thrice(int x) { return 3 * x; }\n'), 0, ''),
            ('a badly formatted line not yet committed',
             lambda f: f.write('src/a.cpp', FORMATTED.replace('2 * x', '2*x')), 1, '-int twice(int x) { return 2*x; }'),
            ('a new file git does not know yet',
             lambda f: f.write('src/b.h', '#pragma once\nint  b();\n'), 1, '+int b();'),
            ('a badly formatted file of another kind', lambda f: f.commit('src/notes.txt', 'int  b( );\n'), 0, ''),
        ]
        for name, change, code, text in cases:
            with self.subTest(name):
                shutil.rmtree(os.path.join(self.tmp, 'repo'), ignore_errors=True)
                f = self.fixture()
                change(f)
                rc, out = f.check()
                self.assertEqual(rc, code, out)
                self.assertIn(text, out)

    def test_lines_older_than_the_base_are_left_alone(self):
        f = self.fixture(OLD_UNFORMATTED)
        f.commit('src/a.cpp', OLD_UNFORMATTED + 'int thrice(int x) { return 3 * x; }\n')
        rc, out = f.check()
        self.assertEqual(rc, 0, out)
        f.commit('src/a.cpp', OLD_UNFORMATTED.replace('2*x', '4*x'))
        rc, out = f.check()
        self.assertEqual(rc, 1, out)
        self.assertIn('+int twice(int x) { return 4 * x; }', out)

    def test_clang_tidy_over_changed_files(self):
        # The file is compiled in a batch (the unity file) with a header precompiled by GCC:
        # a finding is reported through the batch's command, and a clean change passes.
        for name, body, code, text in [
            ('a use after move', USE_AFTER_MOVE, 1, 'bugprone-use-after-move'),
            ('no finding', CLEAN, 0, 'clang-tidy: 1 files, 0 with findings'),
        ]:
            with self.subTest(name):
                shutil.rmtree(os.path.join(self.tmp, 'repo'), ignore_errors=True)
                f = self.fixture()
                f.commit('src/a.cpp', FORMATTED.replace('}  // namespace demo', body + '\n}  // namespace demo'))
                rc, out = f.check()
                self.assertEqual(rc, code, out)
                self.assertIn(text, out)

    def test_a_changed_file_the_build_does_not_compile_is_named(self):
        f = self.fixture()
        f.commit('src/c.cpp', 'int c() { return 1; }\n')
        rc, out = f.check()
        self.assertEqual(rc, 0, out)
        self.assertIn('src/c.cpp: not compiled in this build', out)

    def test_skips_only_without_history(self):
        f = self.fixture()
        f.commit('src/a.cpp', FORMATTED + 'int  thrice( int x ){return 3*x;}\n')
        # A copy without .git: nothing to measure from.
        plain = os.path.join(self.tmp, 'plain')
        shutil.copytree(f.root, plain, ignore=shutil.ignore_patterns('.git'))
        rc, out = f.check(plain)
        self.assertEqual(rc, 77, out)
        self.assertIn('style check skipped', out)
        # A shallow clone without the base commit.
        shallow = os.path.join(self.tmp, 'shallow')
        git(self.tmp, 'clone', '-q', '--depth', '1', 'file://' + f.root, shallow)
        rc, out = f.check(shallow)
        self.assertEqual(rc, 77, out)
        self.assertIn('shallow', out)
        # A full history that lacks the base is an error, never a pass or a skip.
        f.commit('.style-base', '0123456789abcdef0123456789abcdef01234567\n')
        rc, out = f.check()
        self.assertNotIn(rc, (0, 77), out)
        self.assertIn('not in this history', out)

    def test_format_command_makes_the_check_pass(self):
        f = self.fixture(OLD_UNFORMATTED)
        f.commit('src/a.cpp', OLD_UNFORMATTED + 'int  thrice( int x ){return 3*x;}\n')
        f.write('src/b.h', '#pragma once\nint  b();\n')
        done = subprocess.run([sys.executable, SCRIPT, 'format', '--source', f.root], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(f.root, 'src', 'a.cpp'), encoding='utf-8') as a:
            text = a.read()
        # Only the changed line is formatted; the older one stays as it was.
        self.assertIn('int thrice(int x) { return 3 * x; }', text)
        self.assertIn('int  twice( int x ){return 2*x;}', text)
        rc, out = f.check()
        self.assertEqual(rc, 0, out)


if __name__ == '__main__':
    unittest.main()
