#!/usr/bin/env bash
# dkcrypt check: a safe list with one entry of every kind gives one line of
# the right word per entry and a failing status; a list of sound entries
# passes; a wrong password is refused before anything is checked; the list,
# the stored digest and its key text are found where the program keeps them.
#
#   dkcrypt_check.sh [--windows] DKCRYPT-COMMAND...
#
# --windows: the command is dkcrypt.exe under Wine (scripts/wine-run.sh with
# a prefix of its own, whose settings key this test writes): names are
# Windows names, files.dat is in the ANSI code page, and the defaults come
# from the program's settings key.
set -uo pipefail

windows=0
if [ "${1:-}" = --windows ]; then windows=1; shift; fi
dk=("$@")
runner=("${dk[@]:0:${#dk[@]}-1}")  # what runs the program (empty natively)
export LC_ALL=C.UTF-8

work=$(mktemp -d "${TMPDIR:-/tmp}/dkcrypt-check.XXXXXX")
cleanup() {
  if [ $windows = 1 ]; then WINEPREFIX=${runner[1]#--prefix=} /usr/lib/wine/wineserver -k 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

passed=0 failed=0
ok() { passed=$((passed + 1)); }
fail() { echo "FAIL: $*" >&2; failed=$((failed + 1)); }
check() { local what=$1; shift; if "$@"; then ok; else fail "$what"; fi; }
# run STATUS-WANTED PASSWORD-INPUT COMMAND...: output in out.txt (without
# CRs) and err.txt. Wine's output goes to files, never through a pipe.
run_with() {
  local want=$1 input=$2; shift 2
  local status
  printf '%b' "$input" | "$@" >out.raw 2>err.txt
  status=$?
  tr -d '\r' <out.raw >out.txt
  if [ "$status" -ne "$want" ]; then
    fail "dkcrypt ${*: -3} exited $status, not $want: $(tr -d '\r' <err.txt)"
    return 1
  fi
  ok
}
run() { local want=$1 input=$2; shift 2; run_with "$want" "$input" "${dk[@]}" "$@"; }
# The name the program stores for a file here.
name() { if [ $windows = 1 ]; then local p=$work/$1; echo "Z:${p//\//\\}"; else echo "$work/$1"; fi; }
# Writes files.dat at $1 from the names that follow, as the program does:
# CR LF line ends, the ANSI code page on Windows.
write_list() {
  local file=$1; shift
  local entry
  for entry in "$@"; do printf '%s\r\n' "$entry"; done >list.utf8
  if [ $windows = 1 ]; then iconv -f UTF-8 -t CP1252 list.utf8 >"$file"; else cp list.utf8 "$file"; fi
}

pw='the safe password\n'
shift_text='a key text of our own'
run 0 '' digest md5 'the safe password' && digest=$(cat out.txt)
run 0 '' --shift="$shift_text" protect "$digest" && hash=$(cat out.txt)
run 0 '' protect "$digest" && default_hash=$(cat out.txt)

# put NAME: NAME is in the safe, as the program leaves it.
put() {
  printf 'contents of %s\n' "$1" >"$1"
  run 0 "$pw" encrypt "$1" "$1.DorvaKess"
  rm -f "$1"
}
mkdir -p safe
put safe/fine.txt
put safe/café.txt
put safe/both.txt && printf 'the plain file came back\n' >safe/both.txt
printf 'cut short by a kill\n' >safe/lost.txt.DorvaKess.unfinished
printf 'contents of other\n' >safe/other.txt && run 0 'another password\n' encrypt safe/other.txt safe/other.txt.DorvaKess &&
  rm safe/other.txt
put safe/damaged.txt && printf '\x5a' | dd of=safe/damaged.txt.DorvaKess bs=1 seek=20 conv=notrunc status=none
put safe/short.txt && truncate -s 10 safe/short.txt.DorvaKess

# One entry of each kind, with an empty line, which names no file.
#   word         entry
cases=(
  "ok          safe/fine.txt"
  "ok          safe/café.txt"
  "missing     safe/gone.txt"
  "missing     safe/lost.txt"
  "unreadable  safe/other.txt"
  "unreadable  safe/damaged.txt"
  "unreadable  safe/short.txt"
  "unprotected safe/both.txt"
  "twice       safe/Fine.TXT"
)
entries=() expected=()
for c in "${cases[@]}"; do
  read -r word file <<<"$c"
  entries+=("$(name "$file")")
  expected+=("$word"$'\t'"$(name "$file")")
done
entries=("${entries[@]:0:2}" "" "${entries[@]:2}")
write_list safe/files.dat "${entries[@]}"
write_list safe/sound.dat "$(name safe/fine.txt)" "$(name safe/café.txt)"

# check_table WHAT DKCRYPT-ARGS...: the list with every kind of entry.
check_table() {
  local what=$1; shift
  run 1 "$pw" "$@" || return
  check "$what: one line of the right word per entry" \
    test "$(cut -f1,2 out.txt)" = "$(printf '%s\n' "${expected[@]}")"
  check "$what: the unfinished copy is named" \
    grep -qF "$(name safe/lost.txt.DorvaKess.unfinished)" <(grep '^missing' out.txt)
  check "$what: the plain file is named as there" grep -q $'^unprotected\t.*plain file is there' out.txt
  check "$what: the failing entries are counted" grep -q '7 of 9 entries' err.txt
}

if [ $windows = 0 ]; then
  check_table "given list" --hash="$hash" --shift="$shift_text" check "$work/safe/files.dat"
  run 0 "$pw" --hash="$hash" --shift="$shift_text" check safe/sound.dat
  check "sound list: every entry ok" test "$(cut -f1 out.txt | sort -u)" = ok
  run 0 "$pw" --hash="$default_hash" check safe/sound.dat
  check "the default key text without --shift" test "$(wc -l <out.txt)" = 2
  run 1 "$pw" check safe/sound.dat
  check "no stored digest: said so" grep -q 'give it with --hash' err.txt
  # Beside the program.
  mkdir beside && cp "${dk[-1]}" beside/ && cp safe/sound.dat beside/files.dat
  run_with 0 "$pw" "${runner[@]}" "beside/$(basename "${dk[-1]}")" --hash="$default_hash" check
  check "files.dat beside the program" test "$(wc -l <out.txt)" = 2
  wrong=(--hash="$hash" --shift="$shift_text" check safe/files.dat)
else
  # The program's settings key: root, hash and shift as the program left them.
  key='HKCU\Software\Quorvane\DorvaKess\Settings'
  reg() { "${runner[@]}" reg "$@" >reg.txt 2>&1 || fail "reg $*: $(tr -d '\r' <reg.txt)"; }
  reg add "$key" /v root /t REG_SZ /d "$(name safe)\\" /f
  reg add "$key" /v hash /t REG_SZ /d "$hash" /f
  reg add "$key" /v shift /t REG_SZ /d "$shift_text" /f
  check_table "settings key" check
  run 0 "$pw" check "$(name safe/sound.dat)"
  check "sound list: every entry ok" test "$(cut -f1 out.txt | sort -u)" = ok
  # Without root: the list beside the program.
  reg delete "$key" /v root /f
  mkdir beside && cp "${dk[-1]}" beside/ && cp safe/sound.dat beside/files.dat
  run_with 0 "$pw" "${runner[@]}" "$(name "beside/$(basename "${dk[-1]}")")" check
  check "files.dat beside the program" test "$(wc -l <out.txt)" = 2
  # Without shift: the default key text.
  reg delete "$key" /v shift /f
  reg add "$key" /v hash /t REG_SZ /d "$default_hash" /f
  run 0 "$pw" check "$(name safe/sound.dat)"
  # Without hash: no password set.
  reg delete "$key" /v hash /f
  run 1 "$pw" check "$(name safe/sound.dat)"
  check "no password set: said so" grep -q 'No password is set' err.txt
  reg add "$key" /v root /t REG_SZ /d "$(name safe)\\" /f
  reg add "$key" /v hash /t REG_SZ /d "$hash" /f
  reg add "$key" /v shift /t REG_SZ /d "$shift_text" /f
  wrong=(check)
fi

# A wrong password is refused outright: nothing is checked.
run 1 'the safe pasword\n' "${wrong[@]}"
check "wrong password: said so" grep -q 'password is invalid' err.txt
check "wrong password: no entry checked" test ! -s out.txt
run 1 '' "${wrong[@]}"
check "no password: said so" grep -q 'No password given' err.txt
run 1 "$pw" --hash=not-protected-text check safe/sound.dat
check "a stored digest that is not protected text: said so" grep -q 'not valid protected text' err.txt
run 2 "$pw" check a.dat b.dat

echo "dkcrypt check: $passed passed, $failed failed"
[ $failed -eq 0 ]
