#!/bin/sh
# Turns the SVG sources in art/ into the WebP pictures the pages use.
# Needs rsvg-convert (librsvg2-bin) and cwebp (webp). Run it after changing
# a picture and commit the WebP files with the SVG.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
src="$here/art"
dst="$here/src/assets/illustrations"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

mkdir -p "$dst"
for svg in "$src"/*.svg; do
  name=$(basename "$svg" .svg)
  # Scenes and focus art are stored at three times their drawn size (the
  # sources are at that size already); icons at 144 px for every use.
  rsvg-convert --format=png --output="$tmp/$name.png" "$svg"
  cwebp -quiet -q 75 -alpha_q 85 -m 6 -sharp_yuv "$tmp/$name.png" -o "$dst/$name.webp"
done
ls -l "$dst" | awk 'NR > 1 { total += $5 } END { printf "%d pictures, %d bytes\n", NR - 1, total }'
