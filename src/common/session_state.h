// SessionState: the one record of the run. Settings, colours, file names,
// flags, work texts, the key state and the date context, grouped by the part
// of the program that owns them, with the platform it runs on. Every
// operation takes it by reference; there is no other program-wide state.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>

#include "common/fixed_text.h"
#include "common/problems.h"
#include "common/job_counts.h"
#include "common/real6.h"
#include "common/record_file.h"
#include "common/text_file.h"
#include "console/console.h"
#include "dos/dos.h"

namespace korvex {

inline constexpr std::size_t kSettingsRecordSize = 1057;
using SettingsRecord = std::array<std::uint8_t, kSettingsRecordSize>;
using FileName = FixedText<14>;

// A file name on a drive: the letter followed by rest, such as C + ":TX.LOK".
inline FileName NameOnDrive(char drive, std::string_view rest) {
  FileName name(std::string_view(&drive, 1));
  name.Append(rest);
  return name;
}

// The ten data file names, built once from the data drive letter.
struct FileNames {
  FileName ClientFile, ClientIndex;
  FileName ScheduleEntryFile, ScheduleEntryIndex, ScheduleRemarkFile, ScheduleRemarkIndex;
  FileName LogEntryFile, LogEntryIndex, LogRemarkFile, LogRemarkIndex;
};

// The work tables of the client-list job (clients/work_tables.h), reserved
// once at start-up. The session only holds them: the client job's unit makes
// them and gives the function that frees them.
struct WorkTables;
using WorkTablesHandle = std::unique_ptr<WorkTables, void (*)(WorkTables*)>;

// What the report output stands for now.
enum class ReportSink : std::uint8_t { kClosed, kConsole, kPrinter, kFile };

// Room for one print job; a longer one goes to the spooler in parts.
inline constexpr std::size_t kPrintJobBytes = 16384;

// One level of the stack of saved screens.
struct SavedScreen {
  bool InUse = false;
  std::array<std::uint8_t, console::Screen::kSaveBytes> Cells{};
  int Column = 1, Row = 1;
  console::CursorShape Shape;
};

struct SessionState;

// The console's watch over the lock this run holds: it calls check, which
// the lock files set while a lock is held, on the session.
struct LockWatch final : console::Watch {
  SessionState* session = nullptr;
  void (*check)(SessionState&) = nullptr;
  void Check() override {
    if (check != nullptr) check(*session);
  }
};

struct SessionState {
  SessionState(dos::Dos& dos_layer, console::Console& console_layer)
      : dos(dos_layer), con(console_layer), settings{RecordFile(dos_layer)}, output{TextFile(dos_layer)} {
    locks.Watch.session = this;
  }
  SessionState(const SessionState&) = delete;
  SessionState& operator=(const SessionState&) = delete;

  dos::Dos& dos;
  console::Console& con;

  // Program shell: run mode, context, file names, work tables.
  struct {
    char ModeLetter = ' ';
    std::int16_t ContextCode = 0;
    FileNames Names;
    WorkTablesHandle Tables{nullptr, nullptr};
  } shell;

  // Settings file and the colours and drives derived from it.
  struct Settings {
    RecordFile File;
    SettingsRecord Record{};
    char DataDrive = 0;
    char LockDrive = 0;
    bool MultiUser = false;
    std::int16_t ReverseBackground = 15;
    std::int16_t ReverseForeground = 0;
    std::int16_t HighlightColour = 0;
    std::int16_t LastIOResult = 0;
    bool Unopened = false;  // the settings file could not be opened: the run ended there
  } settings;

  // Status line.
  struct {
    FixedText<80> WorkLine;
  } status;

  // Keys, prompts and the field editor.
  struct {
    std::uint8_t CurrentKey = 0;
    // CurrentKey came from a command key (a key without a character, Ctrl+B,
    // or a macro character that stands for such a key), not from a typed
    // character; the field editor places only typed characters into its text.
    bool CommandKey = false;
    FixedText<160> MacroQueue;
    // Bit i is set when character i+1 of MacroQueue stands for a command key.
    std::bitset<160> MacroCommandKeys;
    bool InsertMode = false;
    FixedText<80> EditBuffer;
    FixedText<80> InitialText;
    std::int16_t FieldWidth = 0;
    std::uint8_t ScratchKey = 0;  // a key read only to be waited for
    // --yes: every question of a job is answered yes and the month prompt
    // with AnsweredMonth, without a key; no typed key is taken but Ctrl+Break
    // and Esc at the lock wait.
    bool AnswerYes = false;
    FixedText<80> AnsweredMonth;
    std::array<SavedScreen, 3> ScreenStack{};
  } input;

  // Report output.
  struct Output {
    TextFile ReportFile;  // TEXT.MX while the report output stands for it
    bool PrinterOutput = false;
    bool FileOutput = false;
    char PrinterPort = '1';
    FileName PortName{};
    ReportSink ReportOutput = ReportSink::kClosed;
    // The print job collected while the report output stands for the
    // printer; the spooler gets it whole when the printer output is closed.
    // A job the spooler refused stays here for the next try.
    std::array<char, kPrintJobBytes> PrintJob{};
    std::size_t PrintJobSize = 0;
  } output;

  // Date context and the date check.
  struct {
    FixedText<5> MonthName;
    std::int16_t MonthNumber = 0;
    FixedText<5> YearText;
    FixedText<2> DayText;
    std::int16_t DateNumber = 0;
    bool DateError = false;
    std::int16_t TodayNumber = 0;
  } dates;

  // Schedule and Log databases: which one is current.
  struct {
    bool LogMode = false;
  } schedule;

  // What the job repaired, by problem (common/problems.h).
  ProblemCounts repairs;

  // Lock files.
  struct {
    FixedText<5> UserInitials;
    FixedText<5> LockOwner;
    bool LockBusy = false;
    LockWatch Watch;  // the console's, while a lock is held
    // With AnswerYes: how long a held lock is waited for, counted in the
    // wait's own pauses; GaveUp once that time has passed.
    std::int32_t WaitLimitMs = 60000;
    bool GaveUp = false;
  } locks;

  // What the job did, for the closing line and the exit status.
  JobCounts counts;
};

}  // namespace korvex
