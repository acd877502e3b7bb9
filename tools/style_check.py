#!/usr/bin/env python3
"""The style of changed C++ code: clang-format over the changed lines, clang-tidy over the changed files.

"Changed" is measured from the commit named in .style-base at the top of the tree, to the
working tree (committed or not, and new files git does not ignore). The base stays put, so the
check gives the same answer on any clone of the same commit; moving it forward (once the lines
changed since are formatted) keeps the check short.

  style_check.py check  --source DIR --build DIR   the CTest test style_check
  style_check.py format --source DIR               scripts/format: formats the changed lines

check prints the diff clang-format wants and clang-tidy's findings, and exits 1 on any; it
exits 77 (skipped, and says so) only when there is no git history to measure from: not a git
checkout, or a shallow clone without the base commit.
"""

import argparse
import concurrent.futures
import difflib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
FORMATTED = ('.c', '.cpp', '.h')
COMPILED = ('.c', '.cpp')


def git(source, *args, check=True):
    done = subprocess.run(['git', '-C', source, '-c', 'core.quotepath=off', *args],
                          capture_output=True, text=True)
    if check and done.returncode != 0:
        raise SystemExit(f"git {' '.join(args)} failed: {done.stderr.strip()}")
    return done


def read_base(source):
    """The commit named in .style-base: the first line that is not a comment."""
    with open(os.path.join(source, '.style-base'), encoding='utf-8') as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith('#'):
                return line
    raise SystemExit('.style-base names no commit')


def history_or_reason(source, base):
    """None when the base commit can be compared with; else why the check cannot run."""
    if shutil.which('git') is None:
        return 'git is not installed'
    inside = git(source, 'rev-parse', '--show-toplevel', check=False)
    if inside.returncode != 0:
        return f'{source} is not a git checkout'
    if os.path.realpath(inside.stdout.strip()) != os.path.realpath(source):
        return f'{source} is not the top of its own git checkout'
    if git(source, 'rev-parse', '--verify', '-q', base + '^{commit}', check=False).returncode == 0:
        return None
    shallow = git(source, 'rev-parse', '--is-shallow-repository', check=False).stdout.strip()
    if shallow == 'true':
        return f'the clone is shallow and lacks the base commit {base}'
    raise SystemExit(f'the base commit {base} in .style-base is not in this history')


def changed_lines(source, base):
    """{path: [(first, last), ...]} of the C++ files changed since base; None: the whole file."""
    diff = git(source, 'diff', '-U0', '-M', '--no-color', '--no-ext-diff', '--diff-filter=AMR',
               '--src-prefix=a/', '--dst-prefix=b/', base, '--').stdout
    changed = {}
    path = None
    for line in diff.splitlines():
        if line.startswith('+++ '):
            path = line[6:] if line.startswith('+++ b/') else None
            if path is not None and path.endswith(FORMATTED):
                changed.setdefault(path, [])
            else:
                path = None
        elif path is not None and line.startswith('@@'):
            m = re.match(r'@@ -\S+ \+(\d+)(?:,(\d+))? @@', line)
            first, count = int(m.group(1)), int(m.group(2) or '1')
            # Lines only removed: the line now at that place may need joining or reflowing.
            if first > 0:
                changed[path].append((first, first + max(count, 1) - 1))
    untracked = git(source, 'ls-files', '--others', '--exclude-standard').stdout.splitlines()
    for path in untracked:
        if path.endswith(FORMATTED):
            changed[path] = None
    return {p: r for p, r in changed.items() if r is None or r}


def tool(name):
    found = shutil.which(os.environ.get(name.upper().replace('-', '_'), name))
    if found is None:
        raise SystemExit(f'{name} is not installed (scripts/setup tests installs it)')
    return found


def formatted(source, clang_format, path, ranges):
    """(current text, text with the changed lines formatted)."""
    with open(os.path.join(source, path), encoding='utf-8') as f:
        text = f.read()
    command = [clang_format, '--style=file', '--assume-filename=' + os.path.join(source, path)]
    for first, last in ranges or []:
        command.append(f'--lines={first}:{last}')
    done = subprocess.run(command, input=text, capture_output=True, text=True, cwd=source)
    if done.returncode != 0:
        raise SystemExit(f'clang-format failed on {path}: {done.stderr.strip()}')
    return text, done.stdout


def format_findings(source, changed):
    clang_format = tool('clang-format')
    diffs = []
    for path, ranges in sorted(changed.items()):
        old, new = formatted(source, clang_format, path, ranges)
        if old != new:
            diffs.append(''.join(difflib.unified_diff(old.splitlines(True), new.splitlines(True),
                                                      'a/' + path, 'b/' + path)))
    return diffs


# The build compiles most files in batches (CMake's unity files, which #include them); a
# file of a batch is checked with its batch's command.
DIAGNOSTIC = re.compile(r'^\S+:\d+:\d+: (?:warning|error): .* \[([\w.,-]+)\]$', re.M)
UNITY_INCLUDE = re.compile(r'^#include "(.+)"\s*$', re.M)


def compile_entries(build):
    """{real path of a source: its compile_commands.json entry}."""
    database = os.path.join(build, 'compile_commands.json')
    if not os.path.exists(database):
        raise SystemExit(f'{database} is missing: build first (scripts/build)')
    with open(database, encoding='utf-8') as f:
        entries = json.load(f)
    by_source = {}
    for entry in entries:
        file = os.path.realpath(os.path.join(entry['directory'], entry['file']))
        by_source[file] = entry
        if '/Unity/unity_' in file and os.path.exists(file):
            with open(file, encoding='utf-8') as unity:
                for included in UNITY_INCLUDE.findall(unity.read()):
                    by_source.setdefault(os.path.realpath(included), entry)
    return by_source


def tidy_command(entry, source_file, scratch):
    """The entry's compiler arguments for source_file alone, without what only the compiler
    that built it understands: its precompiled header (clang reads a copy of the header text
    instead, away from GCC's binary beside it), -Werror (clang-tidy would report clang's own
    warnings as errors)."""
    args = entry.get('arguments') or shlex.split(entry['command'])
    out = [args[0]]
    skip = False
    for i, arg in enumerate(args[1:], 1):
        if skip:
            skip = False
            continue
        if arg == '-o':
            skip = True
        elif arg == '-include' and args[i + 1].endswith('cmake_pch.hxx'):
            header = os.path.join(entry['directory'], args[i + 1])
            copy = os.path.join(scratch, 'pch_' + re.sub(r'\W', '_', header))
            if not os.path.exists(copy):
                shutil.copyfile(header, copy)
            out += ['-include', copy]
            skip = True
        elif arg in ('-Werror', '-Winvalid-pch') or arg.startswith('-fpch-') or arg == '-c':
            continue
        elif os.path.realpath(os.path.join(entry['directory'], arg)) == os.path.realpath(
                os.path.join(entry['directory'], entry['file'])):
            continue
        else:
            out.append(arg)
    return out + ['-c', source_file]


def tidy_findings(source, build, changed, jobs):
    clang_tidy = tool('clang-tidy')
    entries = compile_entries(build)
    real = {p: os.path.realpath(os.path.join(source, p)) for p in changed}
    targets = [p for p in changed if p.endswith(COMPILED)]
    # A changed header is checked through the file of its own name, when that one is built.
    for path in changed:
        if path.endswith('.h'):
            for ext in COMPILED:
                sibling = path[:-2] + ext
                if sibling not in targets and os.path.realpath(os.path.join(source, sibling)) in entries:
                    targets.append(sibling)
                    real[sibling] = os.path.realpath(os.path.join(source, sibling))
    notes = []
    headers = [re.escape(real[p]) for p in changed if p.endswith('.h')]
    header_filter = '^(' + '|'.join(headers) + ')$' if headers else '^$'
    findings = []
    with tempfile.TemporaryDirectory() as scratch:
        database = []
        for path in sorted(targets):
            entry = entries.get(real[path])
            if entry is None:
                notes.append(f'{path}: not compiled in this build, not checked by clang-tidy')
                continue
            database.append({'directory': entry['directory'], 'file': real[path],
                             'arguments': tidy_command(entry, real[path], scratch)})
        with open(os.path.join(scratch, 'compile_commands.json'), 'w', encoding='utf-8') as f:
            json.dump(database, f)

        def run(item):
            done = subprocess.run([clang_tidy, '--quiet', '-p', scratch, '--warnings-as-errors=*',
                                   '--header-filter=' + header_filter, item['file']],
                                  capture_output=True, text=True, cwd=source)
            return item['file'], done

        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            for file, done in pool.map(run, database):
                if done.returncode == 0:
                    continue
                report = (done.stdout + done.stderr).strip()
                names = {n for m in DIAGNOSTIC.finditer(report) for n in m.group(1).split(',')}
                names.discard('-warnings-as-errors')
                if names == {'clang-diagnostic-error'}:
                    # GCC builds it, but this clang cannot parse it (a C++20 feature it lacks,
                    # such as a lambda capturing a structured binding): said, not held against it.
                    first = next(m.group(0) for m in DIAGNOSTIC.finditer(report))
                    notes.append(f'{os.path.relpath(file, source)}: clang cannot compile it, not checked by '
                                 f'clang-tidy:\n  {first}')
                else:
                    findings.append(report or f'{file}: clang-tidy exited with {done.returncode}')
    return notes, findings, len(database)


def check(args):
    source = os.path.realpath(args.source)
    base = read_base(source)
    reason = history_or_reason(source, base)
    if reason:
        print(f'style check skipped: {reason}')
        return SKIPPED
    started = time.monotonic()
    changed = changed_lines(source, base)
    print(f'{len(changed)} C++ files changed since {base[:12]}')
    diffs = format_findings(source, changed)
    formatted_at = time.monotonic()
    notes, findings, tidied = tidy_findings(source, args.build, changed, args.jobs)
    for note in notes:
        print(note)
    print(f'clang-format: {len(diffs)} files to format ({formatted_at - started:.1f} s); '
          f'clang-tidy: {tidied} files, {len(findings)} with findings '
          f'({time.monotonic() - formatted_at:.1f} s on {args.jobs} jobs)')
    if diffs:
        print('\nThe changed lines are not formatted (scripts/format formats them):\n')
        print('\n'.join(diffs))
    if findings:
        print('\nclang-tidy (checks in .clang-tidy):\n')
        print('\n\n'.join(findings))
    return 1 if diffs or findings else 0


def format_changed(args):
    source = os.path.realpath(args.source)
    base = read_base(source)
    reason = history_or_reason(source, base)
    if reason:
        raise SystemExit(f'cannot tell what changed: {reason}')
    clang_format = tool('clang-format')
    for path, ranges in sorted(changed_lines(source, base).items()):
        old, new = formatted(source, clang_format, path, ranges)
        if old != new:
            with open(os.path.join(source, path), 'w', encoding='utf-8') as f:
                f.write(new)
            print(f'formatted {path}')
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    sub = parser.add_subparsers(dest='command', required=True)
    c = sub.add_parser('check')
    c.add_argument('--source', required=True)
    c.add_argument('--build', required=True)
    c.add_argument('--jobs', type=int, default=os.cpu_count() or 2)
    f = sub.add_parser('format')
    f.add_argument('--source', required=True)
    args = parser.parse_args()
    return check(args) if args.command == 'check' else format_changed(args)


if __name__ == '__main__':
    sys.exit(main())
