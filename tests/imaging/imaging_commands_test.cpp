// The command entry: unknown and incomplete requests, freeing single blocks, the probes, the
// timing entry each command logs, and the release of containers the library did or did not make.
#include "imaging/imaging_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "common/strings/unicode_utils.h"
#include "imaging/image_format.h"
#include "imaging/loading_test_support.h"

namespace {

using imaging_test::Bytes;

// Refusals come in three groups: numbers without a command, a null parameter record, and a record
// with one needed pointer missing. The two output pointers are shared by all the calls and checked
// once at the end.
TEST(ImagingCommands, UnknownCommandsAndMissingPointers) {
    paravon_test::TempDir folder;
    // The file really exists, so the cases that pass its path without an output pointer fail for
    // the missing pointer and not for an unreadable file.
    paravon_test::writeFile(folder.file("WHITE.bmp"), imaging_test::colourBmp());
    std::wstring const path = imaging_test::wide(folder.file("WHITE.bmp"));
    std::wstring const directory = imaging_test::wide(folder.path());
    Bytes bytes = imaging_test::colourBmp();
    imaging::QI_LoadFileBufferParameters buffer{bytes.data(), bytes.size(), 0};
    TResultContainer* container = nullptr;
    TResultContainerList* list = nullptr;

    // Both pointers are filled in here, which leaves the command number as the only reason to
    // refuse.
    for (int command : {2, 4, 6, 21, -1}) {
        SCOPED_TRACE(command);
        imaging::QI_Parameters parameters{&buffer, &container};
        EXPECT_EQ(imaging::ExecuteCommand(static_cast<imaging::eQI_Commands>(command), &parameters),
                  imaging::QI_Result_BadParameter);
    }
    // These numbers include assigned commands, so here it is the null record that must be caught,
    // before any of its fields is read.
    for (int command : {0, 1, 5, 8, 10, 11, 12, 17, 18, 19}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(imaging::ExecuteCommand(static_cast<imaging::eQI_Commands>(command), nullptr),
                  imaging::QI_Result_BadParameter);
    }
    struct Case {
        imaging::eQI_Commands command;
        void* in;
        void* out;
    };
    // Each row leaves out a pointer that its command needs. A new command with an input or output
    // pointer belongs here as well.
    Case const cases[] = {
        {imaging::QI_Command_FreeBuffer, nullptr, nullptr},
        {imaging::QI_Command_LoadFile, nullptr, &container},
        {imaging::QI_Command_LoadFile, const_cast<wchar_t*>(path.c_str()), nullptr},
        {imaging::QI_Command_LoadFileNoConversion, const_cast<wchar_t*>(path.c_str()), nullptr},
        {imaging::QI_Command_LoadDirectory, nullptr, &list},
        {imaging::QI_Command_LoadDirectoryBuffers, const_cast<wchar_t*>(directory.c_str()), nullptr},
        {imaging::QI_Command_LoadDirectoryNoConversion, nullptr, &list},
        {imaging::QI_Command_GetFileInfo, const_cast<wchar_t*>(path.c_str()), nullptr},
        {imaging::QI_Command_LoadBuffer, nullptr, &container},
        {imaging::QI_Command_LoadBufferNoConversion, &buffer, nullptr},
        {imaging::QI_Command_GetBufferInfo, &buffer, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        imaging::QI_Parameters parameters{c.in, c.out};
        EXPECT_EQ(imaging::ExecuteCommand(c.command, &parameters), imaging::QI_Result_BadParameter);
    }
    // No refused call may have stored anything through the output pointers it was given.
    EXPECT_EQ(container, nullptr);
    EXPECT_EQ(list, nullptr);
}

TEST(ImagingCommands, ProbesAnswerWithTheImageInfo) {
    paravon_test::TempDir folder;
    // The argument is the resolution placed in the file; it has to come back as xPelsPerMeter
    // below.
    Bytes bytes = imaging_test::colourBmp(3780);
    paravon_test::writeFile(folder.file("photo.bmp"), bytes);
    std::wstring const path = imaging_test::wide(folder.file("photo.bmp"));
    imaging::QI_LoadFileBufferParameters buffer{bytes.data(), bytes.size(), 0};
    // The same bytes are probed once through the file and once through memory, and both ways must
    // report identical values.
    for (auto [command, in] :
         {std::pair{imaging::QI_Command_GetFileInfo, static_cast<void*>(const_cast<wchar_t*>(path.c_str()))},
          std::pair{imaging::QI_Command_GetBufferInfo, static_cast<void*>(&buffer)}}) {
        SCOPED_TRACE(command);
        // Declared inside the loop and zeroed, so the second probe cannot pass on values left by
        // the first.
        imaging::QI_ImageInfo info{};
        imaging::QI_Parameters parameters{in, &info};
        ASSERT_EQ(imaging::ExecuteCommand(command, &parameters), imaging::QI_Result_Ok);
        EXPECT_EQ(info.format, imaging::QI_Format_Bmp);
        EXPECT_EQ(info.width, 2);
        EXPECT_EQ(info.height, 2u);
        EXPECT_EQ(info.bitCount, 24u);
        EXPECT_EQ(info.xPelsPerMeter, 3780u);
    }
}

TEST(ImagingCommands, FreeBufferReleasesOnlyLibraryBlocks) {
    unsigned char* block = imaging::AllocateMemory(64);
    imaging::QI_Parameters parameters{block, nullptr};
    EXPECT_EQ(imaging::ExecuteCommand(imaging::QI_Command_FreeBuffer, &parameters), imaging::QI_Result_Ok);
    // Looks up the address only; the block is already freed and must not be read.
    EXPECT_FALSE(imaging_test::owned(block));

    // A block the library never handed out stays allocated and usable.
    unsigned char foreign[16] = {1, 2, 3};
    parameters.in = foreign;
    // The answer is Ok although nothing is released, so only the unchanged content below shows
    // that the array was left alone.
    EXPECT_EQ(imaging::ExecuteCommand(imaging::QI_Command_FreeBuffer, &parameters), imaging::QI_Result_Ok);
    EXPECT_EQ(foreign[2], 3);
}

TEST(ImagingCommands, EachCommandLogsItsTimingAndResult) {
    // Has to exist before the command runs, or the begin line would be missed.
    imaging_test::LogCapture log;
    imaging::QI_Parameters parameters{nullptr, nullptr};
    EXPECT_EQ(imaging::ExecuteCommand(imaging::QI_Command_LoadBuffer, &parameters),
              imaging::QI_Result_BadParameter);
    // The logger name carries the command number, and 10 is LoadBuffer. A refused command must
    // still log both its begin and its end line.
    std::vector<std::string> const lines = log.lines("imaging:ExecuteCommand(10)", common::log::level::Debug);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "begin");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The text after the last bracket is the timing, which differs from run to run. The result
    // appears in decimal and in hexadecimal.
    EXPECT_EQ(lines[1].rfind("end, result = 2 (0x02) (", 0), 0u) << lines[1];
}

TEST(ImagingCommands, ReleaseLeavesForeignBlocksAlone) {
    // Releasing null counts as success, whereas the FreeBuffer command refuses a null block.
    EXPECT_EQ(imaging::ReleaseContainer(nullptr), imaging::QI_Result_Ok);
    EXPECT_EQ(imaging::ReleaseContainerList(nullptr), imaging::QI_Result_Ok);

    // A record of the caller's own with the caller's image: nothing is freed (a free would show
    // under the address sanitizer), and the record forgets its image.
    tagBITMAPINFO header{};
    unsigned char pixels[16] = {};
    TRawImageContainer image{&header, pixels};
    // The record, the image, its header and its pixels are all local variables, so freeing any of
    // them would be an error.
    TResultContainer own{1, 6, 16, &image, 0, nullptr, 0, 0};
    EXPECT_EQ(imaging::ReleaseContainer(&own), imaging::QI_Result_Ok);
    EXPECT_TRUE(own.buffer == nullptr);

    // The list mixes a record that points to an image container with one that points straight to
    // bytes, so both kinds of foreign buffer pass through the release.
    TResultContainer records[2] = {{1, 6, 16, &image, 0, nullptr, 0, 0},
                                   {2, 6, 16, pixels, 0, nullptr, 0, 0}};
    TResultContainerList list{2, records};
    EXPECT_EQ(imaging::ReleaseContainerList(&list), imaging::QI_Result_Ok);
    // The caller's list is emptied as well, so it no longer leads to the records.
    EXPECT_EQ(list.Count, 0u);
    EXPECT_TRUE(list.List == nullptr);
}

}  // namespace
