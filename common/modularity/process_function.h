// What the module command bus and its modules share: the command numbers, the result codes and
// the module interface. A module offers numbered commands through `process`; the bus routes each
// number to the modules that list it in `commands`.
#pragma once

#include <cstdint>
#include <vector>

// Numbers of processing commands. 200 to 207 belong to the bus itself; the global ones (200 to 204
// and 207) are handled by the bus and never reach a module. The other names are the module
// services that components of this library call or offer; any other number is a valid command.
enum eProcessGlCommands : std::int32_t {
    ePC_SetLogFunction = 200,
    ePC_SetNotifyFunction = 201,
    ePC_SetFilePathFunction = 202,
    ePC_SetLogON = 203,
    ePC_SetLogOFF = 204,
    ePC_ModulesInit = 205,
    ePC_ModulesFree = 206,
    ePC_SetLogSession = 207,

    ePC_ImageQuality_HandwritingCheck = 109,
    ePC_ResourceDatabase_Check = 2512,
    ePC_Resource_GetFile = 2700,
    ePC_Initializer_Priority = 12100,
    ePC_RFID_FinalStatus = 12117,
    ePC_RFID_StatusUpdate = 12120,
    ePC_ProcessingTime_Check = 12214,
    ePC_RFID_CertificateStorage = 12526,
    ePC_Imaging_Load = 13101,
    ePC_Imaging_Save = 13102,
    ePC_Pdf_SplitPages = 14001,
    ePC_Text_Binarize = 14602,
    ePC_Text_BinarizeSecond = 14603,
    ePC_Text_Font = 14604,
};

// Result of a command. Any value other than these is a module's own failure code, passed back
// unchanged.
enum eProcessCommandsResult : std::int32_t {
    ePCR_Done = 0,
    // No module took the command, or every module declined it.
    ePCR_NotHandled = 1,
    // Accepted like 0 as a successful answer to initialisation.
    ePCR_InitAccepted = 6,
};

namespace moduleprocessgl {

// A processing module. Modules are held through std::shared_ptr by the bus.
class IProcessFunction {
public:
    virtual ~IProcessFunction() = 0;

    // Runs `command`. `params` is the command's input (its kind is fixed by the command), `data` a
    // zero-terminated text or null. `out` and `outData` are null when the caller wants no list or
    // text; otherwise they point to null pointers that the module may set to a list or text it
    // returns and keeps owning. Returns an eProcessCommandsResult.
    virtual int process(int command, void* params, char* data, void** out, char** outData) = 0;

    // The commands this module offers; filled by the subclass in its constructor.
    std::vector<eProcessGlCommands> commands;
};

inline IProcessFunction::~IProcessFunction() = default;

}  // namespace moduleprocessgl
