// One overall status computation over a 200-record result list (MRZ texts and quality, verified
// fields, authenticity and portrait checks, image quality, candidates and database lookups on ten
// pages) against the floor of any such computation: one pass that reads each record's payload.
#include <deque>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/container/rcl_holder.h"
#include "common/container/records_authenticity.h"
#include "common/container/records_candidates.h"
#include "common/container/records_checks.h"
#include "common/container/records_mrz.h"
#include "common/container/records_text.h"
#include "common/container/records_text_result.h"
#include "common/processing/process_params.h"
#include "common/processing/status/overall_status.h"

namespace {

// Both benchmarks read one shared Document, built once: its constructor fills one payload of each
// kind, points 200 records at them and hands the records to the holder. The first benchmark times
// generateStatus on that holder, the second a plain walk over the same holder's list, so the gap
// between them is the cost of the status rules.
constexpr int kRecords = 200;
constexpr int kPages = 10;

// Payloads, records and holder live together because the records carry raw pointers to the payload
// members. A copied or moved Document would still point into the old one, so it is only handed out
// by reference.
struct Document {
    TDocVisualExtendedField mrzFields[2]{};
    TDocVisualExtendedInfo mrz{};
    TDocMRZTestQuality quality{};
    TVerifiedFieldMap maps[8]{};
    TListVerifiedFields verified{};
    TAuthenticityCheckResult checks[6]{};
    TAuthenticityCheckResult* checkPointers[6]{};
    TAuthenticityCheckList authenticity{};
    TImageQualityCheckList imageQuality{};
    TOneCandidate candidate{};
    TDatabaseCheck database{};
    std::vector<TResultContainer> records;
    common::container::RclHolder holder;

    Document() {
        mrzFields[0].FieldType = 51;
        mrzFields[0].Validity = 1;
        mrzFields[1].FieldType = 3;
        mrzFields[1].Validity = 1;
        mrz = {2, mrzFields};
        quality.CHECK_SUMS = 1;
        quality.TEXTUAL_FILLING = 1;
        for (int i = 0; i < 8; ++i) {
            // The first map takes field 3, the same type as mrzFields[1]; the others get 21 to 27,
            // so no field type repeats.
            maps[i].FieldType = static_cast<uint32_t>(i == 0 ? 3 : i + 20);
            maps[i].Matrix[0] = 1;
            maps[i].Matrix[4] = 3;
        }
        verified = {8, maps, nullptr};
        for (int i = 0; i < 6; ++i) {
            // Each check gets its own bit as type: 1, 2, 4, 8, 16, 32.
            checks[i] = {1 << i, 1, 0, nullptr};
            checkPointers[i] = &checks[i];
        }
        authenticity = {6, checkPointers};
        imageQuality = {0, 1, nullptr};
        candidate.ID = 1234;
        database = {0, nullptr, nullptr, nullptr};

        // Runs parallel to types below, so both must keep ten entries in the same order. The null
        // at index 8 gives records without a payload.
        void* const payloads[] = {&mrz,          &quality,   &verified, &authenticity, &authenticity,
                                  &imageQuality, &candidate, &database, nullptr,       &authenticity};
        int const types[] = {3, 7, 15, 20, 34, 30, 9, 40, 1, 20};
        for (int i = 0; i < kRecords; ++i) {
            TResultContainer record{};
            record.result_type = types[i % 10];
            record.buffer = payloads[i % 10];
            // Ten records in a row share a page, and the pages repeat after 100: record 137 has
            // type 40 (index 7) and page 13 % 10 = 3, as does record 37.
            record.page_idx = static_cast<uint32_t>((i / 10) % kPages);
            records.push_back(record);
        }
        holder.addNoCopy(records);
    }
};

Document& document() {
    static Document shared;
    return shared;
}

void OverallStatus200Records(benchmark::State& state) {
    Document& doc = document();
    ProcessParamsHolder params;
    params.mode = 0x80000;
    for (auto _ : state) {
        TStatus status{};
        status::generateStatus(doc.holder, params, status);
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(OverallStatus200Records)->Unit(benchmark::kMicrosecond);

// The floor: touch every record and its payload once.
void OnePassOver200Records(benchmark::State& state) {
    Document& doc = document();
    for (auto _ : state) {
        long sum = 0;
        for (TResultContainer const* record : doc.holder.getRcList()) {
            // Reads only the first int of the payload; records of type 1 have a null buffer and
            // add just their type.
            sum += record->result_type +
                   (record->buffer != nullptr ? *static_cast<int const*>(record->buffer) : 0);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(OnePassOver200Records)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
