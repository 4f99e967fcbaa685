// The imaging library's C-style entry: numbered commands over a record of two untyped pointers,
// and the free functions that wrap the common ones. Every container, list and block a command
// hands out is recorded in the block registry and stays valid until the caller releases it
// through the library (command 0, ReleaseContainer, ReleaseContainerList, FreeMemory).
#pragma once

#include <cstdint>

#include "common/container/result_container.h"
#include "imaging/image_saving.h"
#include "imaging/imaging_functions.h"
#include "imaging/imaging_parameters.h"
#include "imaging/imaging_types.h"

namespace imaging {

// Runs one command; 2 for a null record, a missing required pointer or an unknown command.
// Allocation failures leave as exceptions.
eQI_Results ExecuteCommand(eQI_Commands command, QI_Parameters* parameters);

// The load wrappers give 2 when a pointer is null or *out is already set. The file and folder
// loads convert each image to 24-bit colour or 8-bit grey (see image_loading.h) unless named
// NoConversion.
eQI_Results LoadFromFile(const wchar_t* path, TResultContainer** out);
// The UTF-8 path is converted to a wide one, invalid sequences replaced.
eQI_Results LoadFromFile(const char* path, TResultContainer** out);
eQI_Results LoadFromFileNoConversion(const wchar_t* path, TResultContainer** out);
// The new container's light is White_Full (6); 2 also for a size of 0.
eQI_Results LoadFromBuffer(const uint8_t* data, uint64_t size, TResultContainer** out);
// As LoadFromBuffer under an infrared light (24), so that codecs that honour a grey light
// deliver grey images.
eQI_Results LoadFromBufferGrayscale(const uint8_t* data, uint64_t size, TResultContainer** out);
eQI_Results LoadDirectory(const wchar_t* folder, TResultContainerList** out);
// As LoadDirectory, each container holding the file's bytes (result type 2) undecoded.
eQI_Results LoadDirectoryBuffers(const wchar_t* folder, TResultContainerList** out);

// Free a container or list the library handed out, with its raw images (type 1) or file bytes
// (type 2); blocks the registry does not hold are left alone. Always 0.
eQI_Results ReleaseContainer(TResultContainer* container);
eQI_Results ReleaseContainerList(TResultContainerList* list);

}  // namespace imaging
