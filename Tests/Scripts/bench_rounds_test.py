#!/usr/bin/env python3
"""scripts/bench_rounds.py against a stand-in benchmark program.

The stand-in answers --benchmark_list_tests with two targeted pairs of the
summary's table that share a reference, two more pairs (one of fixed
iteration counts) and a benchmark of no pair; when run, it logs its filter, repetitions and slice time and gives
every benchmark of an invocation a time proportional to the invocation's
number, the cases twice their references'. Within an invocation of several
repetitions (slices) the machine is slowed by another factor in each, and
each benchmark meets the factors in another order; at its fastest slice every benchmark
meets the same one. A case and its reference timed in one invocation and
compared at their fastest slices therefore have the ratio 2 in every pass;
timed in two, or slice by slice, they would not.

    bench_rounds_test.py SOURCE_ROOT
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import textwrap
import unittest

ROOT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import bench_rounds  # noqa: E402
import bench_summary  # noqa: E402

SHARED_REFERENCE = "BM_DeferredNodeSort5000ReferenceStdSort/real_time"
# A pair of fixed iteration counts, timed in one slice a pass.
FIXED_COUNT_CASE = "BM_PlayerFrame/TenThousandObjects/AllProcessors/iterations:120/manual_time"
FIXED_COUNT_REFERENCE = "BM_PlayerFrame/TenThousandObjects/OneProcessor/iterations:120/manual_time"
CASES = {"BM_DeferredNodeSort5000OneWorker/real_time": SHARED_REFERENCE,
         "BM_DeferredNodeSort5000SevenWorkers/real_time": SHARED_REFERENCE,
         "BM_LegacySampleAndApply100": "BM_LegacySampleAndApply100ReferenceNaiveLoop",
         FIXED_COUNT_CASE: FIXED_COUNT_REFERENCE}
UNPAIRED = "BM_NotInAnyPair"
NAMES = sorted(set(CASES) | set(CASES.values()) | {UNPAIRED})

STAND_IN = textwrap.dedent("""\
    #!/usr/bin/env python3
    import json, os, re, sys
    names = {names!r}
    cases = {cases!r}
    args = dict(a[2:].split("=", 1) for a in sys.argv[1:] if a.startswith("--") and "=" in a)
    if "--benchmark_list_tests" in sys.argv:
        print("\\n".join(names))
        sys.exit(0)
    log = os.path.join(os.path.dirname(sys.argv[0]), "invocations.json")
    runs = json.load(open(log)) if os.path.exists(log) else []
    chosen = [n for n in names if re.fullmatch(args["benchmark_filter"], n)]
    runs.append({{"names": chosen, "repetitions": int(args["benchmark_repetitions"]),
                 "min_time": args.get("benchmark_min_time"),
                 "warm_up": args.get("benchmark_min_warmup_time"),
                 "interleaved": args.get("benchmark_enable_random_interleaving")}})
    json.dump(runs, open(log, "w"))
    if os.environ.get("STAND_IN_FAILS") and len(chosen) == 2:
        sys.exit(1)
    if os.environ.get("STAND_IN_GOES_AWAY") and len(runs) == 3:
        os.chmod(sys.argv[0], 0o644)
    rows = []
    for name in chosen:
        for repetition in range(int(args["benchmark_repetitions"])):
            slices = int(args["benchmark_repetitions"])
            slowdown = [3, 1, 2, 5, 4][(repetition + names.index(name)) % 5] if slices > 1 else 1
            time = len(runs) * (2.0 if name in cases else 1.0) * slowdown
            # A benchmark of long iterations (STAND_IN_LONG=name:milliseconds)
            # runs as many as fit in the slice, at least one.
            long_name, _, milliseconds = os.environ.get("STAND_IN_LONG", ":").partition(":")
            iterations, unit = 100, "ns"
            if name == long_name:
                time, unit = float(milliseconds), "ms"
                iterations = max(1, round(float(args["benchmark_min_time"]) * 1000 / time))
            rows.append({{"name": name, "run_name": name, "run_type": "iteration", "repetition_index": repetition,
                         "iterations": iterations, "real_time": time, "cpu_time": time * 0.5 + slowdown,
                         "time_unit": unit}})
        if int(args["benchmark_repetitions"]) > 1:
            rows.append({{"name": name + "_median", "run_name": name, "run_type": "aggregate",
                         "aggregate_name": "median", "real_time": 1.0, "cpu_time": 1.0, "time_unit": "ns"}})
    json.dump({{"context": {{"host_name": "stand-in"}}, "benchmarks": rows}}, open(args["benchmark_out"], "w"))
    """)


class BenchRoundsTest(unittest.TestCase):
    def setUp(self):
        for case, reference in CASES.items():
            self.assertIn((case, reference), [(c, r) for c, r, _, _ in bench_summary.PAIRS])
        self.work = tempfile.mkdtemp(prefix="bench-rounds-")
        self.program = os.path.join(self.work, "bench_standin")
        with open(self.program, "w") as f:
            f.write(STAND_IN.format(names=NAMES, cases=sorted(CASES)))
        os.chmod(self.program, 0o755)
        self.results = os.path.join(self.work, "results")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def run_rounds(self, environment=None, options=()):
        return subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "bench_rounds.py"), *options,
                               self.results, self.program], capture_output=True, text=True,
                              env=dict(os.environ, **(environment or {})))

    def invocations(self):
        with open(os.path.join(self.work, "invocations.json")) as f:
            return json.load(f)

    def test_each_group_of_pairs_runs_alone_once_a_pass_and_the_rest_once(self):
        finished = self.run_rounds()
        self.assertEqual(finished.returncode, 0, finished.stderr)
        runs = self.invocations()
        unpaired = [run for run in runs if UNPAIRED in run["names"]]
        self.assertEqual([(run["names"], run["repetitions"]) for run in unpaired], [([UNPAIRED], 3)])
        groups = sorted(sorted(run["names"]) for run in runs if UNPAIRED not in run["names"])
        shared = sorted([SHARED_REFERENCE, *[c for c, r in CASES.items() if r == SHARED_REFERENCE]])
        legacy = sorted(["BM_LegacySampleAndApply100", "BM_LegacySampleAndApply100ReferenceNaiveLoop"])
        fixed = sorted([FIXED_COUNT_CASE, FIXED_COUNT_REFERENCE])
        passes = bench_rounds.REPETITIONS * bench_rounds.PASSES_PER_REPETITION
        self.assertEqual(groups, sorted([shared] * passes + [legacy] * passes + [fixed] * passes))
        slices = {(sorted(run["names"]) == fixed, run["repetitions"], run["min_time"], run["interleaved"])
                  for run in runs if UNPAIRED not in run["names"]}
        slice_seconds = f"{bench_rounds.SLICE_SECONDS:g}"
        self.assertEqual(slices, {(False, bench_rounds.SLICES_PER_PASS, slice_seconds, "true"),
                                  (True, 1, slice_seconds, "true")})
        self.assertEqual({run["warm_up"] for run in runs}, {f"{bench_rounds.WARM_UP_SECONDS:g}"})
        self.assertGreater(bench_rounds.SLICES_PER_PASS, 1)

    def test_a_filter_runs_its_matches_alone_and_a_pair_in_passes_only_when_both_match(self):
        legacy = sorted(["BM_LegacySampleAndApply100", "BM_LegacySampleAndApply100ReferenceNaiveLoop"])
        one_worker = "BM_DeferredNodeSort5000OneWorker/real_time"
        finished = self.run_rounds(options=["--filter=LegacySampleAndApply|OneWorker"])
        self.assertEqual(finished.returncode, 0, finished.stderr)
        runs = self.invocations()
        passes = bench_rounds.REPETITIONS * bench_rounds.PASSES_PER_REPETITION
        # The case whose reference does not match runs once, as the unpaired do.
        self.assertEqual(sorted((sorted(run["names"]), run["repetitions"]) for run in runs),
                         sorted([(legacy, bench_rounds.SLICES_PER_PASS)] * passes
                                + [([one_worker], bench_rounds.REPETITIONS)]))
        with open(os.path.join(self.results, "bench_standin.json")) as f:
            written = {row["run_name"] for row in json.load(f)["benchmarks"]}
        self.assertEqual(written, set(legacy) | {one_worker})

    def slice_and_warm_up_of_runs(self, long_benchmark, milliseconds):
        """The slice lengths of the passes of `long_benchmark`'s group, its
        iterations of `milliseconds`, and the other groups' (slice, warm-up)."""
        finished = self.run_rounds({"STAND_IN_LONG": f"{long_benchmark}:{milliseconds}"})
        self.assertEqual(finished.returncode, 0, finished.stderr)
        runs = [run for run in self.invocations() if UNPAIRED not in run["names"]]
        self.assertEqual({run["warm_up"] for run in runs}, {f"{bench_rounds.WARM_UP_SECONDS:g}"})
        mine = [float(run["min_time"]) for run in runs if long_benchmark in run["names"]]
        self.assertEqual(len(mine), bench_rounds.REPETITIONS * bench_rounds.PASSES_PER_REPETITION)
        others = {run["min_time"] for run in runs if long_benchmark not in run["names"]}
        return mine, others

    def test_a_group_of_few_iterations_a_slice_gets_longer_slices_from_its_next_pass(self):
        # The legacy pair's reference takes 2.5 ms an iteration, 4 in a slice
        # of the shortest: its group's first pass is timed in the shortest
        # slices, the others in slices of 10 such iterations; the other
        # groups keep the shortest, and all the same warm-up.
        shortest = bench_rounds.SLICE_SECONDS
        longer = bench_rounds.SLICE_ITERATIONS * 0.0025
        self.assertLess(longer, bench_rounds.LONGEST_SLICE_SECONDS)
        mine, others = self.slice_and_warm_up_of_runs("BM_LegacySampleAndApply100ReferenceNaiveLoop", 2.5)
        self.assertEqual(mine[0], shortest)
        for seconds in mine[1:]:
            self.assertAlmostEqual(seconds, longer)
        self.assertEqual(others, {f"{shortest:g}"})

    def test_a_group_of_iterations_longer_than_a_tenth_of_the_longest_slice_keeps_the_shortest(self):
        # 20 ms an iteration: ten would take 0.2 s, past the longest slice.
        self.assertGreater(bench_rounds.SLICE_ITERATIONS * 0.02, bench_rounds.LONGEST_SLICE_SECONDS)
        mine, _ = self.slice_and_warm_up_of_runs("BM_LegacySampleAndApply100ReferenceNaiveLoop", 20)
        self.assertEqual(set(mine), {bench_rounds.SLICE_SECONDS})

    def test_a_slice_grows_to_its_iterations_within_its_bound_and_never_shrinks(self):
        def rows(*runs):  # (iterations, milliseconds an iteration)
            return [{"iterations": count, "real_time": milliseconds, "time_unit": "ms"} for count, milliseconds in runs]
        shortest, enough = bench_rounds.SLICE_SECONDS, bench_rounds.SLICE_ITERATIONS
        longest = bench_rounds.LONGEST_SLICE_SECONDS
        grown = enough * 0.003
        self.assertEqual(bench_rounds.next_slice_seconds(shortest, rows((enough, 1.0), (1000, 0.01))), shortest)
        self.assertAlmostEqual(bench_rounds.next_slice_seconds(shortest, rows((1000, 0.01), (3, 3.0))), grown)
        self.assertAlmostEqual(bench_rounds.next_slice_seconds(shortest, rows((3, 3.0), (2, 4.5))), enough * 0.0045)
        self.assertEqual(bench_rounds.next_slice_seconds(shortest, rows((1, 1000 * longest))), shortest)
        self.assertEqual(bench_rounds.next_slice_seconds(shortest, rows((1, 100 * longest))), longest)
        self.assertEqual(bench_rounds.next_slice_seconds(2 * grown, rows((3, 3.0))), 2 * grown)
        self.assertEqual(bench_rounds.next_slice_seconds(shortest, []), shortest)

    def test_passes_make_the_repetitions_of_one_run_with_their_medians(self):
        self.assertEqual(self.run_rounds().returncode, 0)
        with open(os.path.join(self.results, "bench_standin.json")) as f:
            rows = json.load(f)["benchmarks"]
        per_repetition = bench_rounds.PASSES_PER_REPETITION
        for name in CASES:
            passes = [row for row in rows if row["run_name"] == name and row["run_type"] == "iteration"]
            self.assertEqual(sorted(row["pass_index"] for row in passes), list(range(3 * per_repetition)))
            self.assertTrue(all(row["repetition_index"] == row["pass_index"] % 3 for row in passes))
            # Each pass is the benchmark's fastest slice, cpu time and all.
            self.assertTrue(all(row["cpu_time"] == row["real_time"] * 0.5 + 1 for row in passes))
            median = [row for row in rows if row["run_name"] == name and row.get("aggregate_name") == "median"]
            self.assertEqual(len(median), 1)
            self.assertNotIn("pass_index", median[0])
            self.assertNotIn("repetition_index", median[0])
            self.assertEqual(median[0]["real_time"], statistics.median(row["real_time"] for row in passes))
        summary = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "bench_summary.py"),
                                  os.path.join(self.results, "bench_standin.json")], capture_output=True, text=True)
        for case in CASES:
            line = next(line for line in summary.stdout.splitlines() if line.startswith(case + " "))
            self.assertIn("2.000-2.000", line)
            self.assertNotIn("unstable", line)

    def summary_line(self, case, files):
        """bench_summary.py's line for `case` over result files given as
        {program: [rows]}, each row (name, run type, time, extra fields)."""
        paths = []
        for program, rows in files.items():
            benchmarks = [{"name": name if kind == "iteration" else name + "_median", "run_name": name,
                           "run_type": kind, "aggregate_name": "median" if kind == "aggregate" else None,
                           "iterations": 10, "real_time": time, "cpu_time": time, "time_unit": "ns",
                           "repetition_index": 0, **extra}
                          for name, kind, time, extra in rows]
            paths.append(os.path.join(self.work, program + ".json"))
            with open(paths[-1], "w") as f:
                json.dump({"context": {}, "benchmarks": benchmarks}, f)
        summary = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "bench_summary.py"), *paths],
                                 capture_output=True, text=True)
        return next(line for line in summary.stdout.splitlines() if line.startswith(case + " "))

    def test_a_repetitions_ratio_is_the_median_of_its_passes_ratios(self):
        # The machine changes speed from pass to pass (the times of a pass are
        # scaled together) and once between a case and its reference (pass 4):
        # the passes' ratios are 2 but for that one, which the medians set aside.
        case, reference = "BM_LegacySampleAndApply100", "BM_LegacySampleAndApply100ReferenceNaiveLoop"
        speed = [1, 5, 2, 9, 3, 1, 4, 7, 2]
        rows = [(name, "iteration", time, {"repetition_index": index % 3, "pass_index": index})
                for index, scale in enumerate(speed)
                for name, time in ((case, 2.0 * scale), (reference, (10.0 if index == 4 else 1.0) * scale))]
        rows += [(name, "aggregate", 1.0, {}) for name in (case, reference)]
        line = self.summary_line(case, {"bench_passes": rows})
        self.assertEqual(line.split()[2:5], ["2.000", "2.000", "2.000-2.000"])

    def test_a_case_is_compared_with_the_reference_of_its_own_program(self):
        # Two programs hold a benchmark of the reference's name; the one that
        # sorts first did not run the case.
        case, reference = "BM_LegacySampleAndApply100", "BM_LegacySampleAndApply100ReferenceNaiveLoop"
        both = ("iteration", "aggregate")
        line = self.summary_line(case, {
            "bench_a": [(reference, kind, 100.0, {}) for kind in both],
            "bench_b": [(name, kind, time, {}) for name, time in ((case, 3.0), (reference, 2.0)) for kind in both]})
        self.assertEqual(line.split()[2], "1.500")

    def test_a_failing_invocation_is_reported_and_the_rest_still_written(self):
        finished = self.run_rounds({"STAND_IN_FAILS": "1"})
        self.assertEqual(finished.returncode, 1)
        self.assertIn("bench: bench_standin failed running", finished.stderr)
        with open(os.path.join(self.results, "bench_standin.json")) as f:
            rows = json.load(f)["benchmarks"]
        self.assertIn(SHARED_REFERENCE, {row["run_name"] for row in rows})
        self.assertNotIn("BM_LegacySampleAndApply100", {row["run_name"] for row in rows})

    def test_a_program_that_can_no_longer_start_is_reported_and_what_it_gave_still_written(self):
        finished = self.run_rounds({"STAND_IN_GOES_AWAY": "1"})
        self.assertEqual(finished.returncode, 1)
        self.assertIn("bench: bench_standin cannot run", finished.stderr)
        with open(os.path.join(self.results, "bench_standin.json")) as f:
            rows = json.load(f)["benchmarks"]
        self.assertIn(UNPAIRED, {row["run_name"] for row in rows})


if __name__ == "__main__":
    unittest.main()
