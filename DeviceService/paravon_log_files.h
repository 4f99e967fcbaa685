// The files the service's and the addon's logging writes are made by the program itself, readable
// by their owner and group only, before the logging library opens them: the library would make them
// with whatever mode the umask leaves, and the umask belongs to every thread of the process. The
// addon compiles this file into its module.
#pragma once

namespace el {
class Configurations;
}

namespace paravon {

// Resolves the date-and-time patterns ("%datetime", "%datetime{format}") of every file name in the
// logging configuration, writing the resolved names back, and makes each file that does not exist
// yet with mode 0640 and its missing folders with mode 0750. The logging library then only opens
// files that exist; a file that existed keeps its mode.
void CreateLogFiles(el::Configurations& settings);

}  // namespace paravon
