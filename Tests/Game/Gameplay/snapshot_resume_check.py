#!/usr/bin/env python3
"""Gameplay.SnapshotResume: a run interrupted by the application's suspension
resumes at the next launch where it was.

    snapshot_resume_check.py PLAYER BUILDER DATA SCENE WORK SNAPSHOT_DUMP

Builds SCENE (the run check scene, whose probe starts the run on a tap) and
plays it twice over one fresh application home. The first launch taps at
tick 5 and goes to the background at tick 200 (resign, then background, as
the system does), where the system ends it: the run snapshot is left under Documents and snapshot-dump
shows format version 1, the statistics and the section names. The second
launch has no life-cycle lines: the run comes back with the saved score (the
restore's log line), the probe's first line stands at the saved distance on
the saved current section, the run moves on, and the file is gone at the
end."""

import os
import re
import shutil
import subprocess
import sys

SEED = 3
FIRST = """5 touch 0 began 160 120
6 touch 0 ended 160 120
200 resign
200 background
200 terminate
"""
PROBE = re.compile(r"run-check: frame (\d+) \S+ position \(([-\d.]+), ([-\d.]+), ([-\d.]+)\) .* distance ([-\d.]+) "
                   r"score (\d+)")


def fail(message, log=""):
    sys.stderr.write("Gameplay.SnapshotResume: %s\n" % message)
    sys.stderr.write("".join(l + "\n" for l in log.splitlines() if "napshot" in l or "xception" in l))
    return 1


def play(player, bundle, home, work, frames, events):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update({"XDG_DATA_HOME": home, "KEMRA_APP_ROOT": home, "KEMRA_REACHABILITY": "0"})
    command = [player, "-bundle", bundle, "-frames", str(frames), "-frame-time", "0.015625", "-random-seed", str(SEED),
               "-screen-size", "320x240", "-events", events]
    run = subprocess.run(command, cwd=work, env=env, capture_output=True, text=True, timeout=600)
    return run.returncode, run.stdout + run.stderr


def main(player, builder, data, scene, work, dump):
    bundle = os.path.join(work, "snapshot-resume-bundle")
    home = os.path.join(work, "snapshot-resume-home")
    for folder in (bundle, home):
        shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(home)
    subprocess.run([builder, bundle, "--scene", scene, "--data", data], check=True, capture_output=True)
    first = os.path.join(work, "snapshot-resume-first.events")
    second = os.path.join(work, "snapshot-resume-second.events")
    open(first, "w").write(FIRST)
    open(second, "w").write("# no life-cycle lines: the run resumes by itself\n")
    snapshot = os.path.join(home, "Documents", "run.snapshot")

    status, log = play(player, bundle, home, work, 240, first)
    if status != 0 or "Exception" in log:
        return fail("the first launch exited with %d or raised" % status, log)
    if not os.path.isfile(snapshot):
        return fail("the suspended run left no snapshot", log)
    shown = subprocess.run([dump, snapshot], capture_output=True, text=True)
    if shown.returncode != 0:
        return fail("snapshot-dump refused the file: " + shown.stderr)
    xml = shown.stdout
    for part in ("<formatVersion>1</formatVersion>", "<score>", "<coinsCollected>", "<sections><name>Section "):
        if part not in xml:
            return fail("the dump lacks " + part)
    saved_score = int(re.search(r"<score>(\d+)</score>", xml).group(1))
    saved_distance = float(re.search(r"<run><sections>.*?</sections>.*?<distance>([-\d.e]+)</distance>", xml).group(1))
    names = re.findall(r"<name>(Section \d+)</name>", xml)
    if saved_score <= 0 or len(names) < 5:
        return fail("the snapshot holds score %d and %d sections" % (saved_score, len(names)))

    status, log = play(player, bundle, home, work, 60, second)
    if status != 0 or "Exception" in log:
        return fail("the second launch exited with %d or raised" % status, log)
    if ("Run snapshot restored: score %d," % saved_score) not in log:
        return fail("the second launch did not restore score %d" % saved_score, log)
    lines = [PROBE.search(l) for l in log.splitlines()]
    lines = [m for m in lines if m]
    if not lines or abs(float(lines[0].group(5)) - saved_distance) > 2.0 or int(lines[0].group(6)) < saved_score:
        return fail("the resumed run does not start at distance %.2f, score %d" % (saved_distance, saved_score), log)
    first_section = re.search(r" section (Section \d+) kind", [l for l in log.splitlines() if PROBE.search(l)][0])
    if not first_section or first_section.group(1) != names[0]:
        return fail("the resumed run is not on the saved current section %s" % names[0], log)
    if float(lines[-1].group(4)) <= float(lines[0].group(4)):
        return fail("the resumed run does not move on", log)
    if os.path.exists(snapshot):
        return fail("the snapshot was not deleted by the load", log)
    print("Gameplay.SnapshotResume: score %d, distance %.2f, %d sections restored" % (saved_score, saved_distance,
                                                                                     len(names)))
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:7]))
