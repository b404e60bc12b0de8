#!/usr/bin/env bash
# Puts Nunito Bold (version 3.602, SIL Open Font License 1.1) and its licence
# into DEST_DIR, taken from the npm package that carries Google Fonts' build
# of it. A copy already in DEST_DIR is kept when its SHA-256 matches; nothing
# is written unless the downloaded font matches the pinned hash.
#
# Usage: fetch_font.sh DEST_DIR
set -euo pipefail

readonly package="@expo-google-fonts/nunito"
readonly version="0.4.2"
readonly font_member="700Bold/Nunito_700Bold.ttf"
readonly licence_member="LICENSE_FONT"
readonly font_sha256="ad443e47990c5fc4b263693b3018b7807868263b8c42ccb1115e030158931960"

if [ $# -ne 1 ]; then
    echo "usage: $0 DEST_DIR" >&2
    exit 2
fi
dest="$1"
font="$dest/Nunito_700Bold.ttf"
licence="$dest/Nunito_700Bold-OFL.txt"

matches()
{
    [ -f "$1" ] && [ "$(sha256sum "$1" | cut -d' ' -f1)" = "$font_sha256" ]
}

if matches "$font" && [ -s "$licence" ]; then
    echo "Nunito Bold: using the checked copy in $dest"
    exit 0
fi

if ! command -v npm > /dev/null 2>&1; then
    echo "error: npm is needed to fetch Nunito Bold ($package@$version); install it (Debian: apt-get install npm)" >&2
    exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "Nunito Bold: installing $package@$version from the npm registry"
if ! npm install --prefix "$work" --no-save --no-package-lock --ignore-scripts --no-audit --no-fund \
    --loglevel=error "$package@$version" >&2; then
    echo "error: npm could not install $package@$version" >&2
    exit 1
fi

source_dir="$work/node_modules/$package"
if ! matches "$source_dir/$font_member"; then
    echo "error: $package@$version's $font_member is not the pinned Nunito Bold 3.602" >&2
    echo "       expected SHA-256 $font_sha256, got $(sha256sum "$source_dir/$font_member" | cut -d" " -f1)" >&2
    exit 1
fi
if [ ! -s "$source_dir/$licence_member" ]; then
    echo "error: $package@$version carries no $licence_member" >&2
    exit 1
fi

mkdir -p "$dest"
# Copy, then rename, so an interrupted run never leaves a half-written font behind.
cp "$source_dir/$licence_member" "$licence.part"
cp "$source_dir/$font_member" "$font.part"
mv -f "$licence.part" "$licence"
mv -f "$font.part" "$font"
echo "Nunito Bold: fetched and checked into $dest"
