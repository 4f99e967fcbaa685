// Alphabets of the older field model: the recognition library's four-class alphabet record, a
// code-point set from which groups of alphabets are built, the fixed digit and special-character
// sets, and the per-language classification that sorts code points into the four classes.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/container/records_document.h"

// The record itself: an array of CAlphabet is an array of TAlphabet.
class CAlphabet : public TAlphabet {
public:
    CAlphabet();
    int reset();
    int init(const std::string& text);
    int add(const std::string& text);
};
static_assert(sizeof(CAlphabet) == 260);

class CAlphabetFilter {
public:
    CAlphabetFilter();
    static const char* numbers();
    static const char* special();
    static char mask(char c);

    static const CAlphabetFilter m_filter;

private:
    char numbers_[256];
    char special_[256];
};

class CAlphabetContainer {
public:
    int append(std::vector<unsigned char>& bytes);
    int append(std::vector<int>& codes);
    unsigned int size();
    int get(std::vector<int>& out);
    int get(std::vector<unsigned char>& out);
    std::vector<int> get();
    int clear();

private:
    std::set<int> codes_;
};

class CAlphabetManager {
public:
    static int convert(CAlphabetContainer& codes, unsigned short lcid, CAlphabet* alphabets);
    static int convert(CAlphabet* alphabets, std::vector<int>& out);
    static int add(CAlphabet* alphabets, std::vector<int>& out);
    static std::vector<int> convert(CAlphabet* alphabets, int index);
    static int updatePartsStatus(CAlphabet* alphabets, std::vector<unsigned char>& flags);
    static bool check(int ch, char type);
};

class CAlphabetF {
public:
    int initByAscii(std::vector<int>& codes, int lcid);
    int initByUnicode(const std::vector<int>& codes);
    const std::vector<int>& codes() const { return codes_; }

private:
    std::vector<int> codes_;
};
