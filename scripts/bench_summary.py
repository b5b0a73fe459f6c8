#!/usr/bin/env python3
"""One table of the targeted benchmark cases from Google Benchmark JSON files.

    scripts/bench_summary.py result.json [result.json ...]

Each file is the output of one bench_* binary run with
--benchmark_format=json --benchmark_repetitions=3
--benchmark_report_aggregates_only=true. A case and its reference are
separate benchmarks of the same run; the ratio is the case's median real
time over the reference's median real time. Rows without a target are there
for information (a second reference, or a reference that is not like for like).
"""

import json
import sys

# (case, reference, target ratio or None, note). Names are Google Benchmark's
# run names, as printed by the binaries.
PAIRS = [
    ("BM_Label2Threads/real_time/threads:4", "BM_MallocThreads/real_time/threads:4", 2.0,
     "temporary job allocator, 4 threads, vs malloc"),
    ("BM_Label2Threads/real_time/threads:4", "BM_LockedMallocThreads/real_time/threads:4", None,
     "temporary job allocator, 4 threads, vs one locked malloc"),
    ("BM_Label5Small", "BM_MallocSmall", 3.5, "default label 16-512 B vs malloc"),
    ("BM_DynamicArrayPushBack/0", "BM_StdVectorPushBack/0", 1.1, "dynamic_array push_back vs std::vector"),
    ("BM_DynamicArrayPushBack/1", "BM_StdVectorPushBack/1", 1.1, "reserved, vs std::vector"),
    ("BM_MultiplyMatrices4x4Array/SSE2", "BM_MultiplyMatrices4x4Array/Scalar", 0.5, "SSE2 vs scalar body"),
    ("BM_MultiplyMatrixArrayWithBase/SSE2", "BM_MultiplyMatrixArrayWithBase/Scalar", 0.5, "SSE2 vs scalar body"),
    ("BM_TransformPointsStrided/SSE2", "BM_TransformPointsStrided/Scalar", 0.5, "SSE2 vs scalar body"),
    ("BM_TransformVertexPNT/SSE2", "BM_TransformVertexPNT/Scalar", 0.5, "SSE2 vs scalar body"),
    ("BM_Skin2BonesPNT/SSE2", "BM_Skin2BonesPNT/Scalar", 0.5, "SSE2 vs scalar body"),
    ("BM_Skin4BonesPNT/SSE2", "BM_Skin4BonesPNT/Scalar", 0.5, "SSE2 vs scalar body"),
    ("BM_AsyncReadWholeFile/7168/2/real_time", "BM_AsyncReadReferencePreadLoop/7168/2/real_time", 2.0,
     "async read, 7168-byte blocks, vs pread"),
    ("BM_OpenAndReadFile", "BM_OpenAndReadFileReferenceStdio", 30.0, "5,000 objects, matching trees, vs fread"),
    ("BM_OpenAndReadFileChangedTrees", "BM_OpenAndReadFileChangedTreesReferenceStdio", 100.0,
     "5,000 objects, changed trees, vs fread"),
    ("BM_SetParent/0/0", "BM_SetParentReferencePreOrderFlags/0/0", 15.0, "chain, vs pre-order flag walk"),
    ("BM_SetParent/0/1", "BM_SetParentReferencePreOrderFlags/0/0", 15.0, "chain, vs pre-order flag walk"),
    ("BM_SetParent/1/0", "BM_SetParentReferencePreOrderFlags/1/0", 15.0, "wide, vs pre-order flag walk"),
    ("BM_SetParent/1/1", "BM_SetParentReferencePreOrderFlags/1/0", 15.0, "wide, vs pre-order flag walk"),
    ("BM_InvocationNoArgs", "BM_VirtualCallNoArgs", 8.0, "script invocation, no arguments, vs virtual call"),
    ("BM_InvocationThreeArgs", "BM_VirtualCallThreeArgs", 12.0, "script invocation, three, vs virtual call"),
    ("BM_WriteScriptObject", "BM_WriteScriptObjectReferenceHandWritten", 2.0,
     "script fields through the cached list vs hand-written writer calls"),
    ("BM_BuildScriptObjectWriterList", "BM_WriteScriptObject", None, "one-time writer list build vs one write"),
    ("BM_ReadScriptObject", "BM_ReadScriptObjectReferenceHandWritten", 2.0,
     "script fields read through the cached list vs hand-written reader calls"),
    ("BM_PPtrDereference", "BM_PPtrDereferenceReferenceUnorderedMap", 0.8, "vs std::unordered_map find"),
    ("BM_HashStringFNV/16", "BM_HashStringFNVReferencePlainLoop/16", 1.1, "vs plain FNV-1a loop"),
    ("BM_HashStringFNV/256", "BM_HashStringFNVReferencePlainLoop/256", 1.1, "vs plain FNV-1a loop"),
    ("BM_HashStringFNV/16", "BM_HashReferenceStdHash/16", None, "vs std::hash (length known, 8 B a step)"),
    ("BM_HashStringFNV/256", "BM_HashReferenceStdHash/256", None, "vs std::hash (length known, 8 B a step)"),
    ("BM_StreamBuffer256MiBInChunksOneThread/real_time", "BM_StreamBuffer256MiBReferenceMemcpy/real_time", None,
     "stream buffer, one thread, vs memcpy"),
    ("BM_StreamBuffer256MiBInChunks/real_time", "BM_StreamBuffer256MiBReferenceMemcpy/real_time", None,
     "stream buffer, two threads, vs one-thread memcpy"),
]

# Counters shown for information below the table: (case, counters).
SPREAD = [
    ("BM_JobEmptyReferenceMutexPool/iterations:10/real_time", ["round_min_ms", "round_max_ms", "round_cv_percent"]),
]

NS_PER_UNIT = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(paths):
    """Median rows by run name, from every file; the first of a name wins."""
    medians = {}
    for path in paths:
        try:
            with open(path) as f:
                data = json.load(f)
        except (OSError, ValueError) as error:
            print(f"bench_summary: cannot read {path}: {error}", file=sys.stderr)
            continue
        for row in data.get("benchmarks", []):
            if row.get("aggregate_name") == "median" and row.get("run_type") == "aggregate":
                medians.setdefault(row["run_name"], row)
    return medians


def nanoseconds(row):
    return row["real_time"] * NS_PER_UNIT[row.get("time_unit", "ns")]


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    medians = load(argv[1:])
    rows = []
    for case, reference, target, note in PAIRS:
        if case not in medians or reference not in medians:
            missing = case if case not in medians else reference
            rows.append((case, reference, "-", format_target(target), f"absent: {missing}", note))
            continue
        ratio = nanoseconds(medians[case]) / nanoseconds(medians[reference])
        if target is None:
            status = "info"
        else:
            status = "met" if ratio <= target else "missed"
        rows.append((case, reference, f"{ratio:.3f}", format_target(target), status, note))

    header = ("case", "reference", "ratio", "target", "result", "what")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    line = "  ".join("{:<%d}" % w for w in widths)
    print(line.format(*header))
    print("  ".join("-" * w for w in widths))
    for row in rows:
        print(line.format(*row))

    targeted = [r for r in rows if r[3] != "-"]
    met = sum(1 for r in targeted if r[4] == "met")
    print(f"\n{met} of {len(targeted)} targets met (ratio = case median real time / reference median real time).")

    for case, counters in SPREAD:
        if case in medians:
            values = ", ".join(f"{c} {medians[case][c]:.2f}" for c in counters if c in medians[case])
            print(f"{case}: {values}")
    return 0


def format_target(target):
    return "-" if target is None else f"<= {target:g}"


if __name__ == "__main__":
    sys.exit(main(sys.argv))
