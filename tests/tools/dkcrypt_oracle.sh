#!/usr/bin/env bash
# Checks dkcrypt against independent tools: openssl's AES (ECB, no padding)
# in both directions, md5sum and openssl's MD4, coreutils' base64.
#
#   dkcrypt_oracle.sh [--quick] [--big] DKCRYPT-COMMAND...
#
# --quick tries a few lengths instead of 0..100 (for slow process starts, as
# under Wine); --big also round-trips a sparse file of more than 3 GiB.
#
# The test data comes from a seed, printed at the start: DKCRYPT_ORACLE_SEED
# set to it repeats the run. A step outside the checks that fails ends the
# run with the step's command, line and status.
set -Eeuo pipefail
trap 'status=$?; echo "FAIL: step failed with status $status: $BASH_COMMAND (line $LINENO${FUNCNAME:+ in ${FUNCNAME[0]}, called from line ${BASH_LINENO[0]}})" >&2' ERR

quick=0 big=0
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1; shift ;;
    --big) big=1; shift ;;
    *) break ;;
  esac
done
dk=("$@")

seed=${DKCRYPT_ORACLE_SEED:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
echo "dkcrypt oracle: seed $seed (DKCRYPT_ORACLE_SEED=$seed repeats this run)"

work=$(mktemp -d "${TMPDIR:-/tmp}/dkcrypt-oracle.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

passed=0 failed=0
ok() { passed=$((passed + 1)); }
fail() { echo "FAIL: $*" >&2; failed=$((failed + 1)); }
check() { local what=$1; shift; if "$@"; then ok; else fail "$what"; fi; }

pw='correct horse battery'

# N bytes of test data, the same for the same seed and label: AES-CTR of
# zeros under a key made of both.
random_bytes() {
  local n=$1 label=$2 k
  k=$(printf '%s:%s' "$seed" "$label" | md5sum | cut -c1-32)
  head -c "$n" /dev/zero | openssl enc -aes-128-ctr -nosalt -K "$k" -iv 00000000000000000000000000000000
}
with_pw() { printf '%s\n' "$pw" | "${dk[@]}" "$@"; }

key=$(with_pw key | tr -d '\r')
check "key is 32 lowercase hex digits" grep -qE '^[0-9a-f]{32}$' <<<"$key"

# The plain text as the format encrypts it: the input, then the count block
# (left-over bytes, zeros, their number in byte 15).
framed() {
  local n=$1 r=$(($1 % 16))
  cat "$2"
  head -c $((15 - r)) /dev/zero
  printf "\\x$(printf %02x $r)"
}

if [ $quick = 1 ]; then lengths="0 1 15 16 17 31 32 33 64 100"; else lengths=$(seq 0 100); fi
for n in $lengths; do
  random_bytes "$n" "plain $n" >plain
  framed "$n" plain >framed

  # dkcrypt encrypts, openssl decrypts.
  with_pw encrypt plain enc
  check "encrypted size for $n bytes" test "$(stat -c %s enc)" -eq $((16 * (n / 16 + 1)))
  openssl enc -d -aes-128-ecb -nopad -K "$key" -in enc -out dec
  check "openssl reads dkcrypt's encryption of $n bytes" cmp -s dec framed

  # openssl encrypts, dkcrypt decrypts.
  openssl enc -e -aes-128-ecb -nopad -K "$key" -in framed -out oenc
  check "openssl's encryption equals dkcrypt's for $n bytes" cmp -s oenc enc
  with_pw decrypt oenc back
  check "dkcrypt reads openssl's encryption of $n bytes" cmp -s back plain
done

# A wrong password: a clear error, the input untouched, no output left.
printf 'fixed content of a file\n' >plain
with_pw encrypt plain enc
cp enc enc.orig
if printf 'wrong\n' | "${dk[@]}" decrypt enc out 2>err; then fail "wrong password accepted"; else ok; fi
check "wrong password: message" grep -q 'Invalid file format' err
check "wrong password: input untouched" cmp -s enc enc.orig
check "wrong password: no output" test ! -e out

# A missing input: the library's message, exit status 1.
if with_pw encrypt missing out 2>err; then status=0; else status=$?; fi
check "missing input: exit status 1" test $status -eq 1
check "missing input: message" grep -q 'Cannot open file "missing"' err

# Digests against coreutils and openssl.
for text in "" "abc" "message digest" "$(random_bytes 300 digest-text | base64 -w0)"; do
  check "md5 of '$text'" test "$("${dk[@]}" digest md5 "$text" | tr -d '\r')" = "$(printf '%s' "$text" | md5sum | cut -d' ' -f1)"
  check "md4 of '$text'" test "$("${dk[@]}" digest md4 "$text" | tr -d '\r')" = \
    "$(printf '%s' "$text" | openssl dgst -md4 -provider legacy -provider default -r | cut -d' ' -f1)"
done

# Protected text: Base64 (coreutils) of the format under the key of the shift text.
shift_text=581730264917385026491738
shift_key=$(printf '%s\n' "$shift_text" | "${dk[@]}" key | tr -d '\r')
digest=900150983cd24fb0d6963f7d28e17f72
protected=$("${dk[@]}" protect "$digest" | tr -d '\r')
check "protected digest is 64 characters" test ${#protected} -eq 64
printf '%s' "$protected" | base64 -d | openssl enc -d -aes-128-ecb -nopad -K "$shift_key" | head -c 32 >unprotected
check "openssl reads the protected digest" test "$(cat unprotected)" = "$digest"
check "unprotect restores the digest" test "$("${dk[@]}" unprotect "$protected" | tr -d '\r')" = "$digest"
check "another shift text gives another protection" test "$("${dk[@]}" --shift=other protect "$digest" | tr -d '\r')" != "$protected"

if [ $big = 1 ]; then
  size=$((3 * 1024 * 1024 * 1024 + 5))
  truncate -s $size big
  printf 'tail' | dd of=big bs=1 seek=$((size - 4)) conv=notrunc status=none
  with_pw --progress encrypt big big.enc 2>progress
  check "big file: encrypted size" test "$(stat -c %s big.enc)" -eq $((16 * (size / 16 + 1)))
  check "big file: progress reaches 100%" grep -q '100%' progress
  tail -c 32 big.enc | openssl enc -d -aes-128-ecb -nopad -K "$key" -out last
    # a data block of zeros, then the count block: 0 "tail", zeros, 5
  check "big file: last blocks" cmp -s last <(head -c 17 /dev/zero; printf 'tail'; head -c 10 /dev/zero; printf '\x05')
  with_pw decrypt big.enc big.back
  rm -f big.enc
  check "big file: round trip" cmp -s big big.back
fi

echo "dkcrypt oracle: $passed passed, $failed failed"
[ $failed -eq 0 ]
