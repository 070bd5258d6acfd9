#!/bin/sh
# One fuzz test: every seed, then fuzzing for a few seconds beyond them.
#   run-fuzz-test.sh <fuzzer> <scratch folder> <findings folder> <seed folder> <seconds> <name>
# The generated inputs go to the scratch folder, emptied first. An input that makes the target
# fail is kept in the findings folder and also written into the log as base64: a CI run keeps its
# log, not always its build folder.
fuzzer=$1 scratch=$2 findings=$3 seeds=$4 seconds=$5 name=$6

rm -rf "$scratch" && mkdir -p "$scratch" "$findings" || exit 1
# Findings of earlier runs stay; only what this run kept is reported.
started="$scratch.started"
touch "$started" || exit 1

status=0
"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$findings/$name-" \
  "$scratch" "$seeds" || status=$?
[ "$status" -eq 0 ] && exit 0

kept=$(find "$findings" -maxdepth 1 -type f -name "$name-*" -newer "$started")
if [ -z "$kept" ]; then
  echo "fuzz.$name failed (exit status $status) without keeping an input: the output above says why."
  exit "$status"
fi
echo "$kept" | while IFS= read -r input; do
  echo "fuzz.$name found a fault; its input is kept as $input"
  echo "The same input, to rebuild with base64 -d:"
  base64 "$input"
done
exit "$status"
