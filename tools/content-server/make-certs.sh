#!/bin/sh
# Makes a private CA and a server certificate signed by it, for the
# development content server on loopback.
#   make-certs.sh OUTDIR [SUBJECT_ALT_NAMES]
# SUBJECT_ALT_NAMES defaults to "IP:127.0.0.1,DNS:localhost".
# Writes OUTDIR/ca.pem (trust this one: setting CaCertificates), OUTDIR/ca.key,
# OUTDIR/server.pem and OUTDIR/server.key (for content-server --cert/--key).
set -eu
out=${1:?usage: make-certs.sh OUTDIR [SUBJECT_ALT_NAMES]}
san=${2:-IP:127.0.0.1,DNS:localhost}
mkdir -p "$out"
umask 077
openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -sha256 \
    -subj "/CN=Vemlo development CA" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$out/ca.key" -out "$out/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -sha256 \
    -subj "/CN=localhost" \
    -keyout "$out/server.key" -out "$out/server.csr" 2>/dev/null
ext="$out/server.ext"
printf 'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' "$san" > "$ext"
openssl x509 -req -in "$out/server.csr" -CA "$out/ca.pem" -CAkey "$out/ca.key" \
    -CAcreateserial -days 3650 -sha256 -extfile "$ext" -out "$out/server.pem" 2>/dev/null
rm -f "$out/server.csr" "$ext" "$out/ca.srl"
chmod 644 "$out/ca.pem" "$out/server.pem"
