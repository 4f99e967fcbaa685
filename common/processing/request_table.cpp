// The fixed table of request names; each holder of processing parameters builds it when it reads
// a request.
#include "common/processing/request_table.h"

namespace quorvex {

// Fills a sorted map from request name to a pair of masks, then copies its keys into names_, so
// the name list and both lookups answer from one table. A row added here shows up in the list
// without a second edit.
ProcessParameters::ProcessParameters()
    : requests_{
          {"ocr", {0x84, 0x2014}},     {"mrz", {0x40, 0x8}},        {"barcode", {0x100, 0x20}},
          {"detect", {0x8000, 0x4}},   {"locate", {0x10, 0x4}},     {"authenticity", {0x200, 0x400}},
          {"imageQA", {0x10000, 0}},   {"images", {0x8, 0x2}},      {"doctype", {0x20, 0x2000}},
          {"graphics", {0x4, 0x4000}}, {"bankCard", {0, 0x100000}}, {"rfid", {0, 0x80000}},
      } {
    names_.reserve(requests_.size());
    for (auto const& request : requests_) {
        names_.push_back(request.first);
    }
}

std::vector<std::string> ProcessParameters::getFullRequestsList() const {
    return names_;
}

uint32_t ProcessParameters::getImageModes(std::string const& name) const {
    // Uses find because operator[] would insert a row for an unknown name and cannot be called on
    // a const map. "bankCard" also gives 0.
    auto const found = requests_.find(name);
    return found == requests_.end() ? 0 : found->second.imageModes;
}

uint32_t ProcessParameters::getCapabilities(std::string const& name) const {
    auto const found = requests_.find(name);
    return found == requests_.end() ? 0 : found->second.capabilities;
}

}  // namespace quorvex
