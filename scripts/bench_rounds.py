#!/usr/bin/env python3
"""Runs the bench_* programs for scripts/bench --summary, in passes.

    scripts/bench_rounds.py [--filter=REGEX] RESULTS_DIR BENCH [BENCH ...]

With --filter, only the benchmarks whose names REGEX matches (anywhere in
the name, as Python's re.search) are run: a pair is timed in its passes when
both its benchmarks match, so that one row of the summary can be measured
again under the same conditions as in the whole run, in minutes.

This machine's processors change speed from one second to the next (other
work on the same cores, the host's other tenants), and a repetition of a case
run a minute away from the same repetition of its reference compares two
speeds, not two pieces of code. So the benchmarks of scripts/bench_summary.py's
pairs are measured in passes: in each pass every group of benchmarks that
pairs with one another (a case, its references, and the cases those references
serve) runs in a program invocation of its own. There each benchmark is timed
in SLICES_PER_PASS short slices (the first of at least SLICE_SECONDS after its
warm-up, the others of the iteration count the first settled on; a group with
a benchmark of a fixed iteration count in one; a group whose slices hold only
a few iterations of a few milliseconds in longer slices from its next pass
on), and Google
Benchmark's random interleaving shuffles the slices of the whole group
together, so that the case's and its reference's alternate within a fraction
of a second. A pass keeps each benchmark's fastest slice: the speed of the
processor changes within a pass too, and a case timed at one speed against a
reference timed at another (half as fast, at worst) compares the two speeds;
interleaved, both meet the pass's best speed in one slice or another, and
their fastest slices are timed at it. The groups run in random order, and the
passes one after the other over all programs. A speed change can still favour
one side of a pass; so each of the summary's three repetitions is made of
six passes, minutes apart (pass p belongs to repetition p mod 3), and the
summary takes the median of their ratios.

The benchmarks of no pair run once per program, as Google Benchmark's own
repetitions, interleaved at random.

For each program, RESULTS_DIR/<program>.json holds Google Benchmark's JSON:
the rows of the unpaired run as written, and for each paired benchmark one
iteration row per pass (its fastest slice's, its repetition_index the
repetition it belongs to, its pass_index the pass) and a median row over the passes, so that
scripts/bench_summary.py reads it as one run. What the
programs print goes to RESULTS_DIR/<program>.log.
"""

import json
import os
import random
import re
import statistics
import subprocess
import sys

from bench_summary import PAIRS, nanoseconds

REPETITIONS = 3
PASSES_PER_REPETITION = 6
SLICES_PER_PASS = 5
SLICE_SECONDS = 0.01
WARM_UP_SECONDS = 0.05
# A slice of a few iterations times each run's first iteration, which pays
# what the runs before it left cold (a texture's storage, a map's buckets),
# as much as the work: a group with a benchmark that ran fewer iterations
# than this in a pass gets slices long enough for as many in its next passes,
# up to the longest (beyond it the iterations are long work, and longer slices
# of them would cost the run minutes for nothing).
SLICE_ITERATIONS = 10
LONGEST_SLICE_SECONDS = 0.05


def list_benchmarks(program):
    listed = subprocess.run([program, "--benchmark_list_tests"], capture_output=True, text=True)
    if listed.returncode != 0:
        return None
    return [line.strip() for line in listed.stdout.splitlines() if line.strip()]


def paired_groups(names):
    """The pairs of PAIRS whose two benchmarks are both in `names`, joined
    into groups that share a benchmark; each group as a sorted list."""
    present = set(names)
    parent = {}

    def root(name):
        while parent.setdefault(name, name) != name:
            name = parent[name]
        return name

    for case, reference, _, _ in PAIRS:
        if case in present and reference in present:
            parent[root(case)] = root(reference)
    groups = {}
    for name in parent:
        groups.setdefault(root(name), []).append(name)
    return [sorted(group) for group in groups.values()]


def exact_filter(names):
    return "^(" + "|".join(re.escape(name) for name in names) + ")$"


class Program:
    def __init__(self, path, results, chosen=None):
        self.path = path
        self.name = os.path.basename(path)
        self.log_path = os.path.join(results, self.name + ".log")
        self.out_path = os.path.join(results, self.name + ".part.json")
        self.context = None
        self.rows = []
        self.passes = {}  # benchmark name -> [iteration rows, one a pass]
        self.slice_seconds = {}  # group (a tuple) -> its slices' length in its next pass
        self.failed = False
        with open(self.log_path, "w"):
            pass
        names = list_benchmarks(path)
        if names is None:
            self.fail("cannot list its benchmarks")
            names = []
        if chosen is not None:
            names = [name for name in names if chosen.search(name)]
        self.groups = paired_groups(names)
        paired = {name for group in self.groups for name in group}
        self.unpaired = [name for name in names if name not in paired]

    def fail(self, why):
        self.failed = True
        print(f"bench: {self.name} {why} (see {self.log_path})", file=sys.stderr)

    def invoke(self, names, repetitions, min_time=None):
        """Runs `names` with `repetitions` (each of `min_time` seconds, when
        given); the JSON rows, or None."""
        command = [self.path, "--benchmark_filter=" + exact_filter(names),
                   f"--benchmark_repetitions={repetitions}", "--benchmark_enable_random_interleaving=true",
                   f"--benchmark_min_warmup_time={WARM_UP_SECONDS:g}",
                   "--benchmark_out=" + self.out_path, "--benchmark_out_format=json"]
        if min_time is not None:
            command.append(f"--benchmark_min_time={min_time:g}")
        with open(self.log_path, "a") as log:
            try:
                finished = subprocess.run(command, stdout=log, stderr=subprocess.STDOUT)
            except OSError as error:
                # The program cannot start (rebuilt or removed meanwhile):
                # the other programs' results are still written.
                self.fail(f"cannot run: {error}")
                return None
        try:
            with open(self.out_path) as f:
                data = json.load(f)
        except (OSError, ValueError):
            data = None
        if os.path.exists(self.out_path):
            os.remove(self.out_path)
        if finished.returncode != 0 or data is None:
            self.fail(f"failed running {names[0]}" + (" and others" if len(names) > 1 else ""))
            return None
        if self.context is None:
            self.context = data.get("context", {})
        return data.get("benchmarks", [])

    def run_unpaired(self):
        if self.unpaired:
            self.rows.extend(self.invoke(self.unpaired, REPETITIONS) or [])

    def run_pass(self, pass_index, shuffle):
        groups = list(self.groups)
        shuffle(groups)
        for group in groups:
            seconds = self.slice_seconds.get(tuple(group), SLICE_SECONDS)
            rows = fastest_slices(self.invoke(group, slices_of(group), seconds) or [])
            if slices_of(group) > 1:
                self.slice_seconds[tuple(group)] = next_slice_seconds(seconds, rows)
            for row in rows:
                row["repetition_index"] = pass_index % REPETITIONS
                row["repetitions"] = REPETITIONS
                row["pass_index"] = pass_index
                self.passes.setdefault(row["run_name"], []).append(row)

    def write(self, results):
        rows = list(self.rows)
        for name in sorted(self.passes):
            runs = self.passes[name]
            rows.extend(runs)
            rows.append(median_row(runs))
        with open(os.path.join(results, self.name + ".json"), "w") as f:
            json.dump({"context": self.context or {}, "benchmarks": rows}, f, indent=1)


def slices_of(group):
    """How many slices a pass times a group in. A benchmark of a fixed
    iteration count would time all of them in every slice, and such a
    benchmark is long already (whole frames): a group holding one is timed
    in one slice."""
    return 1 if any("/iterations:" in name for name in group) else SLICES_PER_PASS


def next_slice_seconds(seconds, rows):
    """The slice length of a group's next pass after a pass of `seconds`
    whose fastest slices are `rows`: long enough for SLICE_ITERATIONS
    iterations of each benchmark that ran fewer, at the time an iteration took
    it, unless that is more than LONGEST_SLICE_SECONDS (iterations that long
    are the work itself, not a cold start); never shorter than it was (the
    runs that needed it may come back)."""
    wanted = [SLICE_ITERATIONS * nanoseconds(row) / 1e9 for row in rows if row["iterations"] < SLICE_ITERATIONS]
    return max([seconds] + [wish for wish in wanted if wish <= LONGEST_SLICE_SECONDS])


def fastest_slices(rows):
    """Of an invocation's rows, each benchmark's iteration row of the lowest
    real time (its cpu time and counters those of the same slice), in the
    order the benchmarks first appear."""
    fastest = {}
    for row in rows:
        if row.get("run_type") != "iteration":
            continue
        kept = fastest.get(row["run_name"])
        if kept is None or row["real_time"] < kept["real_time"]:
            fastest[row["run_name"]] = row
    return list(fastest.values())


def median_row(runs):
    """A median aggregate over the passes' rows, as Google Benchmark writes it:
    every number (times and counters) the median of the passes'."""
    row = dict(runs[0])
    # Which pass and repetition a row is no median describes.
    passless = ("repetition_index", "pass_index")
    for key in passless:
        row.pop(key, None)
    for key, value in runs[0].items():
        numeric = isinstance(value, (int, float)) and not isinstance(value, bool)
        if numeric and key not in passless and all(key in run for run in runs):
            row[key] = statistics.median(run[key] for run in runs)
    row.update(name=runs[0]["run_name"] + "_median", run_type="aggregate", aggregate_name="median",
               aggregate_unit="time", repetitions=len(runs), iterations=len(runs))
    return row


def main(argv):
    chosen = None
    if len(argv) > 1 and argv[1].startswith("--filter="):
        chosen = re.compile(argv[1][len("--filter="):])
        argv = argv[:1] + argv[2:]
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    results = argv[1]
    os.makedirs(results, exist_ok=True)
    shuffle = random.Random().shuffle
    programs = []
    for path in argv[2:]:
        program = Program(path, results, chosen)
        print(f"== {program.name}: {len(program.unpaired)} unpaired, {len(program.groups)} paired groups",
              file=sys.stderr)
        program.run_unpaired()
        programs.append(program)
    passes = REPETITIONS * PASSES_PER_REPETITION
    for pass_index in range(passes):
        print(f"== pass {pass_index + 1} of {passes}", file=sys.stderr)
        for program in programs:
            program.run_pass(pass_index, shuffle)
    for program in programs:
        program.write(results)
    return 1 if any(program.failed for program in programs) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
