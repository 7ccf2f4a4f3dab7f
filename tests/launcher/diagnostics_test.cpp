/*
 * Checks that diagnostic text reaches standard error only while the switch is on, with each line
 * feed written as carriage return and line feed, and that the static sinks are found by index.
 * StderrCapture collects the output, and a UseStderr object turns the switch on for its scope. The
 * switch governs Diagnose and DiagnosticWrite but not a sink's own Write.
 */
#include "launcher/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "tests/launcher/stderr_capture.h"

namespace {

TEST(Diagnostics, NothingReachesStandardErrorWhileTheSwitchIsOff) {
    StderrCapture capture;
    Diagnose(u"error %i extracting media\n", 5);
    DiagnosticWrite(u"x\n");
    EXPECT_EQ(capture.written(), "");
}

TEST(Diagnostics, LinesEndInCarriageReturnAndLineFeed) {
    StderrCapture capture;
    UseStderr on;
    Diagnose(u"error %i extracting media\n", 5);
    // The text has no final line feed, so the next message follows "b" on the same line.
    DiagnosticWrite(u"a\nb");
    Diagnose(u"error %i running \"%s\"\n", 2, u"C:\\t\\zdqinst.exe");
    EXPECT_EQ(capture.written(),
              "error 5 extracting media\r\na\r\nberror 2 running \"C:\\t\\zdqinst.exe\"\r\n");
}

// Around the 200-byte buffer: the longest line that fits it with its line end, the first that
// needs the heap, and a long one.
TEST(Diagnostics, LongLinesAreWrittenComplete) {
    for (const u32 length : {197u, 198u, 199u, 200u, 300u, 5000u}) {
        StderrCapture capture;
        UseStderr on;
        std::u16string line(length, u'x');
        // A distinct last character shows whether the tail was lost.
        line.back() = u'!';
        DiagnosticWrite((line + u"\n").c_str());
        EXPECT_EQ(capture.written(), std::string(length - 1, 'x') + "!\r\n") << length;
    }
}

TEST(Diagnostics, WriteWithoutLineEndAddsNothing) {
    StderrCapture capture;
    EXPECT_EQ(UtOutInstance(ut_out_stderr)->Write(u"abc", false), 3);
    // The result counts the line end: no characters plus carriage return and line feed gives 2.
    EXPECT_EQ(UtOutInstance(ut_out_stderr)->Write(u"", true), 2);
    EXPECT_EQ(capture.written(), "abc\r\n");
}

TEST(Diagnostics, WithoutAHandleNothingIsWritten) {
    UtOutTestRedirect(ut_out_stderr, handle_invalid);
    UseStderr on;
    Diagnose(u"error %i extracting media\n", 5);
    EXPECT_EQ(UtOutInstance(ut_out_stderr)->Write(u"abc", true), 0);
    // The redirect isn't tied to a scope, so it is undone by hand before later tests run.
    UtOutTestRedirect(ut_out_stderr, handle_none);
}

TEST(Diagnostics, TheStaticSinksInTheirOrder) {
    ASSERT_NE(UtOutInstance(ut_out_stdout), nullptr);
    ASSERT_NE(UtOutInstance(ut_out_stderr), nullptr);
    ASSERT_NE(UtOutInstance(ut_out_nul), nullptr);
    EXPECT_EQ(typeid(*UtOutInstance(ut_out_stdout)), typeid(UtOutStdout));
    EXPECT_EQ(typeid(*UtOutInstance(ut_out_stderr)), typeid(UtOutStderr));
    EXPECT_EQ(typeid(*UtOutInstance(ut_out_nul)), typeid(UtOutNul));
    // The count is one past the last sink, so it yields null.
    EXPECT_EQ(UtOutInstance(ut_out_count), nullptr);
    EXPECT_EQ(UtOutInstance(ut_out_nul)->Write(u"abc", true), 0);

    // Standard output has its own handle.
    StderrCapture capture;
    // The capture's handle now also serves standard output, so written() shows what that sink
    // wrote.
    UtOutTestRedirect(ut_out_stdout, capture.handle());
    UtOutInstance(ut_out_stdout)->Write(u"out", true);
    UtOutTestRedirect(ut_out_stdout, handle_none);
    EXPECT_EQ(capture.written(), "out\r\n");
}

}  // namespace
