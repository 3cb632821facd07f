// A whole session for one fuzz input: a fresh temporary directory on every
// drive letter, the real DOS layer, the real screen model and a scripted
// keyboard. A finding is reported by aborting, which both libFuzzer and the
// replay driver show with the input that caused it.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "common/session_state.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "dos/dos.h"
#include "support/temp_dir.h"

namespace korvex::fuzz {

struct FuzzSession {
  test::TempDir dir;
  dos::Dos dos{dir.path()};
  console::ScriptedKeyboard keys;
  console::Console con{keys};
  SessionState s{dos, con};

  // No fuzz input may start the command interpreter or the print spooler.
  FuzzSession() {
    dos.SetToday(dos::Date{1991, 3, 15});
    dos.SetProgramsAllowed(false);
  }
};

// Aborts with a message when a property the program promises does not hold.
#define KORVEX_FUZZ_EXPECT(condition)                                               \
  do {                                                                              \
    if (!(condition)) {                                                             \
      std::fprintf(stderr, "%s:%d: expected %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

}  // namespace korvex::fuzz
