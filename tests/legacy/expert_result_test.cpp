// Expert check results: the partial-store rules of a finding's setters, deep copies of findings
// and check results, grow-by-one arrays, the fallback to the first element, and the states left
// by free().
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "legacy/core/expert_result.h"

namespace {

// Findings are stored in check results, and check results in an expert result; the tests go up
// through these three levels. At each level they check what a setter accepts, that adding or
// assigning makes independent copies, and which state free leaves behind. expectFields compares a
// whole finding at once, while finding and checkOf build numbered samples whose values reveal
// their position. The two integers here only lend their addresses as data pointers, and their
// values are not read.
int dummy1 = 1;
int dummy2 = 2;

// The members are in the order of the arguments of set, so one brace list can serve as input or as
// expected state.
struct Fields {
    int authenticityType;
    int elementType;
    int errorCode;
    char const* description;  // null for none
    void* data;
};

// The description is compared by its text and the data by its address, because a finding copies
// the first and merely keeps the second.
void expectFields(FeatureCheckResult const& f, Fields const& e) {
    EXPECT_EQ(f.authenticityType(), e.authenticityType);
    EXPECT_EQ(f.elementType(), e.elementType);
    EXPECT_EQ(f.errorCode(), e.errorCode);
    if (e.description == nullptr) {
        EXPECT_EQ(f.description(), nullptr);
    } else {
        // A failed ASSERT leaves just this helper: the data comparison is skipped, but the calling
        // test goes on.
        ASSERT_NE(f.description(), nullptr);
        EXPECT_STREQ(f.description(), e.description);
    }
    EXPECT_EQ(f.data(), e.data);
}

TEST(FeatureCheckResult, StartsZero) {
    FeatureCheckResult f;
    expectFields(f, {0, 0, 0, nullptr, nullptr});
}

TEST(FeatureCheckResult, SetStoresInOrderAndStopsAtTheFirstRejection) {
    // Every case starts from a finding holding {7, 8, 9, "old", &dummy2}.
    struct Case {
        char const* name;
        Fields input;
        int result;
        Fields after;
    } const cases[] = {
        {"all accepted", {1, 2, 3, "text", &dummy1}, 0, {1, 2, 3, "text", &dummy1}},
        {"negative error code", {1, 2, -3, "text", &dummy1}, -1, {1, 2, 9, "old", &dummy2}},
        {"negative element type", {1, -2, 3, "text", &dummy1}, -1, {1, 8, 9, "old", &dummy2}},
        {"negative authenticity type", {-1, 2, 3, "text", &dummy1}, -1, {7, 8, 9, "old", &dummy2}},
        {"null description and data", {1, 2, 3, nullptr, nullptr}, -1, {1, 2, 3, nullptr, &dummy2}},
        {"null data only", {1, 2, 3, "text", nullptr}, -1, {1, 2, 3, "text", &dummy2}},
        {"zeros are accepted", {0, 0, 0, "", &dummy1}, 0, {0, 0, 0, "", &dummy1}},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.name);
        // A new finding for each case is needed because a refused set may still have changed some
        // fields.
        FeatureCheckResult f;
        ASSERT_EQ(f.set(7, 8, 9, "old", &dummy2), 0);
        EXPECT_EQ(f.set(k.input.authenticityType, k.input.elementType, k.input.errorCode, k.input.description,
                        k.input.data),
                  k.result);
        expectFields(f, k.after);
    }
}

TEST(FeatureCheckResult, SingleSettersRejectNegativesAndNullData) {
    FeatureCheckResult f;
    EXPECT_EQ(f.setAuthenticityType(-1), -1);
    EXPECT_EQ(f.setElementType(-5), -1);
    EXPECT_EQ(f.setErrorCode(-2), -1);
    EXPECT_EQ(f.setData(nullptr), -1);
    expectFields(f, {0, 0, 0, nullptr, nullptr});

    EXPECT_EQ(f.setAuthenticityType(4), 0);
    EXPECT_EQ(f.setElementType(5), 0);
    EXPECT_EQ(f.setErrorCode(6), 0);
    EXPECT_EQ(f.setData(&dummy1), 0);
    EXPECT_EQ(f.setDescription("abc"), 0);
    expectFields(f, {4, 5, 6, "abc", &dummy1});
    // Null is accepted here and clears the text, whereas setData refuses null and keeps the
    // earlier pointer.
    EXPECT_EQ(f.setDescription(nullptr), 0);
    EXPECT_EQ(f.description(), nullptr);
}

TEST(FeatureCheckResult, DescriptionIsAnOwnCopy) {
    char text[] = "scratch";
    FeatureCheckResult f;
    f.setDescription(text);
    EXPECT_NE(f.description(), text);
    // The caller's buffer is overwritten to prove that the finding no longer depends on it.
    text[0] = 'X';
    EXPECT_STREQ(f.description(), "scratch");

    // The object's own description may be passed back in.
    f.setDescription(f.description());
    // Here the new text is the old buffer itself, so the setter must copy it before releasing that
    // buffer.
    EXPECT_STREQ(f.description(), "scratch");
}

TEST(FeatureCheckResult, CopiesAreDeepAndShareTheData) {
    FeatureCheckResult src;
    src.set(1, 2, 3, "finding", &dummy1);

    FeatureCheckResult assigned;
    assigned = src;
    FeatureCheckResult viaSet;
    EXPECT_EQ(viaSet.set(src), 0);
    FeatureCheckResult constructed(src);
    // Assignment, set and the copy constructor must agree: equal text at a different address, and
    // the same data pointer.
    for (FeatureCheckResult const* copy : {&assigned, &viaSet, &constructed}) {
        expectFields(*copy, {1, 2, 3, "finding", &dummy1});
        EXPECT_NE(copy->description(), src.description());
    }

    // A freed source has negative types: set(src) stops at the first and keeps the target's fields.
    FeatureCheckResult freed;
    freed.set(4, 5, 6, "gone", &dummy2);
    freed.free();
    EXPECT_EQ(assigned.set(freed), -1);
    expectFields(assigned, {1, 2, 3, "finding", &dummy1});
}

TEST(FeatureCheckResult, SelfAssignmentChangesNothing) {
    FeatureCheckResult f;
    f.set(1, 2, 3, "self", &dummy1);
    // The alias is the same object as f, so both calls below copy a finding onto itself and must
    // not free the text they are about to read.
    FeatureCheckResult& alias = f;
    f = alias;
    expectFields(f, {1, 2, 3, "self", &dummy1});
    EXPECT_EQ(f.set(alias), 0);
    expectFields(f, {1, 2, 3, "self", &dummy1});
}

TEST(FeatureCheckResult, FreeLeavesTheReleasedState) {
    FeatureCheckResult f;
    f.set(1, 2, 3, "text", &dummy1);
    EXPECT_EQ(f.free(), 0);
    // After free both types are -1, which the setters would refuse, and the error code is 0. The
    // data pointer stays, since the finding does not own what it points to.
    expectFields(f, {-1, -1, 0, nullptr, &dummy1});
    EXPECT_EQ(f.free(), 0) << "a second free is harmless";
}

// The three numbers follow from n, so finding(5, "kept") holds 5, 6 and 7.
FeatureCheckResult finding(int n, char const* text) {
    FeatureCheckResult f;
    f.set(n, n + 1, n + 2, text, &dummy1);
    return f;
}

TEST(CheckResult, AddCopiesEachFindingIntoANewArray) {
    CheckResult check;
    EXPECT_EQ(check.checkType(), 0);
    EXPECT_EQ(check.count(), 0);
    EXPECT_EQ(check[0], nullptr) << "nothing to index";

    char third[] = "third";
    FeatureCheckResult const* previousArray = nullptr;
    char const* const texts[] = {"first", "second", third};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(check.add(finding(i, texts[i])), 0);
        EXPECT_EQ(check.count(), i + 1);
        // On the first pass previousArray is null, so this also proves that an array exists. Later
        // passes show that an add moves the elements: a pointer taken from check[i] must not be
        // used after the next add.
        EXPECT_NE(check[0], previousArray) << "every addition reallocates";
        previousArray = check[0];
    }
    third[0] = 'T';
    EXPECT_STREQ(check[2]->description(), "third") << "an independent copy";
    for (int i = 0; i < 3; ++i) {
        // texts[2] points at the changed buffer, which now reads "Third", so the literal is needed
        // for the expected text.
        expectFields(*check[i], {i, i + 1, i + 2, texts[i] == third ? "third" : texts[i], &dummy1});
    }

    struct Case {
        int index;
        int authenticityType;
    } const cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}, {1000, 0}};
    for (Case const& k : cases) {
        SCOPED_TRACE(k.index);
        ASSERT_NE(check[k.index], nullptr);
        EXPECT_EQ(check[k.index]->authenticityType(), k.authenticityType);
    }
}

TEST(CheckResult, AddingItsOwnFindingCopiesFromLiveMemory) {
    CheckResult check;
    check.add(finding(1, "own"));
    // The argument lies inside the array that this call replaces, so it must be copied before the
    // old array is released.
    check.add(*check[0]);
    ASSERT_EQ(check.count(), 2);
    expectFields(*check[1], {1, 2, 3, "own", &dummy1});
}

TEST(CheckResult, ReserveGrowsOnlyPastTheCount) {
    CheckResult check;
    check.add(finding(5, "kept"));
    FeatureCheckResult* const before = check[0];
    // One element is already held, so reserve(1) does nothing. reserve(4) moves the finding to a
    // new array but leaves the count at 1, as reserved places are not findings.
    EXPECT_EQ(check.reserve(1), 0);
    EXPECT_EQ(check[0], before) << "no reallocation at the count";
    EXPECT_EQ(check.reserve(4), 0);
    EXPECT_EQ(check.count(), 1);
    EXPECT_NE(check[0], before);
    expectFields(*check[0], {5, 6, 7, "kept", &dummy1});

    CheckResult reservedOnly;
    reservedOnly.reserve(3);  // an array with count 0 is still released (checked by LeakSanitizer)
    EXPECT_EQ(reservedOnly.count(), 0);
}

TEST(CheckResult, AssignmentCopiesFindingsAndANonNegativeType) {
    CheckResult src;
    src.setCheckType(4);
    src.add(finding(1, "a"));
    src.add(finding(2, "b"));

    CheckResult dst;
    dst.setCheckType(9);
    dst.add(finding(7, "old"));
    // Assignment replaces and does not append: type 9 and the finding "old" are gone, and exactly
    // the two source findings remain.
    dst = src;
    EXPECT_EQ(dst.checkType(), 4);
    ASSERT_EQ(dst.count(), 2);
    expectFields(*dst[1], {2, 3, 4, "b", &dummy1});
    EXPECT_NE(dst[1]->description(), src[1]->description());

    CheckResult freed;
    freed.add(finding(3, "c"));
    freed.free();
    EXPECT_EQ(freed.checkType(), -1);
    // The two parts are treated differently: the findings are replaced by none, while the type -1
    // is refused and the earlier 4 stays.
    dst = freed;
    EXPECT_EQ(dst.checkType(), 4) << "a check type of -1 is not taken";
    EXPECT_EQ(dst.count(), 0);
    EXPECT_EQ(dst[0], nullptr);

    dst = src;
    CheckResult& alias = dst;
    dst = alias;
    EXPECT_EQ(dst.count(), 2);
    expectFields(*dst[0], {1, 2, 3, "a", &dummy1});

    CheckResult constructed(src);
    EXPECT_EQ(constructed.checkType(), 4);
    EXPECT_EQ(constructed.count(), 2);
}

TEST(CheckResult, SetCheckTypeRejectsNegatives) {
    CheckResult check;
    EXPECT_EQ(check.setCheckType(-1), -1);
    EXPECT_EQ(check.checkType(), 0);
    EXPECT_EQ(check.setCheckType(12), 0);
    EXPECT_EQ(check.checkType(), 12);
    // free sets the type to -1 directly, a value that setCheckType itself turns down.
    EXPECT_EQ(check.free(), 0);
    EXPECT_EQ(check.checkType(), -1);
    EXPECT_EQ(check.count(), 0);
}

// Findings are numbered type * 10 + i, so checkOf(3, 3) holds 30, 31 and 32 and a finding tells
// which check it came from.
CheckResult checkOf(int type, int findings) {
    CheckResult check;
    check.setCheckType(type);
    for (int i = 0; i < findings; ++i) {
        check.add(finding(type * 10 + i, "f"));
    }
    return check;
}

TEST(ExpertResult, SetResultAcceptsUpToTwo) {
    struct Case {
        int value;
        int result;
        int stored;
    } const cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, -1, 2}, {-5, 0, -5}, {100, -1, -5}};
    ExpertResult expert;
    EXPECT_EQ(static_cast<int>(expert.result()), 0);
    for (Case const& k : cases) {
        SCOPED_TRACE(k.value);
        EXPECT_EQ(expert.setResult(static_cast<eCheckResult>(k.value)), k.result);
        EXPECT_EQ(static_cast<int>(expert.result()), k.stored);
    }
}

TEST(ExpertResult, AddDeepCopiesCheckResults) {
    ExpertResult expert;
    EXPECT_EQ(expert[0], nullptr);
    for (int i = 1; i <= 3; ++i) {
        // This local is destroyed at the end of each pass, so the reads after the loop work only
        // if add made deep copies.
        CheckResult check = checkOf(i, i);
        EXPECT_EQ(expert.add(check), 0);
        EXPECT_EQ(expert.count(), i);
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        CheckResult const* check = expert[i];
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(check->checkType(), i + 1);
        ASSERT_EQ(check->count(), i + 1);
        // For i = 2 this reads the last finding of the third check: 3 * 10 + 2 = 32.
        EXPECT_EQ((*check)[i]->authenticityType(), (i + 1) * 10 + i);
        EXPECT_STREQ((*check)[0]->description(), "f");
    }
    EXPECT_EQ(expert[3], expert[0]) << "past the count gives the first";
    EXPECT_EQ(expert[-1], expert[0]);

    // The added element again lies in the array being replaced. It has type 2 and two findings,
    // and both must arrive at index 3.
    expert.add(*expert[1]);
    EXPECT_EQ(expert.count(), 4);
    EXPECT_EQ(expert[3]->checkType(), 2);
    EXPECT_EQ(expert[3]->count(), 2);

    EXPECT_EQ(expert.reserve(10), 0);
    EXPECT_EQ(expert.count(), 4);
    EXPECT_EQ(expert[3]->checkType(), 2);

    EXPECT_EQ(expert.free(), 0);
    // A freed result reads 2, unlike a new object, which starts at 0.
    EXPECT_EQ(static_cast<int>(expert.result()), 2);
    EXPECT_EQ(expert.count(), 0);
    EXPECT_EQ(expert[0], nullptr);
}

}  // namespace
