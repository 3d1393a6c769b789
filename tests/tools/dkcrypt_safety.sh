#!/usr/bin/env bash
# dkcrypt never destroys a file it did not make, and works on exactly the
# file it is given: every failure leaves an existing OUT as it was, and a
# name outside the code page never reaches a look-alike.
#
#   dkcrypt_safety.sh [--windows] DKCRYPT-COMMAND...
#
# --windows: the command is dkcrypt.exe under Wine (the cases that need
# pipes as files or a small file system of our own run natively only).
set -uo pipefail

windows=0
if [ "${1:-}" = --windows ]; then windows=1; shift; fi
dk=("$@")
export LC_ALL=C.UTF-8  # names on the command line and on disk are UTF-8

work=$(mktemp -d "${TMPDIR:-/tmp}/dkcrypt-safety.XXXXXX")
small=$work/small
cleanup() { mountpoint -q "$small" 2>/dev/null && umount "$small"; rm -rf "$work"; }
trap cleanup EXIT
cd "$work" || exit 1

passed=0 failed=0 skipped=0
ok() { passed=$((passed + 1)); }
fail() { echo "FAIL: $*" >&2; failed=$((failed + 1)); }
check() { local what=$1; shift; if "$@"; then ok; else fail "$what"; fi; }
# run STATUS-WANTED PASSWORD-INPUT ARGS...: runs dkcrypt and checks its status.
run() {
  local want=$1 input=$2; shift 2
  local status
  printf '%b' "$input" | "${dk[@]}" "$@" >out.txt 2>err.txt
  status=$?
  if [ "$status" -ne "$want" ]; then
    fail "dkcrypt $* exited $status, not $want: $(tr -d '\r' <err.txt)"
    return 1
  fi
  ok
}
same() { cmp -s "$1" "$2"; }

pw='pw\n'
printf 'the only copy of an existing file\n' >existing.txt
cp existing.txt existing.orig

# A missing input, or a folder as input: OUT stays as it was.
run 1 "$pw" encrypt missing.txt existing.txt
check "missing input: existing OUT kept" same existing.txt existing.orig
mkdir folder
run 1 "$pw" encrypt folder existing.txt
check "folder as input: existing OUT kept" same existing.txt existing.orig
mkdir empty
printf 'data' >data.txt
run 1 "$pw" encrypt data.txt empty
check "empty folder as OUT is kept" test -d empty

# A wrong password: the user's existing plain file is not touched.
printf 'a letter\n' >doc.txt
run 0 "$pw" encrypt doc.txt doc.enc
cp doc.txt doc.orig
printf 'a newer draft\n' >doc.txt
cp doc.txt doc.newer
run 1 'wrong\n' decrypt doc.enc doc.txt
check "wrong password: existing OUT kept" same doc.txt doc.newer
check "wrong password: no temporary file left" test ! -e doc.txt.unfinished
run 0 "$pw" decrypt doc.enc doc.back
check "right password still decrypts" same doc.back doc.orig

# The password: an empty input is not the empty password; an empty line is.
run 1 '' encrypt data.txt nopw.enc
check "empty input: message" grep -q 'No password given' err.txt
check "empty input: no output" test ! -e nopw.enc
run 0 '\n' encrypt data.txt emptypw.enc
run 0 '\r\n' decrypt emptypw.enc emptypw.txt
check "empty line is the empty password" same emptypw.txt data.txt
head -c 70000 /dev/zero | tr '\0' 'p' >long.pw
printf '\n' >>long.pw
if "${dk[@]}" key <long.pw >/dev/null 2>err.txt; then fail "a password over the limit is taken"; else ok; fi
check "long password: message" grep -q 'too long' err.txt

# Options and arguments.
run 0 '' --shift=x protect abc
long_form=$(tr -d '\r' <out.txt)
run 0 '' -s x protect abc
check "--shift=x equals -s x" test "$long_form" = "$(tr -d '\r' <out.txt)"
run 0 '' -sx protect abc
check "-sx equals -s x" test "$long_form" = "$(tr -d '\r' <out.txt)"
run 2 "$pw" encrypt data.txt x.enc extra
check "extra argument: nothing written" test ! -e x.enc
run 2 '' digest md5 a b

# Names outside the code page: each one reaches exactly its own file, and its
# look-alike (what a best-fit mapping would make of it) stays byte for byte.
names=("Ωmega.txt:Omega.txt" "ā.txt:a.txt" "日本語.txt:" "😀.txt:" "x＂y.txt:" "a＼..＼b.txt:" "plain.txt:")
for pair in "${names[@]}"; do
  name=${pair%%:*} alike=${pair#*:}
  printf 'contents of %s\n' "$name" >"$name"
  cp "$name" "$name.orig"
  if [ -n "$alike" ]; then printf 'someone else: %s\n' "$alike" >"$alike"; cp "$alike" "$alike.orig"; fi
  run 0 "$pw" encrypt "$name" "$name.DorvaKess"
  check "$name: encrypted copy made" test -s "$name.DorvaKess"
  rm -f "$name"
  run 0 "$pw" decrypt "$name.DorvaKess" "$name"
  check "$name: round trip" same "$name" "$name.orig"
  if [ -n "$alike" ]; then
    check "$name: look-alike $alike untouched" same "$alike" "$alike.orig"
    check "$name: no copy of the look-alike" test ! -e "$alike.DorvaKess"
  fi
done
check "no name turned into question marks" test -z "$(ls | grep -F '?' || true)"

# A folder nested past 400 characters, named absolutely and relatively (on
# Windows in the ordinary form, which dkcrypt hands the system extended).
deep=deep
for i in 0 1 2 3 4; do deep=$deep/$i$(printf '%090d' 0); done
mkdir -p "$deep"
printf 'deep down\n' >"$deep/plain.txt"
if [ $windows = 1 ]; then
  rel=${deep//\//\\} sep='\'
  abs="Z:${PWD//\//\\}\\$rel"
else
  rel=$deep sep=/
  abs=$PWD/$deep
fi
check "deep folder is past 400 characters" test ${#abs} -gt 400
run 0 "$pw" encrypt "$abs${sep}plain.txt" "$abs${sep}plain.txt.DorvaKess"
check "deep, absolute: encrypted copy made" test -s "$deep/plain.txt.DorvaKess"
check "deep, absolute: no temporary file left" test ! -e "$deep/plain.txt.DorvaKess.unfinished"
run 0 "$pw" decrypt "$rel${sep}plain.txt.DorvaKess" "$rel${sep}..${sep}${rel##*[\\/]}${sep}back.txt"
check "deep, relative: round trip" same "$deep/back.txt" "$deep/plain.txt"
run 1 "$pw" encrypt "$abs${sep}plain.txt" "$rel${sep}.${sep}plain.txt"
check "deep: the same file under two names is refused" grep -q 'same file' err.txt
check "deep: the refused file is kept" same "$deep/back.txt" "$deep/plain.txt"

# A reserved device name as OUT, in an ordinary folder: refused at the
# start, nothing written to the device, no file of that name made.
if [ $windows = 1 ]; then
  mkdir devices
  printf 'to no device\n' >devices/data.txt
  for name in nul.txt CON COM1 aux.DorvaKess; do
    run 1 "$pw" encrypt 'devices\data.txt' "devices\\$name"
    check "$name as OUT: refused as no regular file" grep -q 'It is not a regular file\|Cannot create file' err.txt
  done
  check "device names as OUT: the folder holds only the input" test "$(ls devices)" = data.txt
  check "device names as OUT: the input is kept" grep -q 'to no device' devices/data.txt
fi

if [ $windows = 0 ]; then
  # Not a regular file: a pipe gives no size, and is refused.
  seq 1 1000 >nums.txt
  printf 'pw\n' >pw.txt
  if "${dk[@]}" encrypt <(cat nums.txt) piped.enc <pw.txt 2>err.txt; then
    fail "a pipe as input is taken"
  else
    ok
  fi
  check "pipe as input: message" grep -q 'not a regular file' err.txt
  check "pipe as input: no output" test ! -e piped.enc

  # Interrupted at the password prompt, dkcrypt gives the terminal its echo back.
  if python3 - "${dk[@]}" <<'PY'
import os, pty, signal, sys, termios, time
pid, fd = pty.fork()
if pid == 0:
    os.execvp(sys.argv[1], sys.argv[1:] + ["key"])
echo = lambda: bool(termios.tcgetattr(fd)[3] & termios.ECHO)
deadline = time.time() + 10
while echo() and time.time() < deadline:
    time.sleep(0.01)
off = not echo()
os.kill(pid, signal.SIGINT)
_, status = os.waitpid(pid, 0)
sys.exit(0 if off and echo() and os.WIFSIGNALED(status) else 1)
PY
  then ok; else fail "interrupted at the prompt: the terminal's echo is back"; fi

  # A full disk: re-encrypting into the only copy keeps the only copy.
  mkdir -p "$small"
  if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=64k tmpfs "$small" 2>/dev/null; then
    head -c 20000 /dev/urandom >"$small/v1.txt"
    run 0 "$pw" encrypt "$small/v1.txt" "$small/v1.enc"
    cp "$small/v1.enc" v1.enc.orig
    head -c 40000 /dev/urandom >v2.txt
    run 1 "$pw" encrypt v2.txt "$small/v1.enc"
    check "full disk: message" grep -q 'Stream write error' err.txt
    check "full disk: the only copy is kept" same "$small/v1.enc" v1.enc.orig
    check "full disk: no temporary file left" test ! -e "$small/v1.enc.unfinished"
  else
    echo "SKIPPED: full-disk case (needs root to mount a small tmpfs)"
    skipped=$((skipped + 1))
  fi
fi

echo "dkcrypt safety: $passed passed, $failed failed, $skipped skipped"
[ $failed -eq 0 ]
