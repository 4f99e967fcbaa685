// Parser of the identity-card chip block. Lengths are checked before anything is cut, so a short
// or damaged block from outside answers with a code instead of reading past its end, and text
// that is not valid UCS-2 becomes replacement characters instead of stopping the conversion.
#include "common/document/chip/chip_block_parser.h"

#include <array>
#include <cstring>
#include <map>
#include <utility>

#include "common/container/copy_conventions.h"
#include "common/container/fields/field_types.h"
#include "common/container/rcl_holder.h"
#include "common/container/vendor_enums.h"
#include "common/strings/base64.h"
#include "common/strings/string_utils.h"
#include "common/strings/unicode_utils.h"

namespace common::chipparser {

namespace {

constexpr int kChineseLcid = 2052;
constexpr int32_t kChipOrigin = 800;
constexpr int kEthnicGroupField = 11;
constexpr int kSexField = 12;

struct FieldLayout {
    int offset;
    int length;
    char const* mask;
    int lcid;
};

char const* const kText = "{TEXT}";
char const* const kDate = "{YEAR}{MONTH_DD}{DAY_DD}";

// By field type, so the fields come out in ascending type order.
std::map<int, FieldLayout> const& fieldTable() {
    // The ranges follow the block without gaps: field 25 takes bytes 0 to 29, field 12 bytes 30
    // and 31, and so on up to field 3, which ends at byte 219 of 256. Lengths count bytes, two per
    // character, so changing one means moving each later offset.
    static std::map<int, FieldLayout> const table{
        {25, {0, 30, kText, kChineseLcid}},
        {12, {30, 2, "{Sex_CHN}", kChineseLcid}},
        {11, {32, 4, kText, kChineseLcid}},
        {5, {36, 16, kDate, 0}},
        {17, {52, 70, kText, kChineseLcid}},
        {2, {122, 36, "DDDDDDDDDDDDDDDDDD", 0}},
        {24, {158, 30, kText, kChineseLcid}},
        {4, {188, 16, kDate, 0}},
        {3, {204, 16, kDate, 0}},
    };
    return table;
}

std::array<wchar_t const*, 99> const& ethnicGroups() {
    // Built once, on the first call. The index is the code itself, so slot 0 and slots 57 to 96
    // stay null, and getNationality must test for null before it makes a string.
    static std::array<wchar_t const*, 99> const groups = [] {
        std::array<wchar_t const*, 99> names{};
        wchar_t const* const listed[] = {
            L"汉",     L"蒙古",   L"回",       L"藏",     L"维吾尔",   L"苗",   L"彝",     L"壮",
            L"布依",   L"朝鲜",   L"满",       L"侗",     L"瑶",       L"白",   L"土家",   L"哈尼",
            L"哈萨克", L"傣",     L"黎",       L"傈僳",   L"佤",       L"畲",   L"高山",   L"拉祜",
            L"水",     L"东乡",   L"纳西",     L"景颇",   L"柯尔克孜", L"土",   L"达斡尔", L"仫佬",
            L"羌",     L"布朗",   L"撒拉",     L"毛南",   L"仡佬",     L"锡伯", L"阿昌",   L"普米",
            L"塔吉克", L"怒",     L"乌孜别克", L"俄罗斯", L"鄂温克",   L"德昂", L"保安",   L"裕固",
            L"京",     L"塔塔尔", L"独龙",     L"鄂伦春", L"赫哲",     L"门巴", L"珞巴",   L"基诺"};
        // Position in the list decides the code, so a dropped or doubled name would shift the
        // names after it; this count check stops that at compile time.
        static_assert(std::size(listed) == 56);
        for (size_t i = 0; i < std::size(listed); ++i) {
            names[i + 1] = listed[i];
        }
        names[97] = L"其他";
        names[98] = L"外国血统中国籍人士";
        return names;
    }();
    return groups;
}

// Each character's low 8 bits: the codes are ASCII digits.
std::string narrow(const std::wstring& wide) {
    std::string text;
    text.reserve(wide.size());
    for (wchar_t c : wide) {
        text += static_cast<char>(c & 0xFF);
    }
    return text;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string trimBlanks(const std::string& text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && isBlank(text[first])) {
        ++first;
    }
    while (last > first && isBlank(text[last - 1])) {
        --last;
    }
    return text.substr(first, last - first);
}

// UCS-2 units that are no Unicode scalar value (halves of surrogate pairs) cannot be written as
// UTF-8; they stand for damaged text and become U+FFFD.
std::string toUtf8(std::wstring value) {
    for (wchar_t& c : value) {
        auto const code = static_cast<uint32_t>(c);
        if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            c = L'\uFFFD';
        }
    }
    return common::UnicodeUtils::WStrToUtf8(value);
}

// The container only borrows the payload pointer, here to a local object of the caller, so it must
// reach addCopy while that object is alive.
TResultContainer resultOf(int type, void* payload) {
    TResultContainer container{};
    container.result_type = type;
    container.light = 0;
    container.buf_length = 8;
    container.buffer = payload;
    container.list_idx = 0;
    container.page_idx = 0;
    return container;
}

}  // namespace

int Parse_CHN_ID_Data(std::string& block, common::container::RclHolder& holder) {
    std::string data = common::base64::Decoder(block, common::Base64Rfc4648::Standard).toString();
    if (data.empty()) {
        data = block;
    }
    // At least 7 + 256 = 263 bytes are needed. Past this test the text block is exactly 256 bytes,
    // so each table range fits in full and processField's result can be ignored.
    if (data.size() < kHeaderSize + kTextSize) {
        return kBlockTooShort;
    }

    std::string textBlock = data.substr(kHeaderSize, kTextSize);
    CRecognizedTextDoc doc;
    for (auto const& [type, layout] : fieldTable()) {
        processField(type, layout.offset, layout.length, textBlock, doc);
    }
    // Added before the photo size is tested, so a block of 263 to 1286 bytes still delivers its
    // text along with kPhotoMissing. The cast picks the base part of doc before the address
    // becomes a void pointer, after which nothing could adjust it.
    holder.addCopy(resultOf(ZAVO_ResultType_Visual_OCR_Extended, static_cast<TDocVisualExtendedInfo*>(&doc)));

    if (data.size() < kBlockSize) {
        return kPhotoMissing;
    }
    std::string const photo = data.substr(kHeaderSize + kTextSize, kPhotoSize);
    CDocGraphicInfo graphics;
    CDocGraphicField* field = graphics.add();
    std::string base64Photo = common::base64::Encoder(photo, common::Base64Rfc4648::Standard).toString();
    // A photo that is not decoded only leaves out the graphics result, and the call still returns
    // kParsed. Passing kPhotoNotDecoded on would be misread, because it has the same value as
    // kBlockTooShort.
    if (readImageData(base64Photo, *field) == 0) {
        holder.addCopy(resultOf(ZAVO_ResultType_Graphics, static_cast<TDocGraphicsInfo*>(&graphics)));
    }
    return kParsed;
}

int processField(int fieldType, int offset, int length, std::string& textBlock, CRecognizedTextDoc& doc) {
    // Negative values are refused before the casts, which would turn them into huge sizes, and
    // substr throws for an offset past the end. An offset equal to the size passes and cuts out an
    // empty text.
    if (offset < 0 || length < 0 || static_cast<size_t>(offset) > textBlock.size()) {
        return 1;
    }
    std::wstring value =
        getWField(textBlock.substr(static_cast<size_t>(offset), static_cast<size_t>(length)));
    // These two fields store codes, not names: the bytes 30 00 31 00 become the text 01, then code
    // 1, then the first ethnic group of the list. An unknown code leaves the value empty, yet the
    // field is still appended.
    if (fieldType == kEthnicGroupField) {
        value = getNationality(narrow(value));
    } else if (fieldType == kSexField) {
        value = getSex(narrow(value));
    }
    CRecognizedTextFieldSDK* slot = doc.add();
    CRecognizedTextFieldSDK field;
    initTextField(fieldType, value, field);
    slot->set(&field);
    return 0;
}

void initTextField(int fieldType, std::wstring& value, TDocVisualExtendedField& out) {
    auto const layout = fieldTable().find(fieldType);
    int const lcid = layout != fieldTable().end() ? layout->second.lcid : 0;
    common::field::setFieldType(out, static_cast<eVisualFieldType>(fieldType), std::string());
    out.wLCID = static_cast<uint16_t>(lcid);
    out.FieldRect = tagRECT{kChipOrigin, 0, 0, 0};
    out.InComparison = 1;
    out.Validity = 0;
    out.StringsCount = 0;
    out.StringsResult = nullptr;

    // The record keeps the value as a C string: a NUL unit in a damaged block ends it there, so
    // that the recorded length is the stored text's and no copy reads past it.
    std::string text = toUtf8(value);
    text = trimBlanks(text.substr(0, text.find('\0')));
    out.Buf_Text = common::container::Duplicate(text.c_str());
    // The length counts UTF-8 bytes and the terminator: a single 男 takes 3 bytes and is recorded
    // as 4.
    out.Buf_Length = static_cast<uint32_t>(text.size() + 1);
    out.FieldMask =
        layout != fieldTable().end() ? common::container::Duplicate(layout->second.mask) : nullptr;
}

std::wstring getWField(const std::string& ucs2) {
    std::wstring wide;
    wide.reserve(ucs2.size() / 2);
    for (size_t i = 0; i + 1 < ucs2.size(); i += 2) {
        // Without the unsigned casts a byte of 0x80 or more would, where char is signed, spread
        // its sign into the upper bits. The bytes 2D 4E give 0x4E2D.
        auto const low = static_cast<unsigned char>(ucs2[i]);
        auto const high = static_cast<unsigned char>(ucs2[i + 1]);
        wide += static_cast<wchar_t>(low | (high << 8));
    }
    return wide;
}

std::wstring getSex(std::string code) {
    if (code == "0") {
        return L"未知";
    }
    if (code == "1") {
        return L"男";
    }
    if (code == "2") {
        return L"女";
    }
    return {};
}

std::wstring getNationality(std::string code) {
    int const number = common::StringUtils::toInt(code, 10);
    // The sign is tested before the cast to an unsigned type. Code 97 finds its name, 57 lies
    // inside the array but is null, and 99 is past the last slot; the latter two yield an empty
    // text.
    if (number < 0 || static_cast<size_t>(number) >= ethnicGroups().size() ||
        ethnicGroups()[number] == nullptr) {
        return {};
    }
    return ethnicGroups()[number];
}

int readImageData(std::string& base64Photo, CDocGraphicField& field) {
    static_cast<void>(base64Photo);
    static_cast<void>(field);
    return kPhotoNotDecoded;
}

}  // namespace common::chipparser
