#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, only
# those that are missing. Sourced by setup.sh and test.sh.
set -euo pipefail

PELMORA_APT_PACKAGES=(
    # build
    cmake ninja-build g++ pkg-config juce-modules-source
    # tests and benchmark
    libgtest-dev libbenchmark-dev
    # artwork generator and the font download
    python3 python3-fonttools nodejs npm ca-certificates
    # real windows for the editor tests
    xvfb xauth xdotool imagemagick x11-utils
    # a third-party LV2 host on JACK's dummy backend
    jalv jackd2 jack-tools sox
)

pelmora_install_deps()
{
    local missing=()
    for p in "${PELMORA_APT_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    # npm may come from elsewhere than Debian's package; don't fight it.
    if command -v npm > /dev/null 2>&1; then
        local kept=()
        for p in "${missing[@]}"; do [[ "$p" == npm || "$p" == nodejs ]] || kept+=("$p"); done
        missing=("${kept[@]+"${kept[@]}"}")
    fi
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    echo "Installing: ${missing[*]}"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
    # jackd2 asks about realtime priority; answer for it.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections || true
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}
