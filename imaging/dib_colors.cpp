// The COLORREF colour helpers. Channel arithmetic is in double; results are truncated toward
// zero as integer conversion does, which a blend that starts at an exact channel value relies on.
#include "imaging/dib_colors.h"

#include <algorithm>
#include <cmath>

namespace {

uint32_t redOf(COLORREF color) {
    return color & 0xFF;
}
uint32_t greenOf(COLORREF color) {
    return (color >> 8) & 0xFF;
}
uint32_t blueOf(COLORREF color) {
    return (color >> 16) & 0xFF;
}

COLORREF makeColor(uint32_t red, uint32_t green, uint32_t blue) {
    return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}

// The low 8 bits of the value truncated toward zero. Values no integer can hold (which only
// out-of-range arguments produce) give 0 rather than an undefined conversion.
uint32_t lowByteOfTruncated(double value) {
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e18) {
        return 0;
    }
    return static_cast<uint32_t>(static_cast<int64_t>(value)) & 0xFF;
}

// Truncated toward zero and held to 0..255.
uint32_t clampedChannel(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<uint32_t>(std::clamp(std::trunc(value), 0.0, 255.0));
}

}  // namespace

void RGBtoHLS(COLORREF color, double* hue, double* lightness, double* saturation) {
    double const r = redOf(color) / 255.0;
    double const g = greenOf(color) / 255.0;
    double const b = blueOf(color) / 255.0;
    double const max = std::max({r, g, b});
    double const min = std::min({r, g, b});
    double const l = (max + min) / 2;
    double h = 0;
    double s = 0;
    if (max != min) {
        double const d = max - min;
        s = l < 0.5 ? d / (max + min) : d / (2 - max - min);
        if (r == max) {
            h = (g - b) / d;
        } else if (g == max) {
            h = 2 + (b - r) / d;
        } else {
            h = 4 + (r - g) / d;
        }
        h /= 6;
        if (h < 0) {
            h += 1;
        }
    }
    if (hue != nullptr) {
        *hue = h;
    }
    if (lightness != nullptr) {
        *lightness = l;
    }
    if (saturation != nullptr) {
        *saturation = s;
    }
}

double HueToRGB(double m1, double m2, double h) {
    if (h < 0) {
        h += 1;
    }
    if (h > 1) {
        h -= 1;
    }
    if (6 * h < 1) {
        return m1 + (m2 - m1) * 6 * h;
    }
    if (2 * h < 1) {
        return m2;
    }
    if (3 * h < 2) {
        return m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6;
    }
    return m1;
}

COLORREF HLStoRGB(double hue, double lightness, double saturation) {
    double red = lightness;
    double green = lightness;
    double blue = lightness;
    if (saturation != 0) {
        double const m2 =
            lightness <= 0.5 ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
        double const m1 = 2 * lightness - m2;
        red = HueToRGB(m1, m2, hue + 1.0 / 3.0);
        green = HueToRGB(m1, m2, hue);
        blue = HueToRGB(m1, m2, hue - 1.0 / 3.0);
    }
    return makeColor(lowByteOfTruncated(red * 255), lowByteOfTruncated(green * 255),
                     lowByteOfTruncated(blue * 255));
}

COLORREF ColorScaleHSL(COLORREF from, COLORREF to, double ratio) {
    if (ratio <= 0) {
        return from;
    }
    if (ratio >= 1) {
        return to;
    }
    double h1 = 0, l1 = 0, s1 = 0, h2 = 0, l2 = 0, s2 = 0;
    RGBtoHLS(from, &h1, &l1, &s1);
    RGBtoHLS(to, &h2, &l2, &s2);
    return HLStoRGB(h1 + (h2 - h1) * ratio, l1 + (l2 - l1) * ratio, s1 + (s2 - s1) * ratio);
}

COLORREF ColorScaleRGB(COLORREF from, COLORREF to, double ratio) {
    if (ratio <= 0) {
        return from;
    }
    if (ratio >= 1) {
        return to;
    }
    auto const blend = [](double weight, uint32_t a, uint32_t b) {
        return weight * (static_cast<double>(b) - static_cast<double>(a)) + a + 0.5;
    };
    // The red and blue offsets can carry a channel past its end as the ratio nears 1; holding it
    // there keeps a blend toward white from wrapping round to black.
    return makeColor(clampedChannel(blend(ratio + 0.02, redOf(from), redOf(to))),
                     clampedChannel(blend(ratio, greenOf(from), greenOf(to))),
                     clampedChannel(blend(ratio + 0.05, blueOf(from), blueOf(to))));
}

COLORREF ColorDarker(COLORREF color, double ratio) {
    return ColorScaleHSL(color, 0x000000, ratio);
}

COLORREF ColorLighter(COLORREF color, double ratio) {
    return ColorScaleHSL(color, 0xFFFFFF, ratio);
}
