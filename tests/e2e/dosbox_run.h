// Runs the tests' own DOS programs (tests/e2e/dos, assembled with nasm for
// each run) in DOSBox without a window or sound: HOME is a fresh folder,
// since DOSBox writes its configuration there, the given folders are mounted
// as drives and the drive X: is the run's exchange folder, which holds the
// programs, the markers that the program and the test wait for, and the
// files the program gives back. DOSBox runs one command and exits.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace korvex::test {

class DosBoxRun {
 public:
  struct Drive {
    char letter;
    std::string dir;
  };
  // Empty when dosbox and nasm are there; otherwise why the tests cannot run.
  static std::string Unavailable();

  // Starts DOSBox with the drives mounted, running command (such as
  // "LOCKHOLD C:TX.LOK") on drive X:.
  DosBoxRun(const std::vector<Drive>& drives, const std::string& command);
  ~DosBoxRun();
  DosBoxRun(const DosBoxRun&) = delete;
  DosBoxRun& operator=(const DosBoxRun&) = delete;

  // Creates the marker name in the exchange folder.
  void Marker(const std::string& name) const;
  // Waits until the program has created the file name in the exchange
  // folder; false after timeout_ms or when DOSBox ended without it.
  bool WaitForFile(const std::string& name, int timeout_ms = 30000);
  // Waits for DOSBox to end; its exit code, or -1 after timeout_ms.
  int WaitExit(int timeout_ms = 30000);
  // The program's result line (X:RESULT.TXT).
  std::string Result() const;
  // A file the program wrote into the exchange folder.
  Bytes Given(const std::string& name) const { return exchange_.Read(name); }
  // What DOSBox wrote to its standard output and error.
  std::string Log() const;

 private:
  bool Ended();

  TempDir home_;
  TempDir exchange_;
  pid_t pid_ = -1;
  int exit_code_ = -1;
};

}  // namespace korvex::test
