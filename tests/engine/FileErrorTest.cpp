// File errors: the text each system error number gets, and the full stop an error box adds.
#include "FileError.h"

#include "FileCalls.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>

namespace {

struct MappingCase {
    const char* name;
    int code;
    const char* text;
};

void PrintTo(const MappingCase& c, std::ostream* os) {
    *os << c.name;
}

class ErrnoMapping : public ::testing::TestWithParam<MappingCase> {};

// fromErrno keeps the raw number alongside its text, and what() returns the same text as text().
TEST_P(ErrnoMapping, GivesTheTextOfItsCauseAndKeepsTheNumber) {
    const MappingCase& c = GetParam();
    const zelv::FileError error = zelv::FileError::fromErrno(c.code);
    EXPECT_EQ(error.code(), c.code);
    EXPECT_EQ(error.text(), c.text);
    EXPECT_STREQ(error.what(), c.text);
}

// Several numbers share one cause text. Numbers without their own text become "I/O error N", so
// the literals here hold only where errno values match them, as they do on Linux.
INSTANTIATE_TEST_SUITE_P(Table, ErrnoMapping,
                         ::testing::Values(MappingCase{"ENOENT", ENOENT, "File not found"},
                                           MappingCase{"ENOTDIR", ENOTDIR, "Invalid filename"},
                                           MappingCase{"ENAMETOOLONG", ENAMETOOLONG,
                                                       "Invalid filename"},
                                           MappingCase{"EMFILE", EMFILE, "Too many open files"},
                                           MappingCase{"ENFILE", ENFILE, "Too many open files"},
                                           MappingCase{"EACCES", EACCES, "File access denied"},
                                           MappingCase{"EPERM", EPERM, "File access denied"},
                                           MappingCase{"EISDIR", EISDIR, "File access denied"},
                                           MappingCase{"EROFS", EROFS, "File access denied"},
                                           MappingCase{"EAGAIN", EAGAIN, "I/O error 11"},
                                           MappingCase{"ENOSPC", ENOSPC, "I/O error 28"},
                                           MappingCase{"EFBIG", EFBIG, "I/O error 27"},
                                           MappingCase{"EIO", EIO, "I/O error 5"},
                                           MappingCase{"EXDEV", EXDEV, "I/O error 18"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileError, IsARuntimeErrorSoAnyHandlerOfThoseCatchesIt) {
    try {
        // Catching by std::runtime_error shows that FileError derives from it. The return inside
        // the handler skips the failure below.
        throw zelv::FileError::fromErrno(ENOENT);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "File not found");
        return;
    }
    ADD_FAILURE() << "not caught as std::runtime_error";
}

// The file calls' own raiser throws the FileError of the number: no signal is sent, whatever
// else is in view under a similar name.
TEST(FileError, TheFileCallsRaiseItForANumber) {
    try {
        // raiseFileError must throw a FileError whose code and text match fromErrno for the same
        // number.
        zelv::files::raiseFileError(EIO);
    } catch (const zelv::FileError& error) {
        EXPECT_EQ(error.code(), EIO);
        EXPECT_EQ(error.text(), "I/O error 5");
        return;
    }
    ADD_FAILURE() << "no FileError thrown";
}

// A row pairs a text with what the error box should show for it.
struct FullStopCase {
    const char* name;
    std::string text;
    std::string shown;
};

void PrintTo(const FullStopCase& c, std::ostream* os) {
    *os << c.name;
}

class FullStop : public ::testing::TestWithParam<FullStopCase> {};

// A full stop is appended only when the last byte compares above '.'. '/' is just above, so it
// gets one, while '-', '!' and space are below. High bytes must count as above, and empty text is
// left unchanged.
TEST_P(FullStop, IsAddedOnlyWhenTheLastCharacterSortsAfterAFullStop) {
    EXPECT_EQ(zelv::withFullStop(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FullStop,
    ::testing::Values(FullStopCase{"EndsInLetter", "File not found", "File not found."},
                      FullStopCase{"EndsInDigit", "I/O error 11", "I/O error 11."},
                      FullStopCase{"EndsInSlashWhichSortsAfter", "a/", "a/."},
                      FullStopCase{"EndsInFullStop", "Done.", "Done."},
                      FullStopCase{"EndsInExclamation", "Stop!", "Stop!"},
                      FullStopCase{"EndsInSpace", "Trailing ", "Trailing "},
                      FullStopCase{"EndsInHyphenWhichSortsBefore", "a-", "a-"},
                      FullStopCase{"EndsInCyrillicLetter", "\xCE\xF8\xE8\xE1\xEA\xE0",
                                   "\xCE\xF8\xE8\xE1\xEA\xE0."},
                      FullStopCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
