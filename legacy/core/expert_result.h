// Results of an expert check held outside the library's records: one finding, the findings of one
// check type, and a list of check results with an overall result. Copies are deep (own
// description, shared data pointer); arrays grow by exactly one element per addition.
#pragma once

#include <cstdint>

#include "common/container/vendor_enums.h"

// One finding. Setters answer 0, or -1 when they reject the value.
class FeatureCheckResult {
public:
    FeatureCheckResult() = default;
    // Deep copy by the rules of set(src).
    FeatureCheckResult(FeatureCheckResult const& src);
    ~FeatureCheckResult();
    // The same as set(src); the object is returned whatever was rejected.
    FeatureCheckResult& operator=(FeatureCheckResult const& src);

    int authenticityType() const { return m_authenticityType; }
    int elementType() const { return m_elementType; }
    int errorCode() const { return m_errorCode; }
    char const* description() const { return m_description; }
    void* data() const { return m_data; }

    // Negative values are rejected.
    int setAuthenticityType(int value);
    int setElementType(int value);
    int setErrorCode(int value);
    // A null pointer is rejected.
    int setData(void* data);
    // A copy of `text` with its NUL, or null.
    int setDescription(char const* text);

    // Stores in this order and stops at the first negative number (-1, earlier fields kept);
    // then always replaces the description, and gives -1 for a null data pointer with everything
    // else stored.
    int set(int authenticityType, int elementType, int errorCode, char const* description, void* data);
    int set(FeatureCheckResult const& src);

    // Frees the description; types become -1, the error code 0.
    int free();

private:
    int32_t m_authenticityType = 0;
    int32_t m_elementType = 0;
    int32_t m_errorCode = 0;
    char* m_description = nullptr;
    void* m_data = nullptr;
};

// The findings of one check type.
class CheckResult {
public:
    CheckResult() = default;
    CheckResult(CheckResult const& src);
    ~CheckResult();
    // Nothing for self-assignment. The check type is taken only when it is not negative; the
    // findings are replaced by deep copies of `src`'s.
    CheckResult& operator=(CheckResult const& src);

    int checkType() const { return m_checkType; }
    int count() const { return m_count; }
    // Finding `i`, or finding 0 for an index outside the list; null when there is none.
    FeatureCheckResult* operator[](int i) const;

    int setCheckType(int value);
    // Grows the array to `n` findings when the count is below `n`; the count stays.
    int reserve(int n);
    // Appends a deep copy of `f`.
    int add(FeatureCheckResult const& f);
    // Destroys the findings; the check type becomes -1, the count 0.
    int free();

private:
    int32_t m_checkType = 0;
    int32_t m_count = 0;
    FeatureCheckResult* m_results = nullptr;
};

// Check results with an overall result.
class ExpertResult {
public:
    ExpertResult() = default;
    ~ExpertResult();
    // Not copyable: nothing asks for it, and a member-wise copy would free the results twice.
    ExpertResult(ExpertResult const&) = delete;
    ExpertResult& operator=(ExpertResult const&) = delete;

    eCheckResult result() const { return m_result; }
    int count() const { return m_count; }
    // Check result `i`, or check result 0 for an index outside the list; null when there is none.
    CheckResult* operator[](int i) const;

    // -1 without storing for a value above 2.
    int setResult(eCheckResult r);
    int reserve(int n);
    // Appends a deep copy of `c`.
    int add(CheckResult const& c);
    // Destroys the check results; the result becomes 2, the count 0.
    int free();

private:
    eCheckResult m_result = eCheckResult{0};
    int32_t m_count = 0;
    CheckResult* m_results = nullptr;
};
