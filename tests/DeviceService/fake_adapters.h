// Recording stand-ins of the optical and RFID adapters for the service's tests. They "load" a
// library when the configured path names a readable file, and record every call, in memory and,
// when PARAVON_FAKE_TRACE names a file, one line per call in that file (for tests that run the
// service as a separate process).
#pragma once

#include <string>
#include <vector>

namespace paravon_test {

// The calls seen so far, oldest first, as "ParavonOptical::Initialize" and so on; a call with an
// argument shows it in brackets, as "ParavonOptical::Set_VideoMode(5)" or
// "ParavonOptical::Set_DoBARCODE(true)".
std::vector<std::string> adapterCalls();
void clearAdapterCalls();

// What a recorded getter answers, by the name it is recorded under ("ParavonOptical::GetVideoMode"):
// a number (bool, TriBool and int getters) or a text. Unset answers are 0, false or empty text.
void setAnswer(const std::string& member, long long value);
void setTextAnswer(const std::string& member, const std::string& value);
void clearAnswers();

}  // namespace paravon_test
