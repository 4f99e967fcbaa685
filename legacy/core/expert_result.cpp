// Expert check results: the partial-store setters of a finding and the grow-by-one arrays of
// findings and check results. A new array is always complete before the old one is destroyed, so
// adding an element of the same object copies it from live memory.
#include "legacy/core/expert_result.h"

#include <cstring>
#include <memory>

namespace {

// Null stays null rather than becoming an empty text, so the two remain distinct. The extra byte
// in the size holds the NUL. The caller owns the result and must release it with delete[].
char* copyText(char const* text) {
    if (text == nullptr) {
        return nullptr;
    }
    size_t const size = std::strlen(text) + 1;
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    return copy;
}

// A new array of `n` default elements holding copies of the first `count` of `old`.
template <class T>
std::unique_ptr<T[]> copiedArray(T const* old, int count, int n) {
    // The smart pointer owns the array during the copying, so an exception thrown part-way
    // releases it and leaves `old` untouched. The caller must keep `count` at or below `n`; with a
    // count of 0, `old` is not read and may be null.
    auto fresh = std::make_unique<T[]>(static_cast<size_t>(n));
    for (int i = 0; i < count; ++i) {
        // This is the element's own assignment, so its rules for rejected fields decide what
        // arrives in the new element.
        fresh[i] = old[i];
    }
    return fresh;
}

}  // namespace

// The members hold their defaults before set() runs, so a field it rejects stays 0 or null here.
FeatureCheckResult::FeatureCheckResult(FeatureCheckResult const& src) {
    set(src);
}

FeatureCheckResult::~FeatureCheckResult() {
    free();
}

FeatureCheckResult& FeatureCheckResult::operator=(FeatureCheckResult const& src) {
    set(src);
    return *this;
}

int FeatureCheckResult::setAuthenticityType(int value) {
    if (value < 0) {
        return -1;
    }
    m_authenticityType = value;
    return 0;
}

int FeatureCheckResult::setElementType(int value) {
    if (value < 0) {
        return -1;
    }
    m_elementType = value;
    return 0;
}

int FeatureCheckResult::setErrorCode(int value) {
    if (value < 0) {
        return -1;
    }
    m_errorCode = value;
    return 0;
}

// Only the pointer is stored. This class does not release what it points to, so the pointee must
// outlive its users.
int FeatureCheckResult::setData(void* data) {
    if (data == nullptr) {
        return -1;
    }
    m_data = data;
    return 0;
}

int FeatureCheckResult::setDescription(char const* text) {
    // Copied before the old text goes, so the object's own description may be passed in.
    char* copy = copyText(text);
    delete[] m_description;
    m_description = copy;
    return 0;
}

// For example, set(3, -1, 5, "x", p) stores 3, fails on the element type and returns -1; the error
// code, description and data pointer keep their previous values.
int FeatureCheckResult::set(int authenticityType, int elementType, int errorCode, char const* description,
                            void* data) {
    if (setAuthenticityType(authenticityType) != 0 || setElementType(elementType) != 0 ||
        setErrorCode(errorCode) != 0) {
        return -1;
    }
    setDescription(description);
    // A null pointer leaves the earlier m_data in place while the other four fields are already
    // replaced, so -1 here does not mean that nothing changed.
    return setData(data);
}

// Copying an object onto itself gives 0 before the setters run, even if one of its own fields
// would be rejected.
int FeatureCheckResult::set(FeatureCheckResult const& src) {
    if (&src == this) {
        return 0;
    }
    return set(src.m_authenticityType, src.m_elementType, src.m_errorCode, src.m_description, src.m_data);
}

// m_data keeps its value. The pointers and numbers are left in a state that allows a second call,
// which the destructor relies on after an explicit free().
int FeatureCheckResult::free() {
    delete[] m_description;
    m_description = nullptr;
    m_authenticityType = -1;
    m_elementType = -1;
    m_errorCode = 0;
    return 0;
}

CheckResult::CheckResult(CheckResult const& src) {
    *this = src;
}

CheckResult::~CheckResult() {
    free();
}

CheckResult& CheckResult::operator=(CheckResult const& src) {
    if (&src == this) {
        return *this;
    }
    if (src.m_checkType >= 0) {
        m_checkType = src.m_checkType;
    }
    // release() hands the finished array to a raw pointer, which this object must delete[] from
    // then on. An empty source gives null instead of an array of length 0.
    FeatureCheckResult* fresh =
        src.m_count > 0 ? copiedArray(src.m_results, src.m_count, src.m_count).release() : nullptr;
    delete[] m_results;
    m_results = fresh;
    m_count = src.m_count > 0 ? src.m_count : 0;
    return *this;
}

// The fallback to finding 0 means that a loop must stop at count() rather than wait for null. The
// pointer goes stale once add(), a growing reserve(), an assignment or free() replaces the array.
FeatureCheckResult* CheckResult::operator[](int i) const {
    if (m_results == nullptr || m_count <= 0) {
        return nullptr;
    }
    return (i >= 0 && i < m_count) ? &m_results[i] : &m_results[0];
}

int CheckResult::setCheckType(int value) {
    if (value < 0) {
        return -1;
    }
    m_checkType = value;
    return 0;
}

int CheckResult::reserve(int n) {
    if (m_count < n) {
        FeatureCheckResult* fresh = copiedArray(m_results, m_count, n).release();
        delete[] m_results;
        m_results = fresh;
    }
    return 0;
}

// Earlier findings are copied again on each call: three additions to an empty list copy 0, 1 and
// then 2 old ones. Pointers obtained through operator[] before the call are no longer valid.
int CheckResult::add(FeatureCheckResult const& f) {
    auto fresh = copiedArray(m_results, m_count, m_count + 1);
    fresh[m_count] = f;
    delete[] m_results;
    m_results = fresh.release();
    ++m_count;
    return 0;
}

int CheckResult::free() {
    // The array goes also when the count is 0: reserve() may have made one.
    delete[] m_results;
    m_results = nullptr;
    m_checkType = -1;
    m_count = 0;
    return 0;
}

ExpertResult::~ExpertResult() {
    free();
}

CheckResult* ExpertResult::operator[](int i) const {
    if (m_results == nullptr || m_count <= 0) {
        return nullptr;
    }
    return (i >= 0 && i < m_count) ? &m_results[i] : &m_results[0];
}

int ExpertResult::setResult(eCheckResult r) {
    if (static_cast<int32_t>(r) > 2) {
        return -1;
    }
    m_result = r;
    return 0;
}

int ExpertResult::reserve(int n) {
    if (m_count < n) {
        CheckResult* fresh = copiedArray(m_results, m_count, n).release();
        delete[] m_results;
        m_results = fresh;
    }
    return 0;
}

// The copying is nested: each older check result is assigned to the new array, which in turn
// deep-copies its findings and their descriptions.
int ExpertResult::add(CheckResult const& c) {
    auto fresh = copiedArray(m_results, m_count, m_count + 1);
    fresh[m_count] = c;
    delete[] m_results;
    m_results = fresh.release();
    ++m_count;
    return 0;
}

// Destroying the array runs each check result's destructor, which releases its findings and,
// through them, the descriptions. A freed object differs from a new one, whose result is 0.
int ExpertResult::free() {
    delete[] m_results;
    m_results = nullptr;
    m_result = eCheckResult{2};
    m_count = 0;
    return 0;
}
