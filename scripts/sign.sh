#!/usr/bin/env bash
# Signs Windows files (programs, libraries, installer packages) in place with
# Authenticode through osslsigncode, when a certificate is given:
#
#   DK_SIGN_PFX             the certificate and its private key (PKCS#12)
#   DK_SIGN_PASSWORD_FILE   a file whose first line is the PKCS#12 password
#   DK_SIGN_TIMESTAMP_URL   optional: an RFC 3161 time-stamp server, so that
#                           signatures stay valid after the certificate expires
#
#   sign.sh FILE...     signs each FILE; without a certificate does nothing
#   sign.sh --check     exits 0 when a certificate is given, 1 when not
#
# Giving only one of the two is an error (status 2), as is a file that is
# not there. The password goes to osslsigncode by the file's name, never on
# a command line.
set -euo pipefail

configured() {
  if [ -z "${DK_SIGN_PFX:-}" ] && [ -z "${DK_SIGN_PASSWORD_FILE:-}" ]; then return 1; fi
  if [ -z "${DK_SIGN_PFX:-}" ] || [ -z "${DK_SIGN_PASSWORD_FILE:-}" ]; then
    echo "sign.sh: DK_SIGN_PFX and DK_SIGN_PASSWORD_FILE go together: give both or neither" >&2
    exit 2
  fi
  local f
  for f in "$DK_SIGN_PFX" "$DK_SIGN_PASSWORD_FILE"; do
    [ -r "$f" ] || { echo "sign.sh: cannot read $f" >&2; exit 2; }
  done
  command -v osslsigncode >/dev/null || { echo "sign.sh: osslsigncode (Debian package) is missing" >&2; exit 2; }
}

if [ "${1:-}" = --check ]; then
  configured && exit 0
  exit 1
fi
configured || exit 0

timestamp=()
if [ -n "${DK_SIGN_TIMESTAMP_URL:-}" ]; then timestamp=(-ts "$DK_SIGN_TIMESTAMP_URL"); fi
for f in "$@"; do
  [ -f "$f" ] || { echo "sign.sh: no file $f" >&2; exit 2; }
  signed=$f.signed
  rm -f "$signed"
  if ! osslsigncode sign -pkcs12 "$DK_SIGN_PFX" -readpass "$DK_SIGN_PASSWORD_FILE" -h sha256 -n "Dorva Kess" \
    "${timestamp[@]}" -in "$f" -out "$signed" >"$signed.log" 2>&1; then
    cat "$signed.log" >&2
    rm -f "$signed" "$signed.log"
    echo "sign.sh: signing $f failed" >&2
    exit 1
  fi
  rm -f "$signed.log"
  mv "$signed" "$f"
done
