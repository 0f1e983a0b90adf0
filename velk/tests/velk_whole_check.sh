#!/bin/sh
# The compile tool and Korrinth, run as programs, refuse a .velk file cut short
# and small files that would take all memory, time or stack, within 1 GiB and
# 20 s; what they open is saved and read back within the same bounds.
# usage: velk_whole_check.sh VELK_BENCH KORRINTH MAKE_SAMPLES SCRATCH_DIR [sanitized]
# A sanitized build maps terabytes of shadow memory at start and runs several
# times slower: there the address space is not bounded and the time is 120 s,
# the normal build holding to 1 GiB and 20 s.
bench="$1"
korrinth="$2"
samples="$3"
dir="$4"
space=1048576
seconds=20
if [ "${5:-}" = sanitized ]; then
  space=unlimited
  seconds=120
fi
rm -rf "$dir" && mkdir -p "$dir" || exit 1
"$samples" "$dir/tree" > "$dir/samples.log" || { echo "make_samples failed"; exit 1; }
velk="$dir/tree/velk"
fail=0

# Runs a program in $velk with at most 1 GiB of address space and 20 s;
# answers its exit code, its output in $dir/out.
run() {
  (cd "$velk" && ulimit -v $space && timeout -k 5 $seconds "$@") > "$dir/out" 2>&1
}
# The program's refusal: non-zero exit, not killed by the time limit, the
# message in its output or in Korrinth's debug file, nothing written back.
refused() {
  what="$1"; file="$2"; message="$3"; code="$4"
  if [ "$code" -eq 0 ] || [ "$code" -eq 124 ] || [ "$code" -ge 128 ]; then
    echo "$what: exit $code"; fail=1
  fi
  if ! grep -qF "$message" "$dir/out" "$velk/korrinth_debug.txt" 2>/dev/null; then
    echo "$what: no line '$message'"; cat "$dir/out"; fail=1
  fi
  if [ -e "$velk/$file.out.velk" ]; then
    echo "$what: $file was written back"; fail=1
  fi
  rm -f "$velk/korrinth_debug.txt" "$velk/$file.out.velk"
}

# level.velk cut at byte 250, inside the quoted value of a label.
tr -d '\r' < "$velk/level.velk" | head -c 250 > "$velk/cut.velk"
run "$bench" cut.velk; refused "compile tool, cut file" cut.velk "The file ends inside the block begun at line" $?
run "$korrinth" cut.velk; refused "Korrinth, cut file" cut.velk "(cut.velk, line 25) The file ends inside the quoted value of 'label'" $?

# 1,000 roots of a type of 98,303 objects, 9 bytes each.
{
  printf 'CLASS C0\r\n{\r\nTEXT t\r\n}\r\n'
  i=1
  while [ $i -le 15 ]; do
    name="C$i"; [ $i -eq 15 ] && name=P
    printf 'CLASS %s\r\n{\r\nC%d a\r\nC%d b\r\n}\r\n' $name $((i - 1)) $((i - 1))
    i=$((i + 1))
  done
} > "$velk/big.fruit"
{
  printf 'INCLUDE big.fruit\n'
  i=0
  while [ $i -lt 1000 ]; do printf 'P %d\n{\n}\n' $i; i=$((i + 1)); done
} > "$velk/big.velk"
run "$bench" big.velk; refused "compile tool, many roots" big.velk "Instance '20' of type 'P' would make 98303 objects more" $?
run "$korrinth" big.velk; refused "Korrinth, many roots" big.velk "Instance '20' of type 'P' would make 98303 objects more" $?

# Both programs on one file: refused with the message, or opened and saved.
both() {
  file="$1"; message="$2"
  run "$bench" "$file"; refused "compile tool, $file" "$file" "$message" $?
  run "$korrinth" "$file"; refused "Korrinth, $file" "$file" "$message" $?
}

# level.velk cut inside the last root's type name: the line is skipped, said
# once by each program, and the rest opens.
tr -d '\r' < "$velk/level.velk" | head -c 331 > "$velk/cutname.velk"
for program in "$bench" "$korrinth"; do
  run "$program" cutname.velk
  code=$?
  said=$(cat "$dir/out" "$velk/korrinth_debug.txt" 2>/dev/null |
    grep -cF "(cutname.velk, line 33) Unknown type 'Supplie' and no instance name; the line is skipped")
  [ "$code" -eq 0 ] && [ "$said" -eq 1 ] || { echo "$program, cutname.velk: exit $code, skip said $said times"; cat "$dir/out"; fail=1; }
  rm -f "$velk/korrinth_debug.txt"
done

# References whose paths go through the next: each resolved once.
{
  printf 'CLASS A\r\n{\r\n'
  i=0; while [ $i -le 60 ]; do printf 'A* r%d\r\n' $i; i=$((i + 1)); done
  printf '}\r\n'
} > "$velk/chain.fruit"
{
  printf 'INCLUDE chain.fruit\nA a\n{\n'
  i=0; while [ $i -lt 60 ]; do printf 'r%d a.r%d.r%d\n' $i $((i + 1)) $((i + 1)); i=$((i + 1)); done
  printf 'r60 a\n}\n'
} > "$velk/chain.velk"
both chain.velk "Failed to resolve references"

# 2,000 .fruit files, each including the next.
i=0
while [ $i -lt 2000 ]; do printf 'INCLUDE inc%d.fruit\r\n' $((i + 1)) > "$velk/inc$i.fruit"; i=$((i + 1)); done
: > "$velk/inc2000.fruit"
printf 'INCLUDE inc0.fruit\r\nTEXT t x\r\n' > "$velk/inc.velk"
both inc.velk "(inc63.fruit, line 1) 'inc64.fruit' would be included 65 files deep, deeper than the 64 allowed"

# 20 roots whose 8,192 TEXT leaves default to 4,000 characters: a few hundred
# bytes that would save as 650 MB. The same with 16,384 leaves: types that hold
# 130 MB are refused as they are declared.
wide() {
  printf 'CLASS C0\r\n{\r\nTEXT t %s\r\n}\r\n' "$(head -c 4000 /dev/zero | tr '\0' v)"
  i=1
  while [ $i -le "$1" ]; do printf 'CLASS C%d\r\n{\r\nC%d a\r\nC%d b\r\n}\r\n' $i $((i - 1)) $((i - 1)); i=$((i + 1)); done
}
wide 13 > "$velk/wide.fruit"
{
  printf 'INCLUDE wide.fruit\n'
  i=0; while [ $i -lt 20 ]; do printf 'C13 %d\n{\n}\n' $i; i=$((i + 1)); done
} > "$velk/wide.velk"
both wide.velk "' of type 'C13' would write"
wide 14 > "$velk/wide.fruit"
both wide.velk "Type 'C14' is too large: with its"

# A root's first word after its name renames it; a member line that would
# rename a member to a name its class does not declare is refused.
printf 'INCLUDE game.fruit\nTEXT motto hold the line\n' > "$velk/words.velk"
run "$bench" words.velk || { echo "compile tool: words.velk failed"; cat "$dir/out"; fail=1; }
grep -qF 'TEXT hold "the line"' "$velk/words.velk.out.velk" || { echo "words.velk saved without its renamed root"; fail=1; }
printf 'INCLUDE game.fruit\nUnit u\n{\n\ttitle big tank\n}\n' > "$velk/member.velk"
both member.velk "(member.velk, line 4) Member 'title' of 'u' would be renamed 'big' by its line"

# A value too long for .tez is named with its instance, member and limit.
printf 'INCLUDE game.fruit\nUnit u\n{\n\ttitle %s\n}\n' "$(head -c 600 /dev/zero | tr '\0' w)" > "$velk/long.velk"
run "$bench" --tez long.velk
grep -qF "the TEXT member 'title' of instance 'u' holds a value of 600 characters; a .tez value holds at most 511" \
  "$dir/out" || { echo "compile tool: long value not named"; cat "$dir/out"; fail=1; }

# The whole level still opens in both, and what the compile tool saved reopens.
run "$bench" level.velk || { echo "compile tool: level.velk failed"; cat "$dir/out"; fail=1; }
run "$bench" level.velk.out.velk || { echo "compile tool: level.velk.out.velk failed"; cat "$dir/out"; fail=1; }
run "$korrinth" level.velk || { echo "Korrinth: level.velk failed"; cat "$dir/out"; fail=1; }
exit $fail
