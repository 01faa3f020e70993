#!/usr/bin/env bash
# The release program and signatures: quillmere.exe carries no symbols; a saver signed after
# its scene was attached verifies and still plays its scene; the scene tool refuses to attach
# a scene to a signed program (that would break the signature) and says how to sign instead.
source "$(dirname "$0")/common.bash"
need_tools osslsigncode openssl
OBJDUMP=x86_64-w64-mingw32-objdump
PROGRAM=$BUILD/quillmere.exe

# Stripped: no symbol table and no debugging sections.
"$OBJDUMP" -f "$PROGRAM" >"$WORK/head.out"
"$OBJDUMP" -h "$PROGRAM" >"$WORK/sections.out"
grep -q '\.debug_' "$WORK/sections.out" && fail "quillmere.exe carries debugging sections"
symbols=$("$OBJDUMP" -p "$PROGRAM" | awk '/^PointerToSymbolTable/ {print $2}')
[ -z "$symbols" ] || [ "$((16#$symbols))" -eq 0 ] || fail "quillmere.exe carries a symbol table at $symbols"
echo "quillmere.exe: $(stat -c %s "$PROGRAM") bytes"

# A certificate of our own for signing code; the CA to verify with is itself.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quillmere test signer" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$WORK/key.pem" -out "$WORK/cert.pem" 2>"$WORK/openssl.err" \
  || fail "openssl: $(cat "$WORK/openssl.err")"
sign() { osslsigncode sign -certs "$WORK/cert.pem" -key "$WORK/key.pem" -n "Lake at Dusk" -in "$1" -out "$2" >"$WORK/sign.out" 2>&1 \
  || fail "osslsigncode sign $1: $(cat "$WORK/sign.out")"; }

# Signed after attaching: the signature verifies and the saver plays.
sign "$DEMO" "$WORK/Signed.scr"
osslsigncode verify -CAfile "$WORK/cert.pem" -in "$WORK/Signed.scr" >"$WORK/verify.out" 2>&1 \
  || { cat "$WORK/verify.out"; fail "the signed saver does not verify"; }
grep -q 'Signature verification: ok' "$WORK/verify.out" || { cat "$WORK/verify.out"; fail "no verified signature"; }
start Signed.scr /s
wait_until 30 first_frame || fail "the signed saver shows no frame"
grep -q 'no scene to show' "$ERR" && fail "the signed saver lost its scene"
xdotool key space
wait_exit "$PID" 15
[ "$STATUS" -eq 0 ] || fail "the signed saver's exit status is $STATUS"

# A signed program takes no scene.
sign "$PROGRAM" "$WORK/signed-quillmere.exe"
if "$WINE_RUN" "$QZSCENE" build "$BUILD/demo/scene" -o "$WORK/Refused.scr" --program "$WORK/signed-quillmere.exe" \
    >/dev/null 2>"$WORK/refused.err"; then
  fail "qzscene attached a scene to a signed program"
fi
grep -q 'carries a signature.*osslsigncode sign' "$WORK/refused.err" || fail "the refusal says: $(cat "$WORK/refused.err")"
[ ! -e "$WORK/Refused.scr" ] || fail "the refused build left a file"
echo PASS
