#!/usr/bin/env bash
# sdf_pack packs no file from outside its folder while one of the folder's
# files is swapped, again and again, with a link to a file outside
# (RENAME_EXCHANGE): no archive holds the outside file's text.
#   sdf_pack_race.sh SDF_PACK SCRATCH_DIR [RUNS]
set -u
locTool=$1
locScratch=$2
locRuns=${3:-400}
rm -rf "$locScratch"
mkdir -p "$locScratch/tree" "$locScratch/spare" "$locScratch/outside"
cd "$locScratch" || exit 1
echo inside-one > tree/a.txt
echo inside-two > tree/b.txt
echo OUTSIDE-SECRET > outside/secret.txt
ln -s "$PWD/outside/secret.txt" spare/link
python3 -c '
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
swaps = 0
while not os.path.exists("stop"):
    swaps += libc.renameat2(-100, sys.argv[1].encode(), -100, sys.argv[2].encode(), 2) == 0
open("swaps", "w").write(str(swaps))
' tree/a.txt spare/link &
locRacer=$!
locPacked=0 locOutside=0
for ((i = 0; i < locRuns; i++)); do
  rm -f out.sdf
  if timeout 20 "$locTool" "$PWD/out.sdf" tree > /dev/null 2>&1; then
    locPacked=$((locPacked + 1))
    grep -aq OUTSIDE-SECRET out.sdf && locOutside=$((locOutside + 1))
  fi
done
touch stop
wait $locRacer 2> /dev/null
locSwaps=$(cat swaps 2> /dev/null || echo 0)
echo "sdf_pack race: $locRuns runs, $locSwaps swaps, $locPacked archives, $locOutside with the outside file's text"
# Only a race that swapped and archives that were written show anything.
[ "$locSwaps" -gt 0 ] && [ $locPacked -gt 0 ] && [ $locOutside = 0 ] && echo "sdf_pack race: passed"
