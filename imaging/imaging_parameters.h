// The command numbers of the imaging library's C-style entry and the records its commands take.
// Their values and layouts are part of that interface and must not change.
#pragma once

#include <cstdint>

namespace imaging {

// The light bit of a high-resolution image (file-name marker ".HR"): decoders never scale it down.
inline constexpr uint32_t highResolutionLight = 0x40000000;

enum eQI_Commands : int32_t {
    QI_Command_FreeBuffer = 0,
    QI_Command_LoadFile = 1,
    QI_Command_SaveFile = 3,
    QI_Command_LoadDirectory = 5,
    QI_Command_SaveDirectory = 7,
    QI_Command_GetFileInfo = 8,
    QI_Command_SaveBuffer = 9,
    QI_Command_LoadBuffer = 10,
    QI_Command_GetBufferInfo = 11,
    QI_Command_LoadDirectoryBuffers = 12,
    QI_Command_ResizeBuffer = 13,
    QI_Command_CropBuffer = 14,
    QI_Command_FlipBuffer = 15,
    QI_Command_RotateBuffer = 16,
    QI_Command_LoadFileNoConversion = 17,
    QI_Command_LoadBufferNoConversion = 18,
    QI_Command_LoadDirectoryNoConversion = 19,
    QI_Command_SetParameters = 20,
};

// What every command takes: its input record and where it puts its result (or a second input).
struct QI_Parameters {
    void* in;
    void* out;
};

// An encoded image in memory.
struct QI_LoadFileBufferParameters {
    uint8_t* buffer;
    // The commands read it as a 32-bit signed count.
    uint64_t length;
    // The eZAVO_Lights value of a container the command creates; 0 stands for White_Full (6).
    uint32_t light;
};

}  // namespace imaging
