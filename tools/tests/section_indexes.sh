#!/bin/sh
# Every product source of 600 lines or more has a section index, and each name
# in it is a section the file marks further down. The index is what the
# opening comment says after "[SECTION]" (one name a line, or "Sections:
# [SECTION] a, [SECTION] b."), else the first run of "// [SECTION] Name"
# lines; an entry may say more after the name ("Name   what it holds").
# A section is marked "// [SECTION] Name", "// --- [SECTION] Name ---" or
# with a line of dashes after the name, at any indent.
# Usage: section_indexes.sh SOURCE_DIR
cd "${1:-.}" || exit 2
status=0
for file in $(find . -name '*.cpp' -not -path './build*' -not -path '*/tests/*' -not -path './fuzz/*' \
              -not -path './bench/*' | sort); do
    [ "$(wc -l < "$file")" -ge 600 ] || continue
    awk -v file="$file" '
        function clean(text) {
            sub(/^[ ,.]+/, "", text); sub(/[ ,.-]+$/, "", text); return tolower(text)
        }
        head && !/^\/\// { head = 0 }
        head && /\[SECTION\]/ {
            n = split($0, parts, /\[SECTION\]/)
            for (i = 2; i <= n; i++) entries[++nEntries] = clean(parts[i])
            next
        }
        /^[ \t]*\/\/[ -]*\[SECTION\] / {
            line = $0; sub(/^[ \t]*\/\/[ -]*\[SECTION\] /, "", line)
            if (!nEntries && !runDone && /^\/\/ *\[SECTION\]/) { run[++nRun] = clean(line) }
            else marks[++nMarks] = clean(line)
            next
        }
        { if (nRun >= 2 && !runDone) { for (i = 1; i <= nRun; i++) entries[++nEntries] = run[i]; runDone = 1 }
          else for (i = 1; i <= nRun; i++) marks[++nMarks] = run[i]
          nRun = 0 }
        BEGIN { head = 1 }
        END {
            if (!nEntries) { print file ": no section index"; exit 1 }
            bad = 0
            for (i = 1; i <= nEntries; i++) {
                found = 0
                for (j = 1; j <= nMarks; j++)
                    if (index(entries[i], marks[j]) == 1) found = 1
                if (!found) { print file ": the index names \"" entries[i] "\", a section it does not have"; bad = 1 }
            }
            exit bad
        }' "$file" || status=1
done
exit $status
