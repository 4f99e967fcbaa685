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

# The two-page booklet (two_pages.json): its data page (page 0) and the facing page (page 1), each
# under white, infrared and ultraviolet light, and the portrait cut from the data page.
BMRZ1='P<UTOSAMPLE<<DOUBLE<PAGE<<<<<<<<<<<<<<<<<<<<'
BMRZ2='PV00000260UTO8506151M3201015<<<<<<<<<<<<<<02'
$IM -size 500x352 xc:'#e8f0e0' -fill '#2f6b4f' -draw 'rectangle 0,0 500,36' \
    -fill '#c9b98f' -draw 'rectangle 20,56 140,206' -fill '#6d4b3a' -draw 'circle 80,111 80,81' \
    -draw 'ellipse 80,196 45,40 180,360' \
    -font "$SANS" -fill white -pointsize 17 -annotate +16+25 'PARAVON SAMPLE BOOKLET' \
    -fill black -pointsize 14 -annotate +160+80 'SURNAME: SAMPLE' -annotate +160+104 'GIVEN NAMES: DOUBLE PAGE' \
    -annotate +160+128 'DATE OF BIRTH: 15.06.1985' -annotate +160+152 'EXPIRY: 01.01.2032' \
    -font "$MONO" -pointsize 13 -annotate +8+312 "$BMRZ1" -annotate +8+334 "$BMRZ2" \
    -quality 80 booklet_data_white.jpg
$IM -size 500x352 xc:'#d0d0d0' -fill '#b0b0b0' -draw 'rectangle 20,56 140,206' \
    -font "$SANS" -fill '#202020' -pointsize 14 -annotate +160+80 'SURNAME: SAMPLE' \
    -annotate +160+104 'GIVEN NAMES: DOUBLE PAGE' \
    -font "$MONO" -fill black -pointsize 13 -annotate +8+312 "$BMRZ1" -annotate +8+334 "$BMRZ2" \
    -colorspace Gray -quality 80 booklet_data_ir.jpg
$IM -size 500x352 xc:'#140c38' -stroke '#ffd27f' -strokewidth 2 -fill none \
    -draw 'circle 380,160 380,100' -draw 'line 0,250 500,210' \
    -stroke none -fill '#ffe0a0' -font "$SANS" -pointsize 22 -annotate +322+168 'UTO' \
    -quality 80 booklet_data_uv.jpg
$IM -size 500x352 xc:'#f0e6f0' -fill '#6b2f5f' -draw 'rectangle 0,316 500,352' \
    -stroke '#6b2f5f' -strokewidth 3 -fill none -draw 'circle 380,150 380,85' -stroke none \
    -font "$SANS" -fill black -pointsize 16 -annotate +24+48 'OBSERVATIONS' \
    -pointsize 13 -annotate +24+80 'ISSUED AT: UTOPIA CITY' -annotate +24+104 'AUTHORITY: SAMPLE OFFICE' \
    -fill '#6b2f5f' -pointsize 20 -annotate +340+158 'SEAL' \
    -quality 80 booklet_back_white.jpg
$IM -size 500x352 xc:'#cacaca' -font "$SANS" -fill '#202020' -pointsize 16 -annotate +24+48 'OBSERVATIONS' \
    -pointsize 13 -annotate +24+80 'ISSUED AT: UTOPIA CITY' -annotate +24+104 'AUTHORITY: SAMPLE OFFICE' \
    -colorspace Gray -quality 80 booklet_back_ir.jpg
$IM -size 500x352 xc:'#101030' -stroke '#a0ffff' -strokewidth 2 -fill none \
    -draw 'rectangle 60,60 440,290' -draw 'line 60,60 440,290' -draw 'line 440,60 60,290' \
    -quality 80 booklet_back_uv.jpg
$IM booklet_data_white.jpg -crop 120x150+20+56 +repage -quality 85 booklet_portrait.jpg
