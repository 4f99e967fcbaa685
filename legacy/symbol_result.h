// Wrappers over the recognition library's symbol records: a candidate character with its
// probability and class, and a recognised symbol with up to four candidates. Each wrapper object
// is the packed record itself, so arrays of them pass to and from the library unchanged.
#pragma once

#include "common/container/records_text.h"

class CSymbolCandidate : public TSymbolCandidate {
public:
    CSymbolCandidate() : TSymbolCandidate() {}

    int set(wchar_t code, int probability, int cls, int subClass);
    int setSymbolCode(wchar_t code);
    int setSymbolProbability(int probability);
};

class CSymbolResult : public TSymbolResult {
public:
    static constexpr int kMaxCandidates = 4;

    CSymbolResult() : TSymbolResult() {}

    // Fills the next candidate: 0, or 1 without change when four are held already.
    int addSymbolCandidate(wchar_t code, int probability, int cls, int subClass);
    // Candidate `i` of the four slots (whatever CandidatesCount says); candidate 0 for any index
    // outside 0..3.
    TSymbolCandidate& at(int i);
    TSymbolCandidate& operator[](int i) { return at(i); }
    // The SymbolCode of at(i).
    int get(int i);
    // Moves the later candidates down over candidate `i`: 0, or 1 without change for an index
    // that is not a held candidate.
    int removeCandidat(int i);
};

static_assert(sizeof(CSymbolCandidate) == sizeof(TSymbolCandidate));
static_assert(sizeof(CSymbolResult) == sizeof(TSymbolResult));
