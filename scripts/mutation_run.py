#!/usr/bin/env python3
"""Makes one-token changes to the code one at a time and runs the tests against each.

Each line of the list (scripts/mutations/recovery.txt) names a file, a piece of text that
occurs there exactly once and what it becomes. For every change the file is rewritten, the
build brought up to date, the tests run (stopping at the first failure, each with a
timeout) and the file put back. A change that no test notices is one the tests do not pin.

Slow (a build and a test run per change): not part of CI. Run it on a tree of its own, for
instance an export of the commit to study:

  git archive HEAD | (mkdir -p /tmp/mut && tar -x -C /tmp/mut)
  cmake -S /tmp/mut --preset core && cmake --build /tmp/mut/build-core -j6
  scripts/mutation_run.py --source /tmp/mut --build /tmp/mut/build-core
"""

import argparse
import pathlib
import subprocess
import sys
import time


def read_list(path):
    mutations = []
    for number, line in enumerate(path.read_text().splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        file, _, change = line.partition(" => ")
        old, _, new = change.partition(" -> ")
        if not old or not _:
            sys.exit(f"{path}:{number}: expected 'file => old -> new'")
        mutations.append((number, file.strip(), old, new))
    return mutations


def run(command, timeout):
    try:
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout,
                              text=True)
        return done.returncode, done.stdout
    except subprocess.TimeoutExpired as expired:
        return None, expired.stdout or ""


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = pathlib.Path(__file__).resolve().parent
    parser.add_argument("--list", type=pathlib.Path, default=here / "mutations" / "recovery.txt")
    parser.add_argument("--source", type=pathlib.Path, default=here.parent)
    parser.add_argument("--build", type=pathlib.Path, required=True, help="a configured build of --source")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--timeout", type=int, default=300, help="seconds per test")
    parser.add_argument("--exclude", default="^(ui|package)", help="ctest -E: tests left out")
    parser.add_argument("--select", help="ctest -R: run only these tests")
    parser.add_argument("--only", help="run only the mutations whose list line numbers are given (1,5,9)")
    args = parser.parse_args()

    mutations = read_list(args.list)
    if args.only:
        wanted = {int(n) for n in args.only.split(",")}
        mutations = [m for m in mutations if m[0] in wanted]
    results = {"caught": [], "survived": [], "unbuilt": [], "stale": []}
    for number, file, old, new in mutations:
        path = args.source / file
        text = path.read_text()
        label = f"line {number}: {file}: {old.strip()} -> {new.strip()}"
        if text.count(old) != 1:
            results["stale"].append(label)
            print(f"stale     {label}", flush=True)
            continue
        started = time.time()
        try:
            path.write_text(text.replace(old, new))
            code, output = run(["cmake", "--build", str(args.build), f"-j{args.jobs}"], 1800)
            if code != 0:
                outcome = "unbuilt"
            else:
                code, output = run(["ctest", "--test-dir", str(args.build), f"-j{args.jobs}", "--stop-on-failure",
                                    "--timeout", str(args.timeout), "-E", args.exclude] +
                                   (["-R", args.select] if args.select else []), 3600)
                outcome = "survived" if code == 0 else "caught"
                if outcome == "caught":
                    failed = [l.strip() for l in output.splitlines() if "***" in l or "(Failed)" in l]
                    label += "  [" + (failed[0] if failed else "timeout or crash") + "]"
        finally:
            path.write_text(text)
        results[outcome].append(label)
        print(f"{outcome:9} {label}  ({time.time() - started:.0f} s)", flush=True)
    # Bring the build back to the code as it stands.
    run(["cmake", "--build", str(args.build), f"-j{args.jobs}"], 1800)
    tried = len(results["caught"]) + len(results["survived"])
    print(f"\n{len(results['caught'])} of {tried} changes caught; {len(results['unbuilt'])} did not build, "
          f"{len(results['stale'])} no longer match the code")
    for label in results["survived"]:
        print(f"  survived: {label}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
