#!/usr/bin/env python3
"""Gameplay.AmbientCheck: builds Data/Checks/RunAmbient.json, plays 30
frames headless with seed 7 and a screenshot, and has ambient-check accept
the picture against the description."""

import os
import shutil
import subprocess
import sys


def main(player, builder, data, scene, work, checker):
    bundle = os.path.join(work, "ambient-bundle")
    shutil.rmtree(bundle, ignore_errors=True)
    subprocess.run([builder, bundle, "--scene", scene, "--data", data], check=True, stdout=subprocess.DEVNULL)
    picture = os.path.join(work, "run-ambient.png")
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "ambient-home"))
    run = subprocess.run([player, "-bundle", bundle, "-frames", "30", "-random-seed", "7", "-screenshot", picture],
                         env=env, capture_output=True, text=True, timeout=600)
    if run.returncode != 0 or not os.path.exists(picture):
        sys.stderr.write(run.stdout[-4000:] + run.stderr[-4000:])
        return 1
    return subprocess.run([checker, scene, picture]).returncode


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
