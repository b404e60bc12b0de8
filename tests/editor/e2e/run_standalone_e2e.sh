#!/usr/bin/env bash
# Runs the real-window editor test with a hard time limit, so a hung X server
# or app can never stall the test run.
# Usage: run_standalone_e2e.sh <Standalone binary> <work folder>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec timeout --signal=TERM --kill-after=15 240 python3 "$here/standalone_e2e.py" "$@"
