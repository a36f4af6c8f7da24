#!/usr/bin/env bash
# Builds MirovanManager and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec ./build/focuser_manager/mirovanmanager
