#!/usr/bin/env bash
# Makes a throw-away certificate authority and server certificates for the stand-ins, into
# the folder given as the only argument (created when missing):
#   ca.pem             test CA certificate: the "ca file" a client trusts
#   server.pem/.key    for localhost, 127.0.0.1 and ::1, signed by the test CA
#   wrong-host.pem/.key  for another host name only, signed by the same CA
#   other-ca.pem       a second CA that signed nothing here: trusting it must fail validation
# Keys are made fresh on every run and never leave that folder.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 OUTPUT_FOLDER" >&2
  exit 2
fi
out="$1"
mkdir -p "$out"
cd "$out"
umask 077

make_ca() { # name subject
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 30 \
    -keyout "$1.key" -out "$1.pem" -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

make_leaf() { # name common-name subject-alt-names
  openssl req -newkey rsa:2048 -nodes -sha256 -keyout "$1.key" -out "$1.csr" -subj "/CN=$2" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' "$3" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 -sha256 \
    -extfile "$1.ext" -out "$1.pem" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}

make_ca ca "BRYL test CA"
make_ca other-ca "BRYL unrelated test CA"
rm -f other-ca.key
make_leaf server localhost "DNS:localhost,IP:127.0.0.1,IP:::1"
make_leaf wrong-host not-this-host.invalid "DNS:not-this-host.invalid"
rm -f ca.srl
chmod 644 ./*.pem
