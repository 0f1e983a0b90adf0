#!/usr/bin/env bash
# The sample tree works on its own files wherever it is copied: no file names
# the folder it was written in, its text files end lines with CR LF as the
# programs write them, and a copy whose original is deleted replays, opens in
# Pranvel, edits (an emitter line added to its command file), exports, and
# the export shows in Tessaly:
#   sample_tree_moves.sh BUILD_DIR SCRATCH_DIR
set -u
locBuild=$1
locScratch=$2
rm -rf "$locScratch"
mkdir -p "$locScratch"
locScratch=$(cd "$locScratch" && pwd)
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME=$locScratch/config XDG_DATA_HOME=$locScratch/share
unset Q_DRIVE_T Q_UI_COMMANDS Q_UI_FILE
locFailed=0
locFail() {
  echo "FAIL: $*"
  locFailed=1
}

locA=$locScratch/original
locB=$locScratch/copy
"$locBuild/tools/make_samples" "$locA" > "$locScratch/make.txt" 2>&1 || { cat "$locScratch/make.txt"; exit 1; }
locNamed=$(grep -rlF "$locA" "$locA")
[ -z "$locNamed" ] || locFail "files name the folder they were written in: $(echo $locNamed)"
for f in $(cd "$locA" && find . -name '*.velk' -o -name '*.fruit' -o -name '*.qre' -o -name '*.cfg'); do
  [ "$(tr -d '\r' < "$locA/$f" | wc -l)" = "$(grep -c $'\r$' "$locA/$f")" ] || locFail "$f: a line ends without CR LF"
done

cp -a "$locA" "$locB"
rm -rf "$locA"
export Q_DRIVE_T=$locB
"$locBuild/tools/make_samples" --check "$locB" > "$locScratch/check.txt" 2>&1 ||
  locFail "the copy does not read back: $(grep -v '^check' "$locScratch/check.txt" | head -3)"
[ -e "$locA" ] && locFail "reading the copy wrote into the deleted original"

# The edit: an emitter on the tower's roof, as the particle editor records it in the working folder.
printf 'ADDPARTICLEEMITTOR "fx/sparks" "STND" "Base"\r\n' >> "$locB/models/tower.qre"
(cd "$locB/models" && Q_UI_COMMANDS=32771 Q_UI_FILE=$locB/models/moved.qrb Q_UI_GRAB=$locScratch/pranvel.png \
   timeout 120 "$locBuild/modeleditor/app/Pranvel" tower.qre) > "$locScratch/pranvel.txt" 2>&1 ||
  locFail "Pranvel on the copy ends with $?"
grep -i "error\|not found" "$locScratch/pranvel.txt" && locFail "Pranvel on the copy reports an error"
[ -s "$locB/models/moved.qrb" ] || locFail "Pranvel exported no moved.qrb"
grep -q $'^WORKDIR "t:/models/"\r$' "$locB/models/moved.qre" || locFail "moved.qre: $(head -2 "$locB/models/moved.qre")"
grep -q '^ADDPARTICLEEMITTOR "fx/sparks"' "$locB/models/moved.qre" || locFail "moved.qre lost the emitter"
locNamed=$(grep -rlF "$locB" "$locB/models")
[ -z "$locNamed" ] || locFail "files Pranvel wrote name the copy's folder: $(echo $locNamed)"
[ -e "$locA" ] && locFail "Pranvel wrote into the deleted original"

[ -x "$locBuild/tessaly/Tessaly" ] && { (cd "$locB/models" && Q_UI_GRAB=$locScratch/tessaly.png timeout 120 "$locBuild/tessaly/Tessaly" moved.qrb) \
  > "$locScratch/tessaly.txt" 2>&1 || locFail "Tessaly on moved.qrb ends with $?"
locInk=$("$locBuild/tools/shot_stats" "$locScratch/tessaly.png" 20 20 80 80 | cut -d' ' -f1)
awk -v a="${locInk:-0}" 'BEGIN { exit !(a >= 1) }' || locFail "Tessaly shows moved.qrb blank (${locInk:-no}% ink)"; }

[ $locFailed = 0 ] && echo "sample tree moves: passed"
exit $locFailed
