#!/usr/bin/env bash
# A build folder may lie anywhere, not only inside the source tree:
#   out_of_tree_check.sh SOURCE PROGRAM...
# configures SOURCE into a fresh folder outside it, builds the layering check
# there and runs it on the tree, then runs each already-built test PROGRAM
# (ones that read Data/) from a copy outside both trees, where no walk up
# from the program could find the sources.
set -euo pipefail
source_dir="$(cd "$1" && pwd)"
shift
work="$(mktemp -d "${TMPDIR:-/tmp}/kemra-out-of-tree-XXXXXX")"
trap 'rm -rf "$work"' EXIT
case "$work/" in
    "$source_dir"/*) echo "out_of_tree_check: $work lies inside the source tree" >&2; exit 1 ;;
esac

cmake -S "$source_dir" -B "$work/build" -G Ninja >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" --target layer-check >"$work/build.log" 2>&1 || { cat "$work/build.log"; exit 1; }
"$work/build/Tools/LayerCheck/layer-check" includes "$source_dir"
"$work/build/Tools/LayerCheck/layer-check" links "$source_dir" "$work/build/kemra-link-graph.txt"

mkdir "$work/programs"
for program in "$@"; do
    cp "$program" "$work/programs/"
    (cd "$work/programs" && "./$(basename "$program")" --gtest_brief=1)
done
echo "out_of_tree_check: the layering check built in $work/build and the programs ran from $work/programs"
