// Small helpers for 32-bit COLORREF values (0x00BBGGRR): conversion between red-green-blue and
// hue-lightness-saturation, and blends of two colours, as drawing code around the DIBs uses them.
#pragma once

#include <cstdint>

using COLORREF = uint32_t;

// Hue, lightness and saturation in 0..1; a grey gives hue 0 and saturation 0.
void RGBtoHLS(COLORREF color, double* hue, double* lightness, double* saturation);
// One channel of an HLS colour from the two lightness bounds and a hue shifted by a third.
double HueToRGB(double m1, double m2, double h);
// Channels truncated toward zero after scaling to 0..255.
COLORREF HLStoRGB(double hue, double lightness, double saturation);

// `from` at ratio 0 and below, `to` at 1 and above, otherwise hue, lightness and saturation each
// interpolated (hue linearly, not around the colour circle).
COLORREF ColorScaleHSL(COLORREF from, COLORREF to, double ratio);
// `from` at ratio 0 and below, `to` at 1 and above, otherwise a channel-wise blend whose red and
// blue run slightly ahead (by 0.02 and 0.05 of the ratio); channels are held to 0..255.
COLORREF ColorScaleRGB(COLORREF from, COLORREF to, double ratio);
COLORREF ColorDarker(COLORREF color, double ratio);
COLORREF ColorLighter(COLORREF color, double ratio);
