#!/usr/bin/env bash
# Installs what is missing, builds Corvale and starts the application.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh

application=build/bin/Corvale
if [[ -x "$application" ]]; then
  exec "$application"
fi
echo "Built the core library, the capture helper and the tests in build/. The tray application is not part of the tree yet, so there is nothing to start."
