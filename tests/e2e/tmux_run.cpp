/*
 * Drives a program inside a private tmux server and watches it through small files in a temporary
 * directory. The constructor writes two shell scripts there and starts a detached session on them;
 * the scripts leave the pid, the exit code and the terminal settings as files, which the waiting
 * methods poll. Keys and screen contents go through tmux commands instead. WaitExit also sets the
 * flag that makes Raw wait for a complete recording.
 */
#include "e2e/tmux_run.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace korvex::test {

namespace {

// Makes one shell word of any text: a quote inside closes the string, adds an escaped quote and
// reopens it, so a'b becomes 'a'\''b'. Calls nest where a command passes through two shells.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A file that does not exist yet reads as empty text, which the polling methods take as "not yet".
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream ss(text);
  for (std::string line; std::getline(ss, line);) lines.push_back(line);
  return lines;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Written to the terminal after the program ends, so that the recording is
// known to be complete: a window title, which shows nothing and holds no bell.
const std::string kEndMark = "\x1b]2;korvex-e2e-end\x1b\\";

}  // namespace

std::string KorvexBinary() { return KORVEX_BINARY; }
std::string PromptBinary() { return KORVEX_PROMPT_BINARY; }

TmuxRun::TmuxRun(const std::string& dir, const Options& o) {
  static int counter = 0;
  socket_ = "korvex-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  const std::string w = work_.path();
  program_ = o.program.empty() ? KorvexBinary() : o.program;
  // The program runs as its own shell's exec, so the pid noted is its own.
  std::string program = "echo $$ > " + Quote(w + "/pid") + "; exec " + Quote(program_) + " " + o.args;
  if (!o.stdin_file.empty()) program += " < " + Quote(o.stdin_file);
  // A script of its own, because its shell is replaced by the program; the outer shell survives to
  // note the exit code.
  work_.Write("program.sh", program + "\n");
  // A recorded run starts only once tmux copies the pane's output.
  const std::string start = o.record ? "while [ ! -e " + Quote(w + "/go") + " ]; do sleep 0.01; done\n" : "";
  const std::string end_mark = o.record ? "printf '\\033]2;korvex-e2e-end\\033\\\\'\n" : "";
  // The order matters: rc appears last, by a rename, so whoever sees it finds a whole number, with
  // the settings and end mark already written. The final sleep keeps the pane open for later
  // captures.
  const std::string script = start + "cd " + Quote(dir) + " || exit 99\n" +                  //
                             "stty -g > " + Quote(w + "/before") + "\n" +                    //
                             "sh " + Quote(w + "/program.sh") + "\n" +                       //
                             "echo $? > " + Quote(w + "/rc.tmp") + "\n" +                    //
                             "stty -g > " + Quote(w + "/after") + "\n" + end_mark +          //
                             "mv " + Quote(w + "/rc.tmp") + " " + Quote(w + "/rc") + "\n" +  //
                             "exec sleep 600\n";
  work_.Write("run.sh", script);
  Tmux("new-session -d -x " + std::to_string(o.cols) + " -y " + std::to_string(o.rows) + " -s k " +
       Quote("sh " + Quote(w + "/run.sh")));
  if (o.record) {
    Tmux("pipe-pane -t k " + Quote("cat > " + Quote(w + "/raw")));
    work_.Write("go", "");
  }
}

void TmuxRun::Signal(int sig) {
  const std::string pid = ReadAll(work_.path() + "/pid");
  if (!pid.empty()) kill(std::stoi(pid), sig);
}

// The pid is written just before the exec, so true may still mean the shell; WaitCatches tells the
// two apart.
bool TmuxRun::WaitStarted(int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 2) {
    if (!ReadAll(work_.path() + "/pid").empty()) return true;
    Sleep(2);
  }
  return false;
}

bool TmuxRun::WaitCatches(int sig, int timeout_ms) {
  if (!WaitStarted(timeout_ms)) return false;
  const std::string proc = "/proc/" + std::to_string(std::stoi(ReadAll(work_.path() + "/pid")));
  std::error_code error;
  // Links are resolved because /proc names the real executable.
  const std::filesystem::path program = std::filesystem::canonical(program_, error);
  for (int waited = 0; waited <= timeout_ms; ++waited) {
    if (!ReadAll(work_.path() + "/rc").empty()) return false;
    // Until the exec, the pid is the shell's.
    if (std::filesystem::read_symlink(proc + "/exe", error) == program) {
      std::istringstream status(ReadAll(proc + "/status"));
      for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
        // SigCgt is a hexadecimal mask with signal N at bit N - 1: for SIGINT, 2, a mask of 0x2
        // shifted right by 1 gives 1.
        if ((caught >> (sig - 1) & 1U) != 0) return true;
      }
    }
    Sleep(1);
  }
  return false;
}

TmuxRun::~TmuxRun() { Tmux("kill-server"); }

// Error output and exit status are dropped, so a failed tmux command just yields its output,
// usually empty; only a failing popen throws.
std::string TmuxRun::Tmux(const std::string& command) {
  const std::string line = "tmux -u -f /dev/null -L " + socket_ + " " + command + " 2>/dev/null";
  FILE* p = popen(line.c_str(), "r");
  if (p == nullptr) throw std::runtime_error("cannot run tmux");
  std::string out;
  std::array<char, 4096> buf{};
  while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  pclose(p);
  return out;
}

void TmuxRun::Keys(const std::string& keys) {
  Tmux("send-keys -t k " + keys);
  Sleep(60);  // longer than the Esc delay, so keys arrive one by one
}

// Looks at each row separately, so text wrapped over two rows is not found. The timeout counts
// only the sleeps, not the time tmux takes.
bool TmuxRun::WaitFor(const std::string& text, int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 20) {
    for (const std::string& line : Screen())
      if (line.find(text) != std::string::npos) return true;
    Sleep(20);
  }
  return false;
}

// On a timeout ended_ stays false, and Raw keeps returning partial recordings.
int TmuxRun::WaitExit(int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 20) {
    const std::string rc = ReadAll(work_.path() + "/rc");
    if (!rc.empty()) {
      ended_ = true;
      return std::stoi(rc);
    }
    Sleep(20);
  }
  return -1;
}

std::vector<std::string> TmuxRun::Lines() { return SplitLines(Tmux("capture-pane -p -S - -E - -t k")); }
std::vector<std::string> TmuxRun::JoinedLines() { return SplitLines(Tmux("capture-pane -p -J -S - -E - -t k")); }
std::vector<std::string> TmuxRun::Screen() { return SplitLines(Tmux("capture-pane -p -t k")); }
std::string TmuxRun::Raw() {
  const std::string path = work_.path() + "/raw";
  // Before the end is known, whatever has been copied so far will do.
  if (!ended_) return ReadAll(path);
  // tmux copies what it reads from the terminal a little later.
  for (int waited = 0; waited <= 3000; waited += 20) {
    const std::string raw = ReadAll(path);
    const std::size_t mark = raw.find(kEndMark);
    // The mark comes from the script, not the program, so it is cut off.
    if (mark != std::string::npos) return raw.substr(0, mark);
    Sleep(20);
  }
  throw std::runtime_error("the recording of the terminal did not end");
}

std::string TmuxRun::SttyBefore() const { return ReadAll(work_.path() + "/before"); }
// Complete once WaitExit has returned an exit code, as the script writes it before rc.
std::string TmuxRun::SttyAfter() const { return ReadAll(work_.path() + "/after"); }

}  // namespace korvex::test
