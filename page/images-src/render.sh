#!/bin/sh
# Renders every drawing in this folder to ../images/ under the same relative path:
# brand/liros becomes a JPEG, everything else a palette PNG.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out=$(cd "$here/.." && pwd)/images
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

for tool in rsvg-convert convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "render.sh: $tool is missing" >&2; exit 1; }
done

find "$here" -name '*.svg' | sort | while read -r svg; do
  rel=${svg#"$here"/}
  rel=${rel%.svg}
  mkdir -p "$out/$(dirname "$rel")"
  raw="$work/raw.png"
  rsvg-convert "$svg" -o "$raw"
  case "$rel" in
    brand/liros)
      target="$out/$rel.jpg"
      convert "$raw" -strip -background white -alpha remove -sampling-factor 4:2:0 -quality 86 "$target"
      ;;
    *)
      target="$out/$rel.png"
      if command -v pngquant >/dev/null 2>&1; then
        pngquant --quality=75-98 --speed 1 --strip --force --output "$target" -- "$raw"
      else
        convert "$raw" -strip "$target"
      fi
      if command -v optipng >/dev/null 2>&1; then
        optipng -quiet -o5 -strip all "$target"
      fi
      ;;
  esac
  printf '%8d  %s\n' "$(wc -c <"$target")" "${target#"$out"/}"
done
