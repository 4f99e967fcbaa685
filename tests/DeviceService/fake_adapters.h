// Recording stand-ins of the optical and RFID adapters for the service's tests. They "load" a
// library when the configured path names a readable file, and record every call, in memory and,
// when PARAVON_FAKE_TRACE names a file, one line per call in that file (for tests that run the
// service as a separate process).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class Paravon;
class ParavonFileIo;

namespace paravon_test {

// The calls seen so far, oldest first, as "ParavonOptical::Initialize" and so on; a call with
// arguments shows them in brackets, as "ParavonOptical::Set_VideoMode(5)",
// "ParavonOptical::Set_DoBARCODE(true)" or "ParavonOptical::SaveRawImages(/tmp/r, 131072)".
std::vector<std::string> adapterCalls();
void clearAdapterCalls();

// What a recorded getter answers, by the name it is recorded under ("ParavonOptical::GetVideoMode"):
// a number (bool, TriBool and int getters) or a text. Unset answers are 0, false or empty text.
void setAnswer(const std::string& member, long long value);
void setTextAnswer(const std::string& member, const std::string& value);
void clearAnswers();

// Runs inside every recorded call, on the caller's thread, after the call is recorded: lets a test
// act as a library that calls back from within an adapter call. Empty to remove.
void setAdapterCallHook(std::function<void(const std::string& call)> hook);

// The text of the chip's text data (one field) that the RFID adapter answers for result type 102; the
// optical adapter's OCRAnalize records it as "ParavonOptical::OCRAnalize(chip texts)" ("(none)" for
// no data).
inline constexpr char kChipTexts[] = "chip texts";

// Each recorded Save*Images call also queues a file "<folder>/<raw|graphics|rfid><extension of
// the output form>" holding the call's text on the shared result-file writer, and with `copies`
// above 1 as many files in all, the others named "<raw|graphics|rfid>_<n><extension>". Many
// files keep the writer busy for a while.
void setSavedFileCopies(std::size_t copies);

// The result-file writer that the dispatcher made last shares between its adapters (that of the
// recording optical adapter made last, while it lives); null when there is none.
std::shared_ptr<ParavonFileIo> resultFileWriter();

// Starts the dispatcher as the service does with "DoRFID" set and an RFID library that cannot be
// loaded, so that it runs without an RFID adapter from then on, as after a failed RFID start (or, in
// a build without the RFID adapter, as such a build starts). The configuration file is written into
// `folder`; false when the start did not go so.
bool StartWithoutRfid(Paravon& paravon, const std::string& folder);

}  // namespace paravon_test
