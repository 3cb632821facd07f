// A whole session over a temporary directory: the real DOS layer with every
// drive on that directory, the real screen model and a scripted keyboard.
#pragma once

#include <string>

#include "common/session_state.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "dos/dos.h"
#include "support/recording_display.h"
#include "support/temp_dir.h"

namespace korvex::test {

struct TestSession {
  TempDir dir;
  dos::Dos dos{dir.path()};
  console::ScriptedKeyboard keys;
  console::Console con{keys};
  SessionState s{dos, con};

  // Row of the screen as text (80 characters).
  std::string Row(int row) const {
    char buf[console::Screen::kCols];
    return std::string(con.screen().RowText(row, buf));
  }
  // Row with trailing blanks removed.
  std::string Trimmed(int row) const {
    std::string r = Row(row);
    r.erase(r.find_last_not_of(' ') + 1);
    return r;
  }
};

// The same with every frame that a terminal would show recorded: a frame is
// drawn whenever the program waits for a key, and at most about 60 times a
// second otherwise.
struct RecordedSession {
  TempDir dir;
  dos::Dos dos{dir.path()};
  console::ScriptedKeyboard keys;
  RecordingDisplay display;
  console::Console con{keys, &display};
  SessionState s{dos, con};
};

}  // namespace korvex::test
