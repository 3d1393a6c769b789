#!/usr/bin/env bash
# Lists the test cases that the GoogleTest executables of a build skipped,
# with the reason each gave, from the XML reports they write (see
# dk_add_test in tests/CMakeLists.txt). A passing run shows no test output,
# so without this a path never tested here (VAES on a processor without it)
# would go unnoticed.
#
#   skipped_cases.sh BUILD_DIR [NAME]
set -euo pipefail
build=$1
name=${2:-$(basename "$build")}
reports=$build/test-reports

shopt -s nullglob
files=("$reports"/*.xml)
if [ ${#files[@]} -eq 0 ]; then
  echo "== $name: no GoogleTest reports in $reports"
  exit 0
fi

# One line per skipped case: executable, suite.case, reason. gtest writes a
# skipped case as a <testcase ... result="skipped" ...> line followed by
# <skipped message="FILE:LINE&#x0A;REASON">.
list=$(awk '
  function attr(line, key,   m) {
    if (match(line, " " key "=\"[^\"]*\"")) return substr(line, RSTART + length(key) + 3, RLENGTH - length(key) - 4)
    return ""
  }
  function unescape(s) {
    gsub(/&#x0A;|&#x0D;/, " ", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&amp;/, "\\&", s)
    return s
  }
  FNR == 1 { exe = FILENAME; sub(/.*\//, "", exe); sub(/\.xml$/, "", exe) }
  /<testcase / && /result="skipped"/ {
    pending = exe ": " attr($0, "classname") "." attr($0, "name"); reason = ""
    if ($0 ~ /\/>[ \t]*$/) { print pending; pending = "" }
    next
  }
  pending != "" && /<skipped message=/ {
    reason = attr($0, "message"); i = index(reason, "&#x0A;")
    reason = unescape(i ? substr(reason, i + 6) : "")
    print pending (reason != "" ? " -- " reason : ""); pending = ""
    next
  }
  pending != "" && /<\/testcase>/ { print pending; pending = "" }
' "${files[@]}")

if [ -z "$list" ]; then
  echo "== $name: no test case skipped"
else
  echo "== $name: $(printf '%s\n' "$list" | wc -l) test case(s) skipped:"
  printf '%s\n' "$list" | sed 's/^/   /'
fi
