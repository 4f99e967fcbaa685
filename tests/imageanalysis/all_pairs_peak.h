// Kind A of the windowed-sum peak written the plain way, every item against every item, straight
// from its rule: the oracle the sort-based form in the library is checked and timed against.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace all_pairs {

struct Peak {
    float peak = 0;
    float mass = 0;
    std::vector<int> members;
};

inline Peak weightedPeak(std::vector<float> const& pos, std::vector<float> const& weight, float window) {
    Peak out;
    size_t const n = pos.size();
    size_t best = 0;
    double greatest = 0;
    for (size_t i = 0; i < n; ++i) {
        double sum = 0;
        for (size_t k = 0; k < n; ++k) {
            if (std::fabs(pos[i] - pos[k]) < window) {
                sum += weight[k];
            }
        }
        if (sum > greatest) {
            greatest = sum;
            best = i;
        }
    }
    float moments = 0;
    for (size_t k = 0; k < n; ++k) {
        if (std::fabs(pos[best] - pos[k]) < window) {
            out.mass += weight[k];
            moments += pos[k] * weight[k];
            out.members.push_back(static_cast<int>(k));
        }
    }
    out.peak = moments / out.mass;
    return out;
}

}  // namespace all_pairs
