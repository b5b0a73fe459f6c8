#!/usr/bin/env python3
"""InputCheck.Probe: builds Data/Checks/InputCheck.json, plays input.events on
it headless and reads the probe's "input-check:" lines: the acceleration of
the sample arrives turned to the content orientation, "joystick button 14"
reads pressed for exactly the frames one of the two controllers held A
(three), "joystick button 0" for the one frame after the pause press, and the
typed text shows after "key-done"; the "key" lines reach the engine's keys:
F1 goes down on one frame, Z reads held for the two frames until its release."""

import os
import re
import shutil
import subprocess
import sys

FRAMES = 14
LINE = re.compile(r"input-check: frame (\d+) accel \(([-\d.]+), ([-\d.]+), ([-\d.]+)\) button0 (\d) button14 (\d)")
TYPED = re.compile(r"input-check: frame (\d+) typed '(.*)'")
KEY = re.compile(r"input-check: frame (\d+) key (\d+) (down|held)")


def fail(message, log):
    sys.stderr.write("InputCheck.Probe: %s\n" % message)
    sys.stderr.write("".join(l + "\n" for l in log.splitlines() if "input-check" in l or "xception" in l))
    return 1


def runs(flags):
    """The lengths of the runs of set flags."""
    lengths, current = [], 0
    for flag in flags + [0]:
        if flag:
            current += 1
        elif current:
            lengths.append(current)
            current = 0
    return lengths


def main(player, builder, data, scene, events, work):
    bundle = os.path.join(work, "input-check-bundle")
    shutil.rmtree(bundle, ignore_errors=True)
    os.makedirs(bundle)
    subprocess.run([builder, bundle, "--scene", scene, "--data", data], check=True, capture_output=True)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    # A data home of its own: no stored preference of another run reaches it.
    env["XDG_DATA_HOME"] = os.path.join(work, "input-check-home")
    shutil.rmtree(env["XDG_DATA_HOME"], ignore_errors=True)
    os.makedirs(env["XDG_DATA_HOME"])
    run = subprocess.run([player, "-bundle", bundle, "-batchmode", "-frames", str(FRAMES), "-screen-size", "320x480",
                          "-events", events], cwd=work, env=env, capture_output=True, text=True, timeout=300)
    log = run.stdout + run.stderr
    if run.returncode != 0:
        return fail("the player exited with %d" % run.returncode, log)
    if "Exception" in log:
        return fail("a script raised an exception", log)
    lines = [m for m in (LINE.search(l) for l in log.splitlines()) if m]
    if not lines:
        return fail("the probe said nothing", log)
    accelerations = {(m.group(2), m.group(3), m.group(4)) for m in lines} - {("0.00", "0.00", "0.00")}
    # The sample (1, 2, 3) in the landscape content orientation 3 reads (-2, 1, 3).
    if accelerations != {("-2.00", "1.00", "3.00")}:
        return fail("the acceleration was not turned: %s" % sorted(accelerations), log)
    if runs([int(m.group(6)) for m in lines]) != [3]:
        return fail("button 14 was not pressed for exactly three frames", log)
    if runs([int(m.group(5)) for m in lines]) != [1]:
        return fail("button 0 was not pressed for exactly one frame", log)
    typed = [m for m in (TYPED.search(l) for l in log.splitlines()) if m]
    if len(typed) != 1 or typed[0].group(2) != "start-typed":
        return fail("the typed text did not arrive once", log)
    # Done comes two ticks after the pause press.
    pause_frame = next(int(m.group(1)) for m in lines if m.group(5) == "1")
    if int(typed[0].group(1)) != pause_frame + 2:
        return fail("the text did not arrive with key-done", log)
    keys = [(int(m.group(1)), m.group(2), m.group(3)) for m in (KEY.search(l) for l in log.splitlines()) if m]
    f1 = [frame for frame, code, state in keys if code == "282" and state == "down"]
    z = [frame for frame, code, state in keys if code == "122" and state == "held"]
    if len(f1) != 1 or len(z) != 2 or z[0] != f1[0] or z[1] != z[0] + 1:
        return fail("the key lines did not arrive as scripted: %s" % keys, log)
    print("InputCheck.Probe: turned acceleration, merged buttons, typed text and keys as scripted")
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:7]))
