// The COLORREF colour helpers, checked against Python's colorsys (the same hue-lightness-
// saturation model) on a grid of colours and on random HLS values, plus the fixed blends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/dib_colors.h"
#include "support/tools.h"

namespace {

constexpr uint32_t rgb(uint32_t red, uint32_t green, uint32_t blue) {
    return red | (green << 8) | (blue << 16);
}

// Reads one request per line and answers each with one line of numbers:
//   rgb R G B           -> h l s of colorsys.rgb_to_hls(R/255, G/255, B/255)
//   hls h l s           -> r g b of colorsys.hls_to_rgb(h, l, s)
//   v m1 m2 h           -> the channel colorsys computes for that hue
//   scale C1 C2 ratio   -> r g b of the colours' HLS interpolated and converted back
constexpr const char* kOracle = R"(import colorsys, sys
def hls_of(c):
    return colorsys.rgb_to_hls((c & 255) / 255.0, ((c >> 8) & 255) / 255.0, ((c >> 16) & 255) / 255.0)
for line in open(sys.argv[1]):
    word, *args = line.split()
    if word == 'rgb':
        r, g, b = (int(a) for a in args)
        out = colorsys.rgb_to_hls(r / 255.0, g / 255.0, b / 255.0)
    elif word == 'hls':
        out = colorsys.hls_to_rgb(*(float(a) for a in args))
    elif word == 'v':
        out = [colorsys._v(*(float(a) for a in args))]
    else:
        c1, c2, ratio = int(args[0]), int(args[1]), float(args[2])
        a, b = hls_of(c1), hls_of(c2)
        out = colorsys.hls_to_rgb(*(x + (y - x) * ratio for x, y in zip(a, b)))
    print(' '.join(repr(float(x)) for x in out))
)";

std::string exact(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

class ColorsysOracle : public ::testing::Test {
protected:
    // The oracle's answers to `requests`, one vector of numbers per request.
    std::vector<std::vector<double>> ask(const std::vector<std::string>& requests) {
        paravon_test::TempDir dir;
        std::ofstream(dir.file("oracle.py")) << kOracle;
        {
            std::ofstream input(dir.file("requests.txt"));
            for (const std::string& request : requests) {
                input << request << '\n';
            }
        }
        paravon_test::CommandResult const result = paravon_test::runTool(
            "python3 '" + dir.file("oracle.py") + "' '" + dir.file("requests.txt") + "'");
        EXPECT_TRUE(result.ok);
        std::vector<std::vector<double>> answers;
        std::istringstream lines(result.output);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream numbers(line);
            std::vector<double> answer;
            for (double value = 0; numbers >> value;) {
                answer.push_back(value);
            }
            answers.push_back(answer);
        }
        EXPECT_EQ(answers.size(), requests.size());
        return answers;
    }

    void SetUp() override {
        if (!paravon_test::haveTool("python3")) {
            GTEST_SKIP() << "python3 is not installed";
        }
    }
};

// The byte a channel of the oracle's 0..1 value gives when truncated, and whether the value sits
// so close to a whole number that the last bit of rounding may decide it.
struct ExpectedChannel {
    int value;
    bool onBoundary;
};

ExpectedChannel expectedChannel(double unit) {
    double const scaled = unit * 255;
    return {static_cast<int>(scaled) & 0xFF, std::fabs(scaled - std::round(scaled)) < 1e-9};
}

void expectColor(COLORREF actual, const std::vector<double>& channels, const std::string& what) {
    ASSERT_EQ(channels.size(), 3u) << what;
    int const actualChannels[3] = {static_cast<int>(actual & 0xFF), static_cast<int>((actual >> 8) & 0xFF),
                                   static_cast<int>((actual >> 16) & 0xFF)};
    for (int i = 0; i < 3; ++i) {
        ExpectedChannel const expected = expectedChannel(channels[i]);
        if (expected.onBoundary) {
            EXPECT_LE(std::abs(actualChannels[i] - expected.value), 1) << what << " channel " << i;
        } else {
            EXPECT_EQ(actualChannels[i], expected.value) << what << " channel " << i;
        }
    }
}

TEST_F(ColorsysOracle, RgbToHlsAgreesOnAGridOfColours) {
    std::vector<uint32_t> colours;
    std::vector<std::string> requests;
    for (uint32_t r = 0; r < 256; r += 15) {
        for (uint32_t g = 0; g < 256; g += 17) {
            for (uint32_t b = 0; b < 256; b += 51) {
                colours.push_back(rgb(r, g, b));
                requests.push_back("rgb " + std::to_string(r) + " " + std::to_string(g) + " " +
                                   std::to_string(b));
            }
        }
    }
    auto const answers = ask(requests);
    ASSERT_EQ(answers.size(), colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
        double hue = -1;
        double lightness = -1;
        double saturation = -1;
        RGBtoHLS(colours[i], &hue, &lightness, &saturation);
        ASSERT_EQ(answers[i].size(), 3u) << requests[i];
        // colorsys folds the hue with "% 1.0", which can land on either end of the circle.
        double const hueGap = std::fabs(hue - answers[i][0]);
        EXPECT_LT(std::min(hueGap, 1 - hueGap), 1e-12) << requests[i];
        EXPECT_GE(hue, 0) << requests[i];
        EXPECT_LE(hue, 1) << requests[i];
        EXPECT_NEAR(lightness, answers[i][1], 1e-12) << requests[i];
        EXPECT_NEAR(saturation, answers[i][2], 1e-12) << requests[i];
    }
}

TEST_F(ColorsysOracle, HlsToRgbAgreesOnRandomValues) {
    std::mt19937_64 random(51);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> values;
    std::vector<std::string> requests;
    for (int i = 0; i < 3000; ++i) {
        double const h = unit(random);
        double const l = unit(random);
        // Every tenth value is grey, which takes the path without hue.
        double const s = i % 10 == 0 ? 0.0 : unit(random);
        values.insert(values.end(), {h, l, s});
        requests.push_back("hls " + exact(h) + " " + exact(l) + " " + exact(s));
    }
    auto const answers = ask(requests);
    ASSERT_EQ(answers.size(), requests.size());
    for (size_t i = 0; i < requests.size(); ++i) {
        expectColor(HLStoRGB(values[3 * i], values[3 * i + 1], values[3 * i + 2]), answers[i], requests[i]);
    }
}

TEST_F(ColorsysOracle, HueToRgbAgreesAcrossTheShiftedRange) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> bound(0.0, 1.0);
    // The hues HLStoRGB passes: the hue itself and shifted by a third either way.
    std::uniform_real_distribution<double> hue(-1.0 / 3.0, 4.0 / 3.0);
    std::vector<std::vector<double>> arguments;
    std::vector<std::string> requests;
    for (int i = 0; i < 2000; ++i) {
        double const m1 = bound(random);
        double const m2 = bound(random);
        double const h = hue(random);
        arguments.push_back({m1, m2, h});
        requests.push_back("v " + exact(m1) + " " + exact(m2) + " " + exact(h));
    }
    auto const answers = ask(requests);
    ASSERT_EQ(answers.size(), requests.size());
    for (size_t i = 0; i < requests.size(); ++i) {
        ASSERT_EQ(answers[i].size(), 1u);
        EXPECT_NEAR(HueToRGB(arguments[i][0], arguments[i][1], arguments[i][2]), answers[i][0], 1e-12)
            << requests[i];
    }
}

TEST_F(ColorsysOracle, HslScaleAgreesWithInterpolatedColorsys) {
    std::mt19937 random(3);
    std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFF);
    std::uniform_real_distribution<double> ratio(0.001, 0.999);
    struct Scale {
        COLORREF from, to;
        double ratio;
    };
    std::vector<Scale> scales;
    std::vector<std::string> requests;
    for (int i = 0; i < 2000; ++i) {
        Scale const scale{colour(random), colour(random), ratio(random)};
        scales.push_back(scale);
        requests.push_back("scale " + std::to_string(scale.from) + " " + std::to_string(scale.to) + " " +
                           exact(scale.ratio));
    }
    // Darker and lighter are blends toward black and white.
    for (COLORREF c : {rgb(255, 0, 0), rgb(10, 200, 90), rgb(128, 128, 128)}) {
        scales.push_back({c, 0x000000, 0.3});
        requests.push_back("scale " + std::to_string(c) + " 0 " + exact(0.3));
        scales.push_back({c, 0xFFFFFF, 0.6});
        requests.push_back("scale " + std::to_string(c) + " 16777215 " + exact(0.6));
    }
    auto const answers = ask(requests);
    ASSERT_EQ(answers.size(), requests.size());
    for (size_t i = 0; i < scales.size(); ++i) {
        Scale const& s = scales[i];
        expectColor(ColorScaleHSL(s.from, s.to, s.ratio), answers[i], requests[i]);
        if (s.to == 0x000000) {
            EXPECT_EQ(ColorDarker(s.from, s.ratio), ColorScaleHSL(s.from, s.to, s.ratio));
        }
        if (s.to == 0xFFFFFF) {
            EXPECT_EQ(ColorLighter(s.from, s.ratio), ColorScaleHSL(s.from, s.to, s.ratio));
        }
    }
}

TEST(DibColors, PureRedInBothDirections) {
    double hue = -1;
    double lightness = -1;
    double saturation = -1;
    RGBtoHLS(0x0000FF, &hue, &lightness, &saturation);
    EXPECT_EQ(hue, 0.0);
    EXPECT_EQ(lightness, 0.5);
    EXPECT_EQ(saturation, 1.0);
    EXPECT_EQ(HLStoRGB(0, 0.5, 1), 0x0000FFu);
    EXPECT_EQ(HLStoRGB(0, 0.5, 0), rgb(127, 127, 127));  // grey: 0.5 * 255 truncated
}

TEST(DibColors, ScalesReturnTheEndsUnchanged) {
    struct Case {
        const char* name;
        COLORREF (*scale)(COLORREF, COLORREF, double);
    };
    Case const cases[] = {{"HSL", ColorScaleHSL}, {"RGB", ColorScaleRGB}};
    // Colours that HLS would not reproduce exactly (truncation) must still come back as given.
    COLORREF const from = rgb(51, 102, 153);
    COLORREF const to = rgb(1, 254, 77);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.scale(from, to, 0), from);
        EXPECT_EQ(c.scale(from, to, -0.5), from);
        EXPECT_EQ(c.scale(from, to, 1), to);
        EXPECT_EQ(c.scale(from, to, 7), to);
    }
    EXPECT_EQ(ColorDarker(from, 0), from);
    EXPECT_EQ(ColorLighter(from, 1), 0xFFFFFFu);
}

TEST(DibColors, RgbScaleRunsRedAndBlueAhead) {
    struct Case {
        const char* name;
        COLORREF from, to;
        double ratio;
        COLORREF expected;
    };
    Case const cases[] = {
        // red 0.52 * 255 + 0.5 = 133.1, green 128, blue 0.55 * 255 + 0.5 = 140.75
        {"black to white halfway", 0x000000, 0xFFFFFF, 0.5, rgb(133, 128, 140)},
        {"white to black halfway", 0xFFFFFF, 0x000000, 0.5, rgb(122, 128, 115)},
        {"one channel", rgb(100, 0, 0), rgb(200, 0, 0), 0.25, rgb(127, 0, 0)},
        // Near the end the offsets would carry red and blue past 255; they stay at 255 rather
        // than wrap to a dark value.
        {"toward white near the end", 0x000000, 0xFFFFFF, 0.99, rgb(255, 252, 255)},
        {"toward black near the end", 0xFFFFFF, 0x000000, 0.99, rgb(0, 3, 0)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ColorScaleRGB(c.from, c.to, c.ratio), c.expected);
    }
}

TEST(DibColors, NullOutputsAreSkipped) {
    double lightness = -1;
    RGBtoHLS(rgb(0, 255, 0), nullptr, &lightness, nullptr);
    EXPECT_EQ(lightness, 0.5);
}

}  // namespace
