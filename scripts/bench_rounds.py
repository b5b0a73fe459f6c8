#!/usr/bin/env python3
"""Runs the bench_* programs for scripts/bench --summary, in rounds.

    scripts/bench_rounds.py RESULTS_DIR BENCH [BENCH ...]

This machine's processors change speed from one second to the next (other
work on the same cores, the host's other tenants), and a repetition of a case
run a minute away from the same repetition of its reference compares two
speeds, not two pieces of code. So the benchmarks of scripts/bench_summary.py's
pairs are measured in rounds: in each round every group of benchmarks that
pairs with one another (a case, its references, and the cases those references
serve) runs in a program invocation of its own, one repetition each, in random
order, one after the other within seconds. The groups run in random order, and
the rounds one after the other over all programs, so a round of a pair is one
repetition of it, interleaved with every other pair's. Each benchmark gets its
warm-up (--benchmark_min_warmup_time) in every round.

The benchmarks of no pair run once per program, as Google Benchmark's own
repetitions, interleaved at random.

For each program, RESULTS_DIR/<program>.json holds Google Benchmark's JSON:
the rows of the unpaired run as written, and for each paired benchmark one
iteration row per round (its repetition_index is the round) and a median row
over the rounds, so that scripts/bench_summary.py reads it as one run. What the
programs print goes to RESULTS_DIR/<program>.log.
"""

import json
import os
import random
import re
import statistics
import subprocess
import sys

from bench_summary import PAIRS

ROUNDS = 3
WARM_UP_SECONDS = "0.05"
SLICES = int(os.environ.get("KEMRA_BENCH_SLICES", "1"))
SLICE_SECONDS = os.environ.get("KEMRA_BENCH_SLICE_SECONDS")
SLICE_STAT = os.environ.get("KEMRA_BENCH_SLICE_STAT", "min")
PASSES = int(os.environ.get("KEMRA_BENCH_PASSES", "1"))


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
    def __init__(self, path, results):
        self.path = path
        self.name = os.path.basename(path)
        self.log_path = os.path.join(results, self.name + ".log")
        self.out_path = os.path.join(results, self.name + ".part.json")
        self.context = None
        self.rows = []
        self.rounds = {}  # benchmark name -> [iteration rows, one a round]
        self.failed = False
        with open(self.log_path, "w"):
            pass
        names = list_benchmarks(path)
        if names is None:
            self.fail("cannot list its benchmarks")
            names = []
        self.groups = paired_groups(names)
        paired = {name for group in self.groups for name in group}
        self.unpaired = [name for name in names if name not in paired]

    def fail(self, why):
        self.failed = True
        print(f"bench: {self.name} {why} (see {self.log_path})", file=sys.stderr)

    def invoke(self, names, repetitions, min_time=None):
        """Runs `names` with `repetitions`; the JSON rows, or None."""
        command = [self.path, "--benchmark_filter=" + exact_filter(names),
                   f"--benchmark_repetitions={repetitions}", "--benchmark_enable_random_interleaving=true",
                   "--benchmark_min_warmup_time=" + WARM_UP_SECONDS,
                   "--benchmark_out=" + self.out_path, "--benchmark_out_format=json"]
        if min_time:
            command.append("--benchmark_min_time=" + min_time)
        with open(self.log_path, "a") as log:
            finished = subprocess.run(command, stdout=log, stderr=subprocess.STDOUT)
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
            self.rows.extend(self.invoke(self.unpaired, ROUNDS) or [])

    def run_round(self, round_index, shuffle):
        groups = list(self.groups)
        shuffle(groups)
        for group in groups:
            slices = {}
            for row in self.invoke(group, SLICES, SLICE_SECONDS) or []:
                if row.get("run_type") == "iteration":
                    slices.setdefault(row["run_name"], []).append(row)
            for name, rows in slices.items():
                if SLICE_STAT == "min":
                    row = min(rows, key=lambda r: r["real_time"])
                else:
                    row = sorted(rows, key=lambda r: r["real_time"])[len(rows) // 2]
                row["repetition_index"] = round_index
                row["repetitions"] = ROUNDS
                self.rounds.setdefault(name, []).append(row)

    def write(self, results):
        rows = list(self.rows)
        for name in sorted(self.rounds):
            runs = []
            for round_index in range(ROUNDS):
                passes = [run for run in self.rounds[name] if run["repetition_index"] == round_index]
                if passes:
                    runs.append(min(passes, key=lambda r: r["real_time"]))
            rows.extend(runs)
            rows.append(median_row(runs))
        with open(os.path.join(results, self.name + ".json"), "w") as f:
            json.dump({"context": self.context or {}, "benchmarks": rows}, f, indent=1)
        if os.environ.get("KEMRA_BENCH_RAW"):
            with open(os.path.join(results, self.name + ".passes"), "w") as f:
                json.dump(self.rounds, f)


def median_row(runs):
    """A median aggregate over the rounds' rows, as Google Benchmark writes it:
    every number (times and counters) the median of the rounds'."""
    row = dict(runs[0])
    row.pop("repetition_index", None)
    for key, value in runs[0].items():
        numeric = isinstance(value, (int, float)) and not isinstance(value, bool)
        if numeric and all(key in run for run in runs):
            row[key] = statistics.median(run[key] for run in runs)
    row.update(name=runs[0]["run_name"] + "_median", run_type="aggregate", aggregate_name="median",
               aggregate_unit="time", repetitions=len(runs), iterations=len(runs))
    return row


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    results = argv[1]
    os.makedirs(results, exist_ok=True)
    shuffle = random.Random().shuffle
    programs = []
    for path in argv[2:]:
        program = Program(path, results)
        print(f"== {program.name}: {len(program.unpaired)} unpaired, {len(program.groups)} paired groups",
              file=sys.stderr)
        program.run_unpaired()
        programs.append(program)
    for pass_index in range(ROUNDS * PASSES):
        print(f"== pass {pass_index + 1} of {ROUNDS * PASSES}", file=sys.stderr)
        for program in programs:
            program.run_round(pass_index % ROUNDS, shuffle)
    for program in programs:
        program.write(results)
    return 1 if any(program.failed for program in programs) else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
