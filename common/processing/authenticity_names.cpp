// The names of the authenticity check types.
#include "common/processing/authenticity_names.h"

#include <cstdint>

// Turns a check type into a fixed name by exact match on its unsigned number, and both functions
// give the same text. A value that combines bits has a name only if it has a case of its own, so 3
// (bits 1 and 2 together) comes out as "unknown".
std::string to_string(eZAVO_Authenticity type) {
    // The unsigned cast lets a value with just the top bit set match 0x80000000 below, even if the
    // enum's underlying type is signed.
    switch (static_cast<uint32_t>(type)) {
        case 1:
            return "UV_Luminescence";
        case 2:
            return "IR_B900";
        case 4:
            return "Image_Pattern";
        case 8:
            return "Axial_Protection";
        case 16:
            return "UV_Fibers";
        // Not a single bit: 21 is 16 + 4 + 1, the three values that have their own names above.
        case 21:
            return "UV";
        case 32:
            return "IR_Visibility";
        case 64:
            return "OCRSecurityText";
        case 128:
            return "IPI";
        case 256:
            return "IR_Photo";
        case 512:
            return "Photo_Embed_Type";
        case 1024:
            return "OVI";
        case 2048:
            return "IR_Luminescence";
        case 4096:
            return "Holograms";
        case 8192:
            return "Photo_Area";
        case 0x4000:
            return "UV_Background";
        case 0x8000:
            return "Portrait_Comparison";
        case 0x10000:
            return "BarcodeFormatCheck";
        case 0x20000:
            return "Kinegram";
        case 0x40000:
            return "Letter_Screen";
        case 0x80000:
            return "Holograms_Detection";
        case 0x100000:
            return "Fingerprint_Comparison";
        case 0x200000:
            return "Liveness";
        case 0x400000:
            return "OCR";
        case 0x800000:
            return "MRZ";
        case 0x1000000:
            return "Encrypted_IPI";
        case 0x80000000u:
            return "Status_Only";
        default:
            return "unknown";
    }
}

// Forwards to the switch, so a name added there shows up here too.
std::string AuthToString(eZAVO_Authenticity type) {
    return to_string(type);
}
