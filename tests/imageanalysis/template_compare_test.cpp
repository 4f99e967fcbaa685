// Template comparison: window norms, the cosine method against a numpy brute force and OpenCV's
// normalised correlation, templates larger than the image, slices and progress reports.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "imageanalysis/template_compare.h"
#include "python_oracle.h"

namespace {

// Template blocks as the comparison reads them: cy rows of (cx + 3) / 4 * 4 bytes, the padding
// filled with a byte that must not be read as pixels.
struct Templates {
    tagSIZE size{};
    std::vector<std::vector<unsigned char>> blocks;
    std::vector<unsigned char*> pointers;
    std::vector<double> norms;

    explicit Templates(tagSIZE s) : size(s) {}

    void add(cv::Mat const& pixels) {
        int const stride = (size.cx + 3) / 4 * 4;
        std::vector<unsigned char> block(static_cast<size_t>(stride) * size.cy, 0xEE);
        double norm = 0;
        for (int y = 0; y < size.cy; ++y) {
            for (int x = 0; x < size.cx; ++x) {
                unsigned char const v = pixels.at<unsigned char>(y, x);
                block[static_cast<size_t>(y) * stride + x] = v;
                norm += double(v) * v;
            }
        }
        blocks.push_back(std::move(block));
        norms.push_back(norm);
        pointers.clear();
        for (auto& b : blocks) {
            pointers.push_back(b.data());
        }
    }
};

cv::Mat randomImage(int rows, int cols, uint64_t seed) {
    cv::Mat m(rows, cols, CV_8UC1);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

// Records the published mean each time a worker finishes.
class RecordingCompare : public CompareImage {
public:
    void progressTh(int value, int index) override {
        CompareImage::progressTh(value, index);
        if (value == 100) {
            finished.push_back(getProgress());
        }
    }
    std::vector<int> finished;
};

TEST(CompareImage, WindowNormsOfEveryPlacement) {
    cv::Mat image = (cv::Mat_<unsigned char>(3, 3) << 1, 2, 3, 4, 5, 6, 7, 8, 9);
    Templates templates({2, 2});
    templates.add((cv::Mat_<unsigned char>(2, 2) << 4, 5, 7, 8));
    std::vector<float> results;
    CompareImage compare;
    compare.compare(image, templates.size, templates.pointers, templates.norms, results, mtCosine);
    EXPECT_EQ(compare.windowNorms(),
              (std::vector<double>{1 + 4 + 16 + 25, 4 + 9 + 25 + 36, 16 + 25 + 49 + 64, 25 + 36 + 64 + 81}));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NEAR(results[0], 1.0f, 1e-5) << "the template equals its window at (0, 1)";
}

TEST(CompareImage, ZeroTemplatesAndSameSizeTemplates) {
    cv::Mat image = randomImage(12, 16, 1);
    Templates zero({5, 4});
    zero.add(cv::Mat::zeros(4, 5, CV_8UC1));
    std::vector<float> results{0.5f};
    CompareImage compare;
    compare.compare(image, zero.size, zero.pointers, zero.norms, results, mtCosine);
    EXPECT_EQ(results[0], 0.0f);

    // A template of the image's size has one placement; a zero norm leaves its score as it was.
    Templates same({16, 12});
    same.add(cv::Mat::zeros(12, 16, CV_8UC1));
    same.add(image);
    cv::Mat half = image / 2;
    same.add(half);
    std::vector<float> kept{0.75f, 0.0f, 0.0f};
    compare.compare(image, same.size, same.pointers, same.norms, kept, mtCosine);
    EXPECT_EQ(kept[0], 0.75f);
    EXPECT_NEAR(kept[1], 1.0f, 1e-5);
    double const expected = image.dot(half) / std::sqrt(image.dot(image) * half.dot(half));
    EXPECT_NEAR(kept[2], expected, 1e-5);
}

TEST(CompareImage, LargerTemplatesScoreZeroWithBothMethods) {
    cv::Mat image = randomImage(20, 10, 2);  // a template of 13 x 15 gives dx = -3, dy = 5
    Templates big({13, 15});
    big.add(randomImage(15, 13, 3));
    for (eMatchType type : {mtCosine, mtNormedCorrelation}) {
        SCOPED_TRACE(type);
        std::vector<float> results{0.5f};
        CompareImage compare;
        compare.compare(image, big.size, big.pointers, big.norms, results, type);
        EXPECT_EQ(results, (std::vector<float>{0.0f}));
        EXPECT_TRUE(compare.windowNorms().empty() || type != mtCosine);
    }
}

TEST(CompareImage, UnknownMethodOnlyResizesTheScores) {
    cv::Mat image = randomImage(10, 10, 4);
    Templates templates({3, 3});
    for (int i = 0; i < 4; ++i) {
        templates.add(randomImage(3, 3, 10 + i));
    }
    std::vector<float> results{5.0f, 5.0f};
    CompareImage compare;
    compare.compare(image, templates.size, templates.pointers, templates.norms, results,
                    static_cast<eMatchType>(2));
    EXPECT_EQ(results, (std::vector<float>{5.0f, 5.0f, 0.0f, 0.0f}));
}

// The norm list comes with the templates from the caller; one that is shorter leaves the templates
// without a norm scored 0 (whatever they held before) and is never read past, with one worker or
// several, and with the template of the image's size (one placement) as well.
TEST(CompareImage, TemplatesBeyondTheNormListScoreZero) {
    cv::Mat image = randomImage(12, 12, 6);
    struct Case {
        const char* name;
        tagSIZE size;
        int slots;
    } const cases[] = {{"several placements, one worker", {4, 4}, 1},
                       {"several placements, three workers", {4, 4}, 3},
                       {"one placement", {12, 12}, 2}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Templates templates(c.size);
        cv::Mat const window = image(cv::Rect(0, 0, c.size.cx, c.size.cy)).clone();
        for (int i = 0; i < 5; ++i) {
            templates.add(window);
        }
        // The list the caller gives holds the first two norms only.
        std::vector<double> norms(templates.norms.begin(), templates.norms.begin() + 2);
        std::vector<float> results(5, 0.5f);
        CompareImage compare;
        ASSERT_EQ(compare.setMaxProcessCount(c.slots), 0);
        compare.compare(image, templates.size, templates.pointers, norms, results, mtCosine);
        ASSERT_EQ(results.size(), 5u);
        EXPECT_NEAR(results[0], 1.0f, 1e-5) << "equal to its window";
        EXPECT_NEAR(results[1], 1.0f, 1e-5);
        EXPECT_EQ(results[2], 0.0f);
        EXPECT_EQ(results[3], 0.0f);
        EXPECT_EQ(results[4], 0.0f);
    }
}

TEST(CompareImage, ProgressOfThreeSlotsForTenTemplates) {
    cv::Mat image = randomImage(16, 16, 5);
    Templates templates({4, 4});
    for (int i = 0; i < 10; ++i) {
        templates.add(image(cv::Rect(i, i / 2, 4, 4)));
    }
    std::vector<float> results;
    RecordingCompare compare;
    EXPECT_EQ(compare.setMaxProcessCount(3), 0);
    EXPECT_EQ(compare.setMaxProcessCount(0), -1);
    compare.compare(image, templates.size, templates.pointers, templates.norms, results, mtCosine);
    EXPECT_EQ(compare.finished, (std::vector<int>{33, 66, 100}));
    EXPECT_EQ(compare.getProgress(), 100);
    ASSERT_EQ(results.size(), 10u);
    for (float score : results) {
        EXPECT_NEAR(score, 1.0f, 1e-5) << "every template is cut from the image";
    }
    // With one slot a single worker takes all templates.
    RecordingCompare single;
    single.compare(image, templates.size, templates.pointers, templates.norms, results, mtCosine);
    EXPECT_EQ(single.finished, (std::vector<int>{100}));
}

// The cosine method against a numpy brute force over every placement and against OpenCV's
// normalised cross-correlation; the correlation method against OpenCV directly.
TEST(CompareImage, MethodsAgreeWithBruteForceAndOpenCv) {
    cv::Mat image = randomImage(30, 40, 6);
    cv::GaussianBlur(image, image, cv::Size(3, 3), 0);
    // A black corner with a faint patch: windows of tiny norm, where a single-precision correlation
    // would be far off.
    image(cv::Rect(0, 0, 15, 12)).setTo(0);
    image(cv::Rect(4, 3, 3, 2)).setTo(1);
    tagSIZE const size{7, 6};
    Templates templates(size);
    templates.add(image(cv::Rect(11, 9, 7, 6)));
    templates.add(image(cv::Rect(33, 24, 7, 6)));
    for (int i = 0; i < 4; ++i) {
        templates.add(randomImage(6, 7, 20 + i));
    }
    cv::Mat spot = cv::Mat::zeros(6, 7, CV_8UC1);
    spot(cv::Rect(2, 2, 2, 2)).setTo(200);
    templates.add(spot);
    std::vector<float> cosine;
    std::vector<float> correlation;
    CompareImage compare;
    compare.setMaxProcessCount(2);
    compare.compare(image, templates.size, templates.pointers, templates.norms, cosine, mtCosine);
    compare.compare(image, templates.size, templates.pointers, templates.norms, correlation,
                    mtNormedCorrelation);

    std::ostringstream input;
    input << image.rows << ' ' << image.cols << ' ' << size.cy << ' ' << size.cx << ' '
          << templates.blocks.size() << '\n';
    for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < image.cols; ++x) {
            input << int(image.at<unsigned char>(y, x)) << ' ';
        }
    }
    int const stride = (size.cx + 3) / 4 * 4;
    for (auto const& block : templates.blocks) {
        for (int y = 0; y < size.cy; ++y) {
            for (int x = 0; x < size.cx; ++x) {
                input << int(block[static_cast<size_t>(y) * stride + x]) << ' ';
            }
        }
    }
    std::vector<double> const oracle = paravon_test::runPythonNumbers(
        "import sys\n"
        "import numpy as np\n"
        "d = list(map(int, sys.stdin.read().split()))\n"
        "r, c, ty, tx, n = d[:5]\n"
        "img = np.array(d[5:5 + r * c], dtype=np.float64).reshape(r, c)\n"
        "rest = d[5 + r * c:]\n"
        "for i in range(n):\n"
        "    t = np.array(rest[i * ty * tx:(i + 1) * ty * tx], dtype=np.float64).reshape(ty, tx)\n"
        "    best = 0.0\n"
        "    for y in range(r - ty + 1):\n"
        "        for x in range(c - tx + 1):\n"
        "            w = img[y:y + ty, x:x + tx]\n"
        "            d2 = (w * w).sum() * (t * t).sum()\n"
        "            v = (w * t).sum() / np.sqrt(d2) if d2 else 0.0\n"
        "            best = max(best, v)\n"
        "    print(repr(best))\n",
        input.str());
    ASSERT_EQ(oracle.size(), templates.blocks.size());
    for (size_t i = 0; i < oracle.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(cosine[i], static_cast<float>(oracle[i])) << "the exact best of every placement";
        cv::Mat templ(size.cy, size.cx, CV_8UC1, templates.pointers[i], static_cast<size_t>(stride));
        cv::Mat scores;
        cv::matchTemplate(image, templ, scores, cv::TM_CCORR_NORMED);
        double maximum = 0;
        cv::minMaxLoc(scores, nullptr, &maximum);
        EXPECT_NEAR(cosine[i], maximum, 1e-5);
        EXPECT_FLOAT_EQ(correlation[i], static_cast<float>(maximum));
    }
    EXPECT_NEAR(cosine[0], 1.0f, 1e-5);
    EXPECT_NEAR(cosine[1], 1.0f, 1e-5);
}

}  // namespace
