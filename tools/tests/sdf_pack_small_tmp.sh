#!/usr/bin/env bash
# An archive with a second name is repacked while TMPDIR is a 20 MB memory file
# system, far smaller than the 45 MB archive: the new archive is made beside
# the old one, never in TMPDIR; the other name keeps the old archive, and the
# repack says so once. Needs a mount of its own (root, or a user namespace).
#   sdf_pack_small_tmp.sh SDF_PACK SCRATCH_DIR
set -u
locTool=$1
locScratch=$2
rm -rf "$locScratch"
mkdir -p "$locScratch/data/a" "$locScratch/data/b" "$locScratch/tmp" "$locScratch/links"
# Bytes no compressor shrinks, so that the archive stays as large as its files;
# in 15 files, which the writer compresses on several threads at once.
for locPart in $(seq 1 15); do
  head -c 3000000 /dev/urandom > "$locScratch/data/a/big$locPart.bin"
done
echo old > "$locScratch/data/b/note.txt"
"$locTool" "$locScratch/pack.sdf" "$locScratch/data" > /dev/null || { echo "FAIL: first pack"; exit 1; }
ln "$locScratch/pack.sdf" "$locScratch/links/pack.sdf"
cp "$locScratch/pack.sdf" "$locScratch/old.sdf"
echo "new, and longer" > "$locScratch/data/b/note.txt"
"$locTool" "$locScratch/expected.sdf" "$locScratch/data" > /dev/null || { echo "FAIL: expected pack"; exit 1; }
locRun() {
  mount -t tmpfs -o size=20m tmpfs "$locScratch/tmp" || exit 77
  TMPDIR="$locScratch/tmp" "$locTool" "$locScratch/pack.sdf" "$locScratch/data" > "$locScratch/out.txt" 2>&1
  locStatus=$?
  df -k "$locScratch/tmp" | tail -1 > "$locScratch/tmp_df.txt"
  umount "$locScratch/tmp"
  exit $locStatus
}
if [ "$(id -u)" = 0 ]; then
  ( unshare -m bash -c "$(declare -f locRun); locScratch='$locScratch' locTool='$locTool'; locRun" )
else
  ( unshare -rm bash -c "$(declare -f locRun); locScratch='$locScratch' locTool='$locTool'; locRun" )
fi
locStatus=$?
if [ $locStatus = 77 ]; then
  echo "sdf_pack small tmp: skipped, no tmpfs can be mounted here"
  exit 0
fi
locFailed=0
[ $locStatus = 0 ] || { echo "FAIL: repack exit $locStatus"; sed 's/^/  /' "$locScratch/out.txt"; locFailed=1; }
cmp -s "$locScratch/pack.sdf" "$locScratch/expected.sdf" || { echo "FAIL: pack.sdf is not the new archive"; locFailed=1; }
cmp -s "$locScratch/links/pack.sdf" "$locScratch/old.sdf" || { echo "FAIL: links/pack.sdf lost the old archive"; locFailed=1; }
[ "$(grep -cx "\[Saved\] 'pack.sdf' had 1 other name; it keeps the old content" "$locScratch/out.txt")" = 1 ] ||
  { echo "FAIL: the parting is not said once"; sed 's/^/  /' "$locScratch/out.txt"; locFailed=1; }
[ $locFailed = 0 ] && echo "sdf_pack small tmp: passed"
exit $locFailed
