#!/usr/bin/env bash
# Signs a copy of an installer as a vendor would, with a throwaway
# self-signed certificate, for the tests and the main job:
#   tools/ztpack/sign_throwaway.sh INSTALLER SIGNED [CERT_FOLDER]
# Makes key.pem and cert.pem in CERT_FOLDER (default: SIGNED's folder)
# unless a certificate there is good for another hour. Check the copy with
#   osslsigncode verify -CAfile CERT_FOLDER/cert.pem SIGNED
set -euo pipefail
in=$1
out=$2
certs=${3:-$(dirname "$out")}
mkdir -p "$certs"
if ! openssl x509 -checkend 3600 -noout -in "$certs/cert.pem" >/dev/null 2>&1 || [ ! -f "$certs/key.pem" ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=test -days 2 \
    -keyout "$certs/key.pem" -out "$certs/cert.pem" 2>/dev/null
fi
rm -f "$out"  # osslsigncode does not overwrite
osslsigncode sign -certs "$certs/cert.pem" -key "$certs/key.pem" -h sha256 -in "$in" -out "$out" >/dev/null
