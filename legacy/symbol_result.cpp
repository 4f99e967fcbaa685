// Candidate and symbol wrappers.
#include "legacy/symbol_result.h"

// Fills and edits recognition symbols in place, converting int arguments to the unsigned widths of
// the record. The slots below CandidatesCount are the held candidates: adding writes the slot at
// the count and then raises it, while removing closes the gap and lowers it. No memory is
// allocated here.
int CSymbolCandidate::set(wchar_t code, int probability, int cls, int subClass) {
    SymbolCode = static_cast<uint32_t>(code);
    SymbolProbability = static_cast<uint32_t>(probability);
    Class = static_cast<uint16_t>(cls);
    SubClass = static_cast<uint16_t>(subClass);
    return 0;
}

int CSymbolCandidate::setSymbolCode(wchar_t code) {
    SymbolCode = static_cast<uint32_t>(code);
    return 0;
}

int CSymbolCandidate::setSymbolProbability(int probability) {
    SymbolProbability = static_cast<uint32_t>(probability);
    return 0;
}

int CSymbolResult::addSymbolCandidate(wchar_t code, int probability, int cls, int subClass) {
    if (CandidatesCount >= kMaxCandidates) {
        return 1;
    }
    TSymbolCandidate& candidate = ListOfCandidates[CandidatesCount];
    candidate.SymbolCode = static_cast<uint32_t>(code);
    candidate.SymbolProbability = static_cast<uint32_t>(probability);
    candidate.Class = static_cast<uint16_t>(cls);
    candidate.SubClass = static_cast<uint16_t>(subClass);
    ++CandidatesCount;
    return 0;
}

// The reference points into the symbol itself, so writing through an index out of range changes
// candidate 0.
TSymbolCandidate& CSymbolResult::at(int i) {
    return (i >= 0 && i < kMaxCandidates) ? ListOfCandidates[i] : ListOfCandidates[0];
}

int CSymbolResult::get(int i) {
    return static_cast<int>(at(i).SymbolCode);
}

int CSymbolResult::removeCandidat(int i) {
    // A count above four is cut to four so the shift stays inside the array. Removing index 1 from
    // A, B, C leaves A, C and count 2; slot 2 still holds its old C.
    int const count = static_cast<int>(CandidatesCount < kMaxCandidates ? CandidatesCount : kMaxCandidates);
    if (i < 0 || i >= count) {
        return 1;
    }
    for (int k = i; k + 1 < count; ++k) {
        ListOfCandidates[k] = ListOfCandidates[k + 1];
    }
    CandidatesCount = static_cast<uint32_t>(count - 1);
    return 0;
}
