#include "ui/output_destination.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "common/shareable.h"
#include "ui/keys.h"
#include "ui/status_line.h"

namespace korvex {

namespace {

constexpr std::string_view kReportFileName = "TEXT.MX";
constexpr std::uint64_t kLeastFreeBytes = 300000;
constexpr int kIndicatorMs = 500;
constexpr int kMessageMs = 500;  // the lack of space, a report file that cannot be opened
constexpr int kRefusalMs = 2000;

// A job of nothing but line ends and blanks would only print a blank page.
bool Blank(std::string_view job) { return job.find_first_not_of("\r\n\f\t ") == std::string_view::npos; }

// A signal that ends the process at once says whether a job was lost.
void NotePending(const SessionState& s) {
  dos::NotePrintJobPending(!Blank(std::string_view(s.output.PrintJob.data(), s.output.PrintJobSize)));
}

// Hands the collected job to the spooler; what it said when it refused the
// job, which then stays for the next try.
std::string HandPrintJob(SessionState& s) {
  auto& o = s.output;
  const std::string_view job(o.PrintJob.data(), o.PrintJobSize);
  std::string reason;
  if (Blank(job) || s.dos.Print(job, reason) == dos::kOk) {
    o.PrintJobSize = 0;
    NotePending(s);
    return {};
  }
  return reason.empty() ? std::string("the printer command failed") : reason;
}

void SetAttribute(SessionState& s, std::uint8_t attr) {
  s.con.SetTextColour(static_cast<std::uint8_t>((attr & 0x0F) | ((attr & 0x80) != 0 ? 16 : 0)));
  s.con.SetBackColour(static_cast<std::uint8_t>((attr >> 4) & 0x07));
}

// Tells on the status line, for a moment, that a job was not printed; the
// line, the cursor and the colours are as before afterwards.
void TellRefusal(SessionState& s, std::string_view reason) {
  std::array<std::uint8_t, 2 * 80> line{};
  s.con.SaveArea(1, 25, 80, 25, line);
  int col = 1, row = 1;
  console::CursorShape shape;
  s.con.ReadCursorState(col, row, shape);
  const std::uint8_t attr = s.con.screen().TextAttr();
  FixedText<80> message("\aNot printed: ");
  message.Append(reason);
  ShowMessage(s, message.view().substr(0, 79));
  s.con.Pause(kRefusalMs);
  s.con.RestoreArea(1, 25, 80, 25, line);
  s.con.SetCursorState(col, row, shape);
  SetAttribute(s, attr);
}

void CloseReportOutput(SessionState& s) {
  auto& o = s.output;
  if (o.ReportOutput == ReportSink::kFile) o.ReportFile.Close();  // errors do not matter here
  if (o.ReportOutput == ReportSink::kPrinter) {
    const std::string refused = HandPrintJob(s);
    if (!refused.empty()) TellRefusal(s, refused);
  }
  o.ReportOutput = ReportSink::kClosed;
}

// DOS numbers the drives from A as 1; 0 is the current drive.
bool EnoughSpaceOnDataDrive(const SessionState& s) {
  const int number = s.settings.DataDrive - 64;
  std::optional<std::uint64_t> free;
  if (number == 0) free = s.dos.FreeSpace(0);
  if (number >= 1 && number <= 26) free = s.dos.FreeSpace(static_cast<char>('A' + number - 1));
  return free && *free >= kLeastFreeBytes;
}

// The bell and a message at the cursor for half a second; then the cells it
// covered are shown again. Written into screen memory, so that a message
// near the right edge neither wraps nor scrolls the screen.
void SayAtCursor(SessionState& s, std::string_view message) {
  const console::Screen& screen = s.con.screen();
  const int col = screen.CursorScreenColumn();
  const int row = screen.CursorScreenRow();
  std::array<std::uint8_t, 2 * 80> covered{};
  s.con.SaveArea(col, row, 80, row, covered);
  s.con.Put('\a');
  s.con.WriteDirect(message.substr(0, static_cast<std::size_t>(80 - col + 1)), row, col, screen.TextAttr());
  s.con.Pause(kMessageMs);
  s.con.RestoreArea(col, row, 80, row, covered);
}

// TEXT.MX is appended to, never truncated: only a file that does not exist
// is created. A failure is said like the lack of space and leaves the report
// output closed, so that what is written to it later goes nowhere.
void OpenReportFile(SessionState& s) {
  auto& o = s.output;
  IoResult r = o.ReportFile.OpenAppend(kReportFileName);
  if (r == dos::kFileNotFound) r = o.ReportFile.CreateNew(kReportFileName);
  o.ReportOutput = r == dos::kOk ? ReportSink::kFile : ReportSink::kClosed;
  if (r != dos::kOk) SayAtCursor(s, " Cannot open TEXT.MX");
}

}  // namespace

void ToggleOutputDestination(SessionState& s) {
  auto& o = s.output;
  std::string_view indicator;
  if (s.input.CurrentKey == kKeyPrinterOutput) {
    o.PrinterOutput = !o.PrinterOutput;
    o.FileOutput = false;
    indicator = o.PrinterOutput ? "  toPRNT" : "  toSCRN";
  } else if (s.input.CurrentKey == kKeyFileOutput) {
    o.PrinterOutput = false;
    o.FileOutput = !o.FileOutput;
    indicator = o.FileOutput ? "  toFILE" : "  toSCRN";
  } else {
    return;
  }
  PushScreen(s);
  s.con.MoveCursor(71, 25);
  s.con.ClearLineEnd();
  s.con.Write(indicator);
  s.con.Pause(kIndicatorMs);
  PopScreen(s);
  OpenReportOutput(s);
}

void OpenReportOutput(SessionState& s) {
  auto& o = s.output;
  for (;;) {
    CloseReportOutput(s);
    MarkShareable(s, kReportFileName);
    if (o.PrinterOutput) {
      o.PortName = "LPT";
      o.PortName.Append(o.PrinterPort);
    }
    if (!o.FileOutput) {
      o.ReportOutput = o.PrinterOutput ? ReportSink::kPrinter : ReportSink::kConsole;
      return;
    }
    if (EnoughSpaceOnDataDrive(s)) {
      OpenReportFile(s);
      return;
    }
    SayAtCursor(s, " Inadequate Disk Space");
    o.FileOutput = false;
  }
}

IoResult WriteReport(SessionState& s, std::string_view text) {
  auto& o = s.output;
  switch (o.ReportOutput) {
    case ReportSink::kClosed: return dos::kFileNotOpen;
    case ReportSink::kConsole: s.con.Write(text); return dos::kOk;
    case ReportSink::kFile: return o.ReportFile.Write(text);
    case ReportSink::kPrinter: break;
  }
  while (!text.empty()) {
    if (o.PrintJobSize == o.PrintJob.size()) {
      // A full job goes to the spooler now; one it refuses has been told
      // about and makes room for what follows.
      const std::string refused = HandPrintJob(s);
      if (!refused.empty()) TellRefusal(s, refused);
      o.PrintJobSize = 0;
    }
    const std::size_t n = std::min(text.size(), o.PrintJob.size() - o.PrintJobSize);
    text.copy(o.PrintJob.data() + o.PrintJobSize, n);
    o.PrintJobSize += n;
    text.remove_prefix(n);
  }
  NotePending(s);
  return dos::kOk;
}

std::string EndReportOutput(SessionState& s) {
  auto& o = s.output;
  if (o.ReportOutput == ReportSink::kFile) o.ReportFile.Close();
  o.ReportOutput = ReportSink::kClosed;
  return o.PrintJobSize > 0 ? HandPrintJob(s) : std::string();
}

}  // namespace korvex
