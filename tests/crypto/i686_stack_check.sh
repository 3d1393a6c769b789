#!/usr/bin/env bash
# A check of the 32-bit Windows build: the cipher code must not rely on a
# 16-byte aligned stack. Windows starts threads and calls window procedures
# with the stack aligned to 4 bytes only, while GCC for i686 assumes 16: a
# function that keeps vectors (the AES-NI round keys) in stack slots and
# reads them with instructions that demand alignment must realign the stack
# itself (and $-16, or stricter, on %esp), or it faults when called from
# there.
#
#   i686_stack_check.sh OBJDUMP LIBRARY FUNCTION...
#
# Fails for every function of LIBRARY that has a vector instruction
# demanding an aligned memory operand and does not realign its stack; also
# when one of the named functions is missing (the check would look at
# nothing).
set -euo pipefail
objdump=$1 lib=$2
shift 2

dis=$(mktemp)
trap 'rm -f "$dis"' EXIT
"$objdump" -d --no-show-raw-insn -C "$lib" >"$dis"

status=0
for f in "$@"; do
  if ! grep -qE "^[0-9a-f]+ <[^>]*$f[^>]*>:\$" "$dis"; then
    echo "FAIL: no function matching $f in $lib" >&2
    status=1
  fi
done

# Legacy SSE instructions (no "v" prefix) with a memory operand demand 16-byte
# alignment, except the moves made for unaligned data and the scalar ones;
# of the VEX and EVEX ones only the aligned moves do.
report=$(awk '
  function flush() {
    if (fn != "" && bad != "" && !realigned) print fn "\n" bad
    bad = ""; realigned = 0
  }
  /^[0-9a-f]+ <.*>:$/ { flush(); fn = $0; next }
  {
    line = $0; sub(/^[ \t]*[0-9a-f]+:[ \t]*/, "", line)
    split(line, w, /[ \t]+/); op = w[1]
    if (line ~ /^and +\$0xf+[0-9a-f]0,%esp/) realigned = 1
    if (line !~ /%[xyz]mm/ || line !~ /\(/) next
    aligned = 0
    if (op ~ /^v/) {
      if (op ~ /^v(movdqa|movaps|movapd|movnt)/) aligned = 1
    } else if (op !~ /^(movdqu|movups|movupd|movq|movd|movss|movsd|movlp|movhp|lddqu|pinsr|pextr|cvt|ucomis|comis)/ && op !~ /(ss|sd)$/) {
      aligned = 1
    }
    if (aligned) bad = bad "    " line "\n"
  }
  END { flush() }
' "$dis")

if [ -n "$report" ]; then
  echo "FAIL: functions that read or write vectors at aligned addresses without realigning the stack:" >&2
  printf '%s\n' "$report" >&2
  status=1
fi
[ $status -eq 0 ] && echo "i686 stack check: every vector access that needs alignment has it ($*)"
exit $status
