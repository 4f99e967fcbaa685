#!/usr/bin/env bash
# Draws the sample document's page images under white, infrared and ultraviolet light, and its
# portrait, with ImageMagick. Run from this folder; the committed files were made by this script.
set -euo pipefail
IM=/usr/bin/convert
SANS=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
MONO=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
MRZ1='P<UTOSAMPLE<<TEST<<<<<<<<<<<<<<<<<<<<<<<<<<<'
MRZ2='PV00000178UTO9001011F3012316<<<<<<<<<<<<<<02'

# White light: the visible card, with a header band, a portrait box, printed fields and the MRZ.
$IM -size 480x300 xc:'#f3ecd8' -fill '#3a5a8a' -draw 'rectangle 0,0 480,40' \
    -fill '#c9b98f' -draw 'rectangle 24,60 144,210' -fill '#8a6d4b' -draw 'circle 84,115 84,85' \
    -draw 'ellipse 84,200 45,40 180,360' \
    -font "$SANS" -fill white -pointsize 18 -annotate +20+28 'PARAVON SAMPLE CARD' \
    -fill black -pointsize 15 -annotate +170+85 'SURNAME: SAMPLE' -annotate +170+110 'GIVEN NAMES: TEST' \
    -annotate +170+135 'DATE OF BIRTH: 01.01.1990' -annotate +170+160 'EXPIRY: 31.12.2030' \
    -font "$MONO" -pointsize 14 -annotate +12+262 "$MRZ1" -annotate +12+284 "$MRZ2" \
    -quality 80 page_white.jpg
# Infrared: grey, the colour band and background fade, black print and the MRZ stay.
$IM -size 480x300 xc:'#d8d8d8' -fill '#bdbdbd' -draw 'rectangle 24,60 144,210' \
    -font "$SANS" -fill '#202020' -pointsize 15 -annotate +170+85 'SURNAME: SAMPLE' \
    -annotate +170+110 'GIVEN NAMES: TEST' \
    -font "$MONO" -fill black -pointsize 14 -annotate +12+262 "$MRZ1" -annotate +12+284 "$MRZ2" \
    -colorspace Gray -quality 80 page_ir.jpg
# Ultraviolet: a dark card with a glowing security pattern and seal.
$IM -size 480x300 xc:'#1a1040' -stroke '#7fffd4' -strokewidth 2 -fill none \
    -draw 'circle 360,150 360,90' -draw 'line 0,220 480,180' -draw 'line 0,240 480,200' \
    -stroke none -fill '#b0ffb0' -font "$SANS" -pointsize 22 -annotate +300+158 'UTO' \
    -quality 80 page_uv.jpg
# The portrait cut out of the white-light page.
$IM page_white.jpg -crop 120x150+24+60 +repage -quality 85 portrait.jpg
