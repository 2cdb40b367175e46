#!/usr/bin/env bash
# Installs what is missing, builds Corvale and makes its Debian package, build/corvale_<version>_<arch>.deb,
# which `sudo apt install ./build/corvale_*.deb` installs.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh
(cd build && cpack -G DEB >/dev/null)
ls "$PWD"/build/corvale_*.deb
