// Field masks of document templates turned into ECMAScript patterns: placeholder masks through the
// sub-field catalogue, static masks of class letters through a field's alphabets, and the
// keywords, markers, parameter block and word positions a mask may carry.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "legacy/alphabet.h"
#include "legacy/doc_template.h"
#include "legacy/sub_field_catalogue.h"

struct eProcessOptionsHash {
    std::size_t operator()(eProcessOptions option) const {
        return std::hash<int>()(static_cast<int>(option));
    }
};

class FieldMaskEx {
public:
    using Params = std::unordered_map<eProcessOptions, std::string, eProcessOptionsHash>;

    static int typeMask(const std::string& mask);
    static int splitFixedMask(std::string mask, std::vector<std::string>& parts, std::vector<int>& kinds,
                              char open, char close);
    static std::string convertMaskToRegExp(std::string& mask, bool addSpaces);
    static int convertSubFieldMask(std::string& mask, ListSubField& list, std::vector<std::string>& parts,
                                   std::vector<int>& indices);
    // The parts joined onto `pattern`; a part of alternatives goes in as one group "(?:...)".
    static int convertSubFieldMask(std::string& mask, ListSubField& list, std::string& pattern,
                                   std::vector<int>& indices);
    static int convertStaticMask(std::string& mask, CAlphabet* alphabets, std::string& pattern);
    static int getConsistOfStaticMask(std::string& mask, std::string& letters);
    static int getMaskType(std::string& mask);
    static int isSemanticEnable(std::string& mask, bool& enabled, std::string& text);
    static int getParamFromMask(std::string& mask, Params& params);
    static int generateWordPos(std::string& mask, char separator, std::string& text,
                               std::vector<std::pair<int, int>>& words);

    // Static masks as simple one-character sub-fields, looked up in the process-wide catalogue.
    static std::string convertToSimpleSubFields(std::string mask);
    static int convertStaticToSubFields(const std::string& mask, std::string& out, std::vector<int>& owners,
                                        std::map<int, std::string>& groups);
};
