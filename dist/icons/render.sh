#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the PNG icons from the SVG (rsvg-convert, Debian's librsvg2-bin).
# The PNGs are committed, so a build needs no renderer; run this after an
# edit of the SVG and commit the result.
set -euo pipefail
cd "$(dirname "$0")"
for size in 48 256; do
  rsvg-convert --width "$size" --height "$size" --format png skinbridge.svg >"skinbridge-$size.png"
done
