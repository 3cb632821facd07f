// A job's screen under a question, as the hot-key services meet it, and the
// key dispatch every prompt uses: the scene of the hot-key and DOS command
// tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/settings_record.h"
#include "support/key_probe.h"
#include "ui/key_dispatch.h"
#include "ui/keys.h"
#include "ui/output_destination.h"
#include "ui/status_line.h"

namespace korvex::test {

// White on blue, highlight light grey (7), the report output on the console,
// and something on the screen that the services must leave as it was.
inline void Prepare(ProbeSession& t) {
  SetInt16(t.s.settings.Record, kForegroundColourOffset, 15);
  SetInt16(t.s.settings.Record, kBackgroundColourOffset, 1);
  t.s.settings.ReverseBackground = 15;
  t.s.settings.ReverseForeground = 1;
  t.s.settings.HighlightColour = 7;
  t.s.settings.DataDrive = 'C';
  OpenReportOutput(t.s);
  t.con.WriteDirect("the job's screen", 5, 10, 0x1F);
  ShowMessage(t.s, "Do you wish to proceed? ");
}

inline std::vector<std::string> Screen(const ProbeSession& t) {
  std::vector<std::string> rows;
  for (int r = 1; r <= 25; ++r) rows.push_back(t.Row(r));
  return rows;
}

inline std::string Trim(std::string r) {
  r.erase(r.find_last_not_of(' ') + 1);
  return r;
}

// One key through GetKey and DispatchHotKeys, as every prompt takes it.
inline std::uint8_t Dispatch(ProbeSession& t) {
  GetKey(t.s);
  DispatchHotKeys(t.s);
  return t.s.input.CurrentKey;
}

}  // namespace korvex::test
