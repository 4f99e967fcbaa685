// The process-wide loader of older-interface modules. It sits alone in this unit so that the
// link keeps it (see legacy_core in cmake/ParavonComponents.cmake) although nothing names it.
#include "legacy/core/module_dll.h"

DllLoaderSimple DllLoader::m_DllLoader;
