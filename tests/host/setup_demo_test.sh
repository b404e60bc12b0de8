#!/usr/bin/env bash
# Runs scripts/setup.sh against an existing build, as CI does: no package
# installation, no second build, and a throw-away HOME, so the bundles and the
# demo files land in a temporary folder and never in the real home.
# Usage: setup_demo_test.sh SETUP_SCRIPT BUILD_DIR CONFIG
set -euo pipefail
setup="$1"
build="$2"
config="$3"

for tool in jackd jalv jack-play jack-record jack_lsp jack_connect jack_transport jack_wait sox python3; do
    command -v "$tool" > /dev/null || { echo "missing $tool: run scripts/deps.sh's pelmora_install_deps" >&2; exit 1; }
done

home="$(mktemp -d "${TMPDIR:-/tmp}/pelmora-setup-test.XXXXXX")"
trap 'rm -rf "$home"' EXIT

HOME="$home" bash "$setup" --no-deps --no-build --build-dir "$build" --config "$config" --demo-dir "$home/demo" | tee "$home/setup.log"

# Installed where Linux hosts look, under the temporary home only.
test -f "$home/.lv2/Pelmora.lv2/manifest.ttl"
test -f "$home/.vst3/Pelmora.vst3/Contents/x86_64-linux/Pelmora.so"
test -s "$home/demo/demo-output.wav"

# The Standalone is built with the bundles, and the script says where it is.
standalone="$(realpath -m -- "$build")/Pelmora_artefacts/$config/Standalone/Pelmora"
test -x "$standalone"
grep -qxF "Standalone application: $standalone" "$home/setup.log"
