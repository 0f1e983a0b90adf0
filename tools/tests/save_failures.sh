#!/usr/bin/env bash
# Every save command of Korrinth and Pranvel, run by the real programs into a
# folder the user may not write, onto a full disk (a preloaded shim fails the
# writes of one file with ENOSPC) and over a file with a second name: each
# must be said in a box that names the file and the reason, the parted name
# once. Without a window a box goes to standard error as "[caption] text".
#   tools/tests/save_failures.sh BUILD_DIR
set -uo pipefail
cd "$(dirname "$0")/../.."
B="$(realpath "$1")"
W="$B/save_failures"
source scripts/env.sh
rm -rf "$W" && mkdir -p "$W/run" && chmod 700 "$W/run"
cc -shared -fPIC -O1 -o "$W/shim.so" tools/tests/save_fault_shim.c -ldl || exit 2
"$B/tools/make_samples" "$W/data" > "$W/make_samples.log" 2>&1 || { echo "make_samples failed"; exit 2; }
mkdir -p "$W/ro" "$W/links"
cp "$W/data/velk"/*.velk "$W/data/velk"/*.fruit "$W/ro/"
# Root writes in any folder: it runs the programs as a user the folder's mode holds.
locRunner=()
if [ "$(id -u)" = 0 ]; then
  chown -R nobody: "$W"
  locRunner=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
fi
chmod 555 "$W/ro"
export Q_DRIVE_T="$W/data" XDG_DATA_HOME="$W/xdg" XDG_CONFIG_HOME="$W/config" XDG_RUNTIME_DIR="$W/run"
export LD_LIBRARY_PATH="$W${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
unset Q_UI_GRAB
K="$W/data/velk" P="$W/data/models" R="$W/ro"
full="No space left on device" denied="Permission denied"

# program | commands | file dialog's answer | fault: ro, full:<leaf> or link:<leaf> | box caption and first line |
# its second line (Pranvel names a file in its working folder as the user chose it there)
locTable="
korrinth|57603|-|ro|[Korrinth] Failed to save file.|$R/level.velk: $denied
korrinth|57604|$R/copy.velk|ro|[Korrinth] Failed to save file.|$R/copy.velk: $denied
korrinth|57603|-|full:level.velk|[Korrinth] Failed to save file.|$K/level.velk: $full
korrinth|57604|$K/copy.velk|full:copy.velk|[Korrinth] Failed to save file.|$K/copy.velk: $full
korrinth|57603|-|full:level.tez|[Korrinth] Failed to convert to tez.|$K/level.tez: $full
korrinth|57603|-|link:level.velk|[Saved] 'level.velk' had 1 other name; it keeps the old content|
pranvel|57604|$R/copy.qre|ro|[Pranvel] Failed to save file.|$R/copy.qre: $denied
pranvel|32771|$R/tower.qrb|ro|[Pranvel] Failed to save file.|$R/tower.qre: $denied
pranvel|32771|$R/tower.qrb|ro|[Pranvel] Failed to export QRB.|$R/tower.qrb: $denied
pranvel|57604|$P/copy.qre|full:copy.qre|[Pranvel] Failed to save file.|copy.qre: $full
pranvel|32771|$P/out.qrb|full:out.qrb|[Pranvel] Failed to export QRB.|out.qrb: $full
pranvel|57604|$P/tower.qre|link:tower.qre|[Saved] 'tower.qre' had 1 other name; it keeps the old content|
"
locFailed=0 locRows=0
while IFS='|' read -r locProgram locCommands locAnswer locFault locFirst locSecond; do
  [ -n "$locProgram" ] || continue
  locRows=$((locRows + 1))
  locLog="$W/row$locRows.log"
  locEnv=(Q_UI_COMMANDS="$locCommands,57665")
  [ "$locAnswer" = - ] || locEnv+=(Q_UI_FILE="$locAnswer")
  case "$locFault" in
    full:*) locEnv+=(Q_FAULT_LEAF="${locFault#full:}" Q_FAULT_WRITES=0 Q_FAULT_ERRNO=28 LD_PRELOAD=shim.so) ;;
    link:*) rm -f "$W/links/${locFault#link:}" && ln "$([ "$locProgram" = korrinth ] && echo "$K" || echo "$P")/${locFault#link:}" "$W/links/" ;;
  esac
  if [ "$locProgram" = korrinth ]; then
    locDir="$K" locRun=("$B/korrinth/Korrinth" level.velk)
    [ "$locFault" = ro ] && locDir="$R"
  else
    locDir="$P" locRun=("$B/modeleditor/app/Pranvel" tower.qre)
  fi
  rm -f "$locDir"/*.lock
  (cd "$locDir" && env "${locEnv[@]}" "${locRunner[@]}" timeout 120 "${locRun[@]}") > "$locLog" 2>&1
  # The box's first line once, and the next line of standard error its second.
  if [ "$(grep -cxF -- "$locFirst" "$locLog")" != 1 ] ||
     { [ -n "$locSecond" ] && ! grep -A1 -xF -- "$locFirst" "$locLog" | sed -n 2p | grep -qxF -- "$locSecond"; }; then
    echo "save failures: $locProgram $locCommands ($locFault) did not say once \"$locFirst\" / \"$locSecond\"; see $locLog"
    locFailed=1
  fi
done <<< "$locTable"
echo "save failures: $locRows rows, $([ $locFailed = 0 ] && echo passed || echo failed)"
exit "$locFailed"
