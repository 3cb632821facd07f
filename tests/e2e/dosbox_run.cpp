/*
 * Assembles a few DOS programs with nasm, runs one command beside them in a DOSBox child process
 * and lets a test follow it. The constructor waits for each nasm run, but leaves DOSBox running
 * when it returns. From then on, test and program meet only through files in the exchange folder,
 * which the waiting methods poll. The process id and the exit code are shared by those methods and
 * the destructor, and Ended is where a normal end is collected.
 */
#include "e2e/dosbox_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace korvex::test {

namespace {

const std::string kPrograms[] = {"LOCKHOLD", "LOCKTRY", "COPYWAIT"};

// The configuration DOSBox reads: no sound device of any kind, so that a
// machine without one starts as quickly as another.
const char* const kConfig =
    "[mixer]\nnosound=true\n"
    "[midi]\nmpu401=none\nmididevice=none\n"
    "[sblaster]\nsbtype=none\n"
    "[gus]\ngus=false\n"
    "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n";

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path == nullptr ? "/usr/bin:/bin" : path);
  // An empty entry means the current folder, so "/opt::/bin" is searched as /opt, then ".", then
  // /bin.
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string file = (dir.empty() ? "." : dir) + "/" + name;
    if (access(file.c_str(), X_OK) == 0) return file;
  }
  return "";
}

// Starts program with args and the extra environment, its output into log.
pid_t Spawn(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& log) {
  std::vector<std::string> environment = env;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);  // the first of a name counts
  // These arrays hold bare pointers into the strings, so args and environment must not change from
  // here until the spawn; growing environment later could move its strings.
  std::vector<char*> argv, envp;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Appending matters because the nasm runs and DOSBox share one log; truncating would lose
  // earlier messages. Descriptor 2 is duplicated only after 1 is open, so errors land there too.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) throw std::runtime_error("cannot start " + program);
  return pid;
}

// Never negative: exit(3) gives 3, and death by SIGKILL (9) gives 137. That leaves -1 free to mean
// "still running".
int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

std::string DosBoxRun::Unavailable() {
  std::string missing;
  for (const char* tool : {"dosbox", "nasm"})
    if (FindOnPath(tool).empty()) missing += std::string(missing.empty() ? "" : " and ") + tool;
  return missing.empty() ? "" : missing + " not installed (Debian packages dosbox, nasm)";
}

DosBoxRun::DosBoxRun(const std::vector<Drive>& drives, const std::string& command) {
  const std::string log = home_.File("log");
  for (const std::string& name : kPrograms) {
    std::string lower = name;
    // Works for the letters A to Z only, which is all kPrograms holds: "COPYWAIT" becomes
    // "copywait".
    for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
    const std::string source = std::string(KORVEX_DOS_PROGRAMS) + "/";
    const pid_t nasm =
        Spawn(FindOnPath("nasm"),
              {"-f", "bin", "-I", source, "-o", exchange_.File(name + ".COM"), source + lower + ".asm"}, {}, log);
    int status = 0;
    waitpid(nasm, &status, 0);
    if (ExitCode(status) != 0) throw std::runtime_error("nasm failed on " + lower + ".asm: " + Log());
  }
  home_.Write("dosbox.conf", kConfig);
  std::vector<std::string> args = {"-conf", home_.File("dosbox.conf")};
  std::vector<Drive> mounts = drives;
  // X is taken by the exchange folder, so a caller's drives need other letters.
  mounts.push_back({'X', exchange_.path()});
  for (const Drive& d : mounts)
    args.insert(args.end(), {"-c", std::string("mount ") + d.letter + " \"" + d.dir + "\""});
  // The closing exit makes DOSBox end after the command; without it WaitExit would run into its
  // timeout.
  args.insert(args.end(), {"-c", "x:", "-c", command, "-c", "exit"});
  pid_ = Spawn(FindOnPath("dosbox"), args, {"HOME=" + home_.path(), "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
               log);
}

DosBoxRun::~DosBoxRun() {
  // A child already collected must not be signalled, since its id may belong to another process by
  // now.
  if (!Ended()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool DosBoxRun::Ended() {
  // waitpid reports a child's end only once, so the code is kept for later calls.
  if (exit_code_ >= 0) return true;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  exit_code_ = ExitCode(status);
  return true;
}

void DosBoxRun::Marker(const std::string& name) const { exchange_.Write(name, ""); }

bool DosBoxRun::WaitForFile(const std::string& name, int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 10) {
    if (exchange_.Exists(name)) return true;
    // The program may create the file and end between the two checks, so its folder is looked at
    // once more.
    if (Ended()) return exchange_.Exists(name);
    Sleep(10);
  }
  return false;
}

int DosBoxRun::WaitExit(int timeout_ms) {
  // Only the sleeps are counted, so the real wait can be longer; a timeout of 0 still checks once.
  for (int waited = 0; waited <= timeout_ms; waited += 10) {
    if (Ended()) return exit_code_;
    Sleep(10);
  }
  return -1;
}

std::string DosBoxRun::Result() const { return Text(exchange_.Read("RESULT.TXT")); }
std::string DosBoxRun::Log() const { return Text(home_.Read("log")); }

}  // namespace korvex::test
