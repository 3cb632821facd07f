/*
 * Checks where report text goes as the output is switched. ToggleOutputDestination takes the key
 * code in CurrentKey, flips PrinterOutput or FileOutput, names the new destination on row 25 for
 * half a second and puts the screen back. WriteReport sends text to the sink that ReportOutput
 * names. Printer text is collected into a job, which goes to the spooler command when the printer
 * output ends, when its room is full or when EndReportOutput is called.
 */
#include "ui/output_destination.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/session.h"
#include "ui/keys.h"

namespace korvex {
namespace {

// The codes the key dispatch leaves in CurrentKey, not the scan codes 25 and 33.
constexpr std::uint8_t kAltP = 249, kAltF = 241;

// A session with its data drive and the report output on the console, as
// start-up leaves it, and a screen to be kept.
struct OutputSession : test::TestSession {
  // Sampled during the pause, because the message is gone again once the switch returns.
  std::vector<std::string> seen;  // row 25 at every pause

  OutputSession() {
    s.settings.DataDrive = 'C';
    OpenReportOutput(s);
    // WriteDirect takes the row first, MoveCursor the column first: this text starts in row 3,
    // column 5, and the cursor goes to row 12, column 40.
    con.WriteDirect("the screen of the prompt", 3, 5, 0x1E);
    con.MoveCursor(40, 12);
    // The handler keeps a pointer to this session, so an OutputSession must not be copied or
    // moved.
    keys.on_sleep = [this](int) { seen.push_back(Trimmed(25)); };
  }
  // Calls the switch directly, without GetKey or the dispatch, unlike keys.Press, which queues a
  // scan code.
  void Press(std::uint8_t code) {
    s.input.CurrentKey = code;
    ToggleOutputDestination(s);
  }
  std::string Text(const char* name) const {
    const test::Bytes b = dir.Read(name);
    return std::string(b.begin(), b.end());
  }
};

TEST(OutputDestination, Switches) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> keys;
    bool printer, file;
    ReportSink sink;
    std::vector<std::string> shown;  // row 25 during each pause
  };
  // 70 blanks put the message at column 71. Its own two leading blanks move the word to column 73.
  const std::string at71(70, ' ');
  const Case cases[] = {
      {"Alt+P", {kAltP}, true, false, ReportSink::kPrinter, {at71 + "  toPRNT"}},
      {"Alt+P twice", {kAltP, kAltP}, false, false, ReportSink::kConsole, {at71 + "  toPRNT", at71 + "  toSCRN"}},
      {"Alt+F", {kAltF}, false, true, ReportSink::kFile, {at71 + "  toFILE"}},
      {"Alt+F twice", {kAltF, kAltF}, false, false, ReportSink::kConsole, {at71 + "  toFILE", at71 + "  toSCRN"}},
      {"Alt+F then Alt+P", {kAltF, kAltP}, true, false, ReportSink::kPrinter, {at71 + "  toFILE", at71 + "  toPRNT"}},
      {"Alt+P then Alt+F", {kAltP, kAltF}, false, true, ReportSink::kFile, {at71 + "  toPRNT", at71 + "  toFILE"}},
  };
  for (const Case& c : cases) {
    OutputSession t;
    // Swallows the job, so that these cases need no printer.
    t.dos.SetPrinterCommand("cat > /dev/null");
    const std::string before = t.Row(3);
    for (std::uint8_t k : c.keys) t.Press(k);
    EXPECT_EQ(t.s.output.PrinterOutput, c.printer) << c.name;
    EXPECT_EQ(t.s.output.FileOutput, c.file) << c.name;
    EXPECT_EQ(t.s.output.ReportOutput, c.sink) << c.name;
    EXPECT_EQ(t.seen, c.shown) << c.name;
    // Each press pauses once for 500, so two presses make 1000.
    EXPECT_EQ(t.keys.Now(), 500 * static_cast<int>(c.keys.size())) << c.name;
    // The screen and the cursor are as they were.
    EXPECT_EQ(t.Row(3), before) << c.name;
    EXPECT_EQ(t.Trimmed(25), "") << c.name;
    EXPECT_EQ(t.con.CursorColumn(), 40) << c.name;
    EXPECT_EQ(t.con.CursorRow(), 12) << c.name;
    EXPECT_EQ(t.s.input.CurrentKey, c.keys.back()) << c.name;  // unchanged
    // The file is there after a single Alt+F, even if no text was written and the output has moved
    // on since.
    const bool file_was_on = std::find(c.keys.begin(), c.keys.end(), kAltF) != c.keys.end();
    EXPECT_EQ(t.dir.Exists("TEXT.MX"), file_was_on) << c.name;
  }
}

TEST(OutputDestination, TooLittleFreeSpaceKeepsTheConsole) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> free;
    char drive;
    bool file;
  };
  // The last two rows have plenty of space, so the drive letter alone makes them fail. '[' follows
  // 'Z' in ASCII and would be drive 27.
  const Case cases[] = {
      {"299999 bytes", 299999, 'C', false},
      {"300000 bytes are enough", 300000, 'C', true},
      {"an unmapped data drive", 1000000, 'D', false},
      {"a drive letter DOS has no number for", 1000000, '[', false},
  };
  for (const Case& c : cases) {
    OutputSession t;
    t.dos.SetFreeSpace(c.free);
    t.s.settings.DataDrive = c.drive;
    t.dos.MapDrive('D', "");
    // Placed exactly at the cursor, under the space message, so that cells not put back would show
    // in row 12.
    t.con.WriteDirect("field text", 12, 40, 0x71);
    const std::string row12 = t.Row(12);
    t.Press(kAltF);
    EXPECT_EQ(t.s.output.FileOutput, c.file) << c.name;
    EXPECT_EQ(t.s.output.ReportOutput, c.file ? ReportSink::kFile : ReportSink::kConsole) << c.name;
    EXPECT_EQ(t.dir.Exists("TEXT.MX"), c.file) << c.name;
    // The new destination is announced before the space is checked, so toFILE appears even when
    // the switch is refused.
    EXPECT_EQ(t.seen.front(), std::string(70, ' ') + "  toFILE") << c.name;
    if (c.file) continue;
    // 500 for the toFILE notice and 500 for the space message.
    EXPECT_EQ(t.keys.Now(), 1000) << c.name;
    EXPECT_EQ(t.con.screen().TakeBells(), 1) << c.name;
    // The message stood at the cursor for the second half second; then the
    // cells it covered came back.
    EXPECT_EQ(t.Row(12), row12) << c.name;
    EXPECT_EQ(t.con.CursorColumn(), 40) << c.name;
  }
}

TEST(OutputDestination, TheSpaceMessageStandsAtTheCursor) {
  OutputSession t;
  t.dos.SetFreeSpace(1000);
  std::string during;
  // Replaces the handler set by the constructor, so seen stays empty here. The clock stands at 500
  // in the first pause and at 1000 in the one with the space message.
  t.keys.on_sleep = [&](int now) {
    if (now == 1000) during = t.Row(12);
  };
  t.Press(kAltF);
  EXPECT_EQ(during.substr(39, 22), " Inadequate Disk Space");
  // Near the right edge it is cut, never wrapped or scrolled.
  OutputSession u;
  u.dos.SetFreeSpace(1000);
  u.con.MoveCursor(70, 25);
  u.keys.on_sleep = [&](int now) {
    if (now == 1000) during = u.Row(25);
  };
  u.Press(kAltF);
  // Columns 70 to 80 hold 11 characters, just enough for the blank and the first word.
  EXPECT_EQ(during.substr(69), " Inadequate");
  // Row 3 would have moved up if writing at the end of row 25 had scrolled the screen.
  EXPECT_EQ(u.Row(3).substr(4, 24), "the screen of the prompt");
}

TEST(OutputDestination, TheReportFileIsAppendedNeverTruncated) {
  OutputSession t;
  t.dir.Write("text.mx", "old\r\n");  // found whatever the case of its name
  t.Press(kAltF);
  EXPECT_EQ(WriteReport(t.s, "first"), dos::kOk);
  t.Press(kAltF);
  t.Press(kAltF);  // on again: appends again
  EXPECT_EQ(WriteReport(t.s, "second\r\n"), dos::kOk);
  EndReportOutput(t.s);
  // "first" was written without a line end, so "second" follows it directly: the switch adds
  // nothing of its own.
  EXPECT_EQ(t.Text("text.mx"), "old\r\nfirstsecond\r\n");
  // A single name shows that the existing file was used and no TEXT.MX was made beside it.
  EXPECT_EQ(t.dir.Names(), std::vector<std::string>{"text.mx"});
}

TEST(OutputDestination, ANewReportFileIsCreatedEmpty) {
  OutputSession t;
  t.Press(kAltF);
  EXPECT_EQ(t.Text("TEXT.MX"), "");
  WriteReport(t.s, "line\r\n");
  t.Press(kAltF);
  EXPECT_EQ(t.Text("TEXT.MX"), "line\r\n");
}

TEST(OutputDestination, AReportFileThatCannotBeOpenedLeavesTheOutputClosed) {
  OutputSession t;
  // A directory under that name makes the open fail whatever rights the user running the tests
  // has.
  std::filesystem::create_directory(t.dir.File("TEXT.MX"));  // there, but no file to append to
  t.Press(kAltF);
  // The flag records the choice, ReportOutput what is really open. The two differ after a failed
  // open, so code that writes has to go by the sink or by the result of WriteReport.
  EXPECT_TRUE(t.s.output.FileOutput);
  EXPECT_EQ(t.s.output.ReportOutput, ReportSink::kClosed);
  EXPECT_EQ(WriteReport(t.s, "x"), dos::kFileNotOpen);
  EXPECT_TRUE(std::filesystem::is_directory(t.dir.File("TEXT.MX")));
  EXPECT_EQ(t.dir.Names(), std::vector<std::string>{"TEXT.MX"});
}

TEST(OutputDestination, TheConsoleOutputWritesAtTheCursor) {
  OutputSession t;
  EXPECT_EQ(WriteReport(t.s, "abc"), dos::kOk);
  EXPECT_EQ(t.Row(12).substr(39, 3), "abc");
}

// The spooler appends each job to printed.txt and marks its end.
constexpr const char* kSpooler = "{ cat; echo '<end>'; } >> printed.txt";

TEST(PrintJobs, TheSpoolerGetsOneWholeJobWhenThePrinterOutputEnds) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> after;  // what ends the printer output
  };
  // Switching the printer off and going over to the file both end the job.
  const Case cases[] = {{"Alt+P", {kAltP}}, {"Alt+F", {kAltF}}};
  for (const Case& c : cases) {
    OutputSession t;
    t.dos.SetPrinterCommand(kSpooler);
    t.Press(kAltP);
    WriteReport(t.s, "hello\r\n");
    EXPECT_FALSE(t.dir.Exists("printed.txt")) << c.name;  // nothing is printed while the job grows
    WriteReport(t.s, "world\r\n");
    for (std::uint8_t k : c.after) t.Press(k);
    EXPECT_EQ(t.Text("printed.txt"), "hello\r\nworld\r\n<end>\n") << c.name;
    // An empty result means that no job was refused, which includes having nothing left to print.
    EXPECT_EQ(EndReportOutput(t.s), "") << c.name;
    EXPECT_EQ(t.Text("printed.txt"), "hello\r\nworld\r\n<end>\n") << c.name;  // not again
  }
}

TEST(PrintJobs, WhatIsPendingAtTheEndIsPrinted) {
  OutputSession t;
  t.dos.SetPrinterCommand(kSpooler);
  t.Press(kAltP);
  WriteReport(t.s, "last words\r\n");
  EXPECT_EQ(EndReportOutput(t.s), "");
  EXPECT_EQ(t.Text("printed.txt"), "last words\r\n<end>\n");
}

// Blanks, CR, LF and form feed do not make a job worth printing. The first round ends by Alt+P and
// the second by EndReportOutput, so both ways out are covered.
TEST(PrintJobs, AJobOfLineEndsAndBlanksIsNotSent) {
  OutputSession t;
  t.dos.SetPrinterCommand(kSpooler);
  t.Press(kAltP);
  WriteReport(t.s, "\r\n");
  WriteReport(t.s, "");
  WriteReport(t.s, "  \r\n\f");
  t.Press(kAltP);
  t.Press(kAltP);
  WriteReport(t.s, "\r\n");
  EXPECT_EQ(EndReportOutput(t.s), "");
  EXPECT_FALSE(t.dir.Exists("printed.txt"));
}

TEST(PrintJobs, ARefusedJobIsToldAboutAndKeptForTheNextTry) {
  OutputSession t;
  // What the command writes to its error output becomes the reason shown to the user, and the exit
  // code 1 marks the job as refused.
  t.dos.SetPrinterCommand("echo 'no printer here' >&2; exit 1");
  t.con.WriteDirect("question?", 25, 1, 0x70);
  t.Press(kAltP);
  WriteReport(t.s, "report\r\n");
  // Drops the notice of the first Alt+P. What follows is the toSCRN notice at index 0 and the
  // refusal at index 1.
  t.seen.clear();
  t.Press(kAltP);
  // Has to end the test on failure, because the next line reads index 1.
  ASSERT_EQ(t.seen.size(), 2u);
  EXPECT_EQ(t.seen[1], "Not printed: no printer here");
  EXPECT_EQ(t.Trimmed(25), "question?");  // the status line as it was
  EXPECT_EQ(t.con.CursorColumn(), 40);
  EXPECT_EQ(t.s.output.ReportOutput, ReportSink::kConsole);
  // Still refused at the end: the program says so.
  EXPECT_EQ(EndReportOutput(t.s), "no printer here");
  // A spooler that works takes the kept job.
  t.dos.SetPrinterCommand(kSpooler);
  // The job outlives both the switch to the console and the failed attempt at the end, so calling
  // EndReportOutput again is a retry.
  EXPECT_EQ(EndReportOutput(t.s), "");
  EXPECT_EQ(t.Text("printed.txt"), "report\r\n<end>\n");
}

TEST(PrintJobs, AMissingSpoolerNeitherStopsNorHangs) {
  OutputSession t;
  t.dos.SetPrinterCommand("/nonexistent/lp");
  t.Press(kAltP);
  WriteReport(t.s, "report\r\n");
  t.Press(kAltP);
  // Looks for the fixed part only, since the reason behind it comes from the system.
  EXPECT_NE(t.seen.back().find("Not printed: "), std::string::npos);
  EXPECT_NE(EndReportOutput(t.s), "");
}

TEST(PrintJobs, AJobLargerThanItsRoomGoesOutInParts) {
  OutputSession t;
  t.dos.SetPrinterCommand(kSpooler);
  t.Press(kAltP);
  // 99 characters and the line end make 100 bytes, so the 200 lines come to 20000 bytes.
  const std::string line(99, 'x');
  std::string all;
  for (int i = 0; i < 200; ++i) {
    WriteReport(t.s, line + "\n");
    all += line + "\n";
  }
  t.Press(kAltP);
  const std::string printed = t.Text("printed.txt");
  const std::string first = all.substr(0, kPrintJobBytes);
  // The cut falls at exactly kPrintJobBytes, even inside a line. Two jobs are expected, so the
  // constant has to stay below 20000 and be at least half of it; above 20000 substr throws.
  EXPECT_EQ(printed, first + "<end>\n" + all.substr(kPrintJobBytes) + "<end>\n");
}

}  // namespace
}  // namespace korvex
