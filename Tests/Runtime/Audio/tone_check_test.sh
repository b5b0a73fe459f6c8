#!/usr/bin/env bash
# Builds the tone scene, plays 120 headless frames with the output captured
# and checks the capture: a 440 Hz tone at 0.5 x full scale on both channels
# (or another scene's tone at its level).
#   tone_check_test.sh <builder> <player> <source root> <work folder> [<scene> <level>]
set -euo pipefail
builder="$1" player="$2" root="$3" work="$4"
scene="${5:-$root/Data/Checks/audio-tone.json}" level="${6:-0.354}"
rm -rf "$work"
mkdir -p "$work"
"$builder" "$work/bundle" --scene "$scene" --data "$root/Data" >/dev/null
KEMRA_AUDIO_OUTPUT=null KEMRA_AUDIO_CAPTURE="$work/tone.wav" "$player" -bundle "$work/bundle" -batchmode -frames 120 >/dev/null
python3 "$root/Tests/Runtime/Audio/tone_check.py" "$work/tone.wav" --expect 440 "$level"
