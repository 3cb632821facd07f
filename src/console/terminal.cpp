#include "console/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/ansi_renderer.h"
#include "console/cp437.h"

namespace korvex::console {

namespace {

// State the signal handlers need. Signal handlers can reach nothing else, so
// this is the one place with file-level state; it is set up once by Start.
volatile sig_atomic_t g_break = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_termination = 0;  // the termination signal the run unwinds for
void (*volatile g_on_noted)(int) = nullptr;
void (*volatile g_on_fatal)(int) = nullptr;
bool g_raw = false;
// Where the screen is drawn: standard output when it is a terminal, else
// standard input's terminal when it has one; -1 when there is none.
int g_screen_fd = -1;
bool g_screen_fd_opened = false;
termios g_saved{};
termios g_raw_mode{};
std::string_view g_reset = AnsiRenderer::ResetCodes(CursorCodes::kDecscusr);  // chosen by Start

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a vanished terminal is not the program's failure
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void RestoreTerminalFromSignal() {
  if (g_raw) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
  if (g_screen_fd >= 0) {
    WriteAll(g_screen_fd, g_reset.data(), g_reset.size());
    WriteAll(g_screen_fd, "\r\n", 2);
  }
}

void OnInterrupt(int) { g_break = 1; }
void OnResize(int) { g_resized = 1; }

// Raises sig with its default action, also from inside its own handler.
void RaiseUnhandled(int sig) {
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

// A signal that ends the process at once: a crash, or a second termination
// signal while the run unwinds for the first.
void OnFatal(int sig) {
  const int saved_errno = errno;
  RestoreTerminalFromSignal();
  if (g_on_fatal != nullptr) g_on_fatal(sig);
  RaiseUnhandled(sig);
  errno = saved_errno;
}

// Asked to end, or the terminal hung up: the first such signal is only
// noted, and the run unwinds to its normal end, where the terminal is
// restored and the signal ends the process.
void OnTermination(int sig) {
  if (g_termination != 0) {
    OnFatal(sig);
    return;
  }
  const int saved_errno = errno;
  g_termination = sig;
  if (g_on_noted != nullptr) g_on_noted(sig);
  errno = saved_errno;
}

void OnStop(int) {
  const int saved_errno = errno;
  RestoreTerminalFromSignal();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGTSTP, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Continued: take the terminal back and draw everything again.
  if (g_raw) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_raw_mode);
  struct sigaction again {};
  again.sa_handler = OnStop;
  sigaction(SIGTSTP, &again, nullptr);
  g_resized = 1;
  errno = saved_errno;
}

// No handler is interrupted by a termination signal: two that arrive close
// together are handled one after the other.
void Handle(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, SIGTERM);
  sigaddset(&sa.sa_mask, SIGHUP);
  sigaction(sig, &sa, nullptr);
}

constexpr std::array<int, 5> kFatalSignals = {SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV};

void InstallSignals() {
  Handle(SIGINT, OnInterrupt);
  Handle(SIGWINCH, OnResize);
  Handle(SIGTSTP, OnStop);
  for (int sig : {SIGQUIT, SIGABRT, SIGSEGV}) Handle(sig, OnFatal);
  for (int sig : {SIGTERM, SIGHUP}) Handle(sig, OnTermination);
  signal(SIGPIPE, SIG_IGN);
}

void ResetSignals() {
  for (int sig : {SIGWINCH, SIGTSTP}) signal(sig, SIG_DFL);
  // The run is over and its exit code decided: a Ctrl+C that arrives now,
  // between the restored terminal and the exit, changes nothing.
  signal(SIGINT, SIG_IGN);
  for (int sig : kFatalSignals) signal(sig, SIG_DFL);
  g_on_noted = nullptr;
  g_on_fatal = nullptr;
}

// Waits up to timeout_ms (-1: no limit) for standard input; false on a
// timeout or an interrupting signal.
bool WaitForInput(int timeout_ms) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  const int n = poll(&p, 1, timeout_ms);
  return n > 0;
}

void SleepMs(int ms) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0 || g_break || g_termination) return;
    poll(nullptr, 0, static_cast<int>(left));
  }
}

// What the terminal's two key sources share: real pauses, and SIGINT taken
// as Ctrl+Break.
class ProcessKeyboard : public Keyboard {
 public:
  void Sleep(int ms) override { SleepMs(ms); }
  void Notice() override { TakeSignals(); }

 protected:
  void TakeSignals() {
    if (g_break) {
      g_break = 0;
      PushBreak();
    }
    if (g_termination != 0) PushTermination(g_termination);
  }
};

// Keys from a terminal in raw mode, through the key parser.
class TtyKeyboard : public ProcessKeyboard {
 public:
  void Poll() override {
    TakeSignals();
    Read(0);
    Parse(false);
    if (len_ > 0 && Clock::now() - partial_since_ >= std::chrono::milliseconds(kEscDelayMs)) Parse(true);
  }

  void Wait() override {
    for (;;) {
      Poll();
      if (HasKey() || BreakPending() || Ended()) return;
      if (len_ > 0) {
        if (!Read(kEscDelayMs)) Parse(true);
      } else if (!Read(-1)) {
        return;  // a signal: the console looks at it
      }
    }
  }

  // Bytes that arrive during a pause are taken in as they come, so the Esc
  // delay counts from their arrival: an Esc pressed during the pause is the
  // Esc key at the next look, and sequences still arrive whole.
  void Sleep(int ms) override {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0 || g_break || BreakPending() || g_termination) return;
      // With nowhere to put more bytes, or no more to come, only time passes.
      if (len_ == buf_.size() || Ended()) {
        SleepMs(static_cast<int>(left));
        return;
      }
      if (WaitForInput(static_cast<int>(left))) Poll();
    }
  }

 private:
  using Clock = std::chrono::steady_clock;

  // Reads what is there, waiting up to timeout_ms; false when nothing came.
  bool Read(int timeout_ms) {
    if (len_ == buf_.size() || !WaitForInput(timeout_ms)) return false;
    const ssize_t n = read(STDIN_FILENO, buf_.data() + len_, buf_.size() - len_);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
    if (n <= 0) {
      SetEnded();  // the terminal hung up or failed: no key will come
      return false;
    }
    if (len_ == 0) partial_since_ = Clock::now();
    len_ += static_cast<std::size_t>(n);
    return true;
  }

  void Parse(bool final) {
    // Bytes wait in the buffer while the key queue is full.
    while (len_ > 0 && Room() > 0) {
      ParsedKey key;
      const std::size_t used = ParseKey(std::span(buf_.data(), len_), final, key);
      if (used == 0) break;
      if (key.kind == ParsedKey::kKey) Push(key.key);
      if (key.kind == ParsedKey::kBreak) PushBreak();
      std::memmove(buf_.data(), buf_.data() + used, len_ - used);
      len_ -= used;
      partial_since_ = Clock::now();
    }
  }

  std::array<std::uint8_t, 256> buf_{};
  std::size_t len_ = 0;
  Clock::time_point partial_since_{};
};

// Keys from a pipe or a file: every byte is a key.
class PipeKeyboard : public ProcessKeyboard {
 public:
  void Poll() override {
    TakeSignals();
    while (!Ended() && Room() > 0 && WaitForInput(0) && ReadSome()) {
    }
  }

  void Wait() override {
    Poll();
    if (HasKey() || BreakPending() || Ended()) return;
    if (Room() > 0 && WaitForInput(-1)) ReadSome();
    TakeSignals();
  }

 private:
  // Reads no more bytes than the queue has room for keys.
  bool ReadSome() {
    std::array<std::uint8_t, 64> bytes{};
    const ssize_t n = read(STDIN_FILENO, bytes.data(), std::min(bytes.size(), Room()));
    if (n <= 0) {
      if (n == 0 || errno != EINTR) SetEnded();
      return false;
    }
    for (ssize_t i = 0; i < n; ++i) {
      const std::uint8_t b = bytes[static_cast<std::size_t>(i)];
      if (zero_pending_) {
        zero_pending_ = false;
        Push(Key{0, b});
      } else if (b == 0) {
        zero_pending_ = true;
      } else if (b == 3) {
        PushBreak();
      } else {
        Push(Key{b, 0});
      }
    }
    return true;
  }

  bool zero_pending_ = false;
};

// Draws the model at the terminal's top-left.
class TerminalDisplay : public Display {
 public:
  explicit TerminalDisplay(CursorCodes codes) : renderer_(codes) {}

  void Show(const Screen& screen, int bells) override {
    if (g_resized) {
      g_resized = 0;
      renderer_.Invalidate();
    }
    std::string out;
    renderer_.Render(screen, bells, out);
    WriteAll(g_screen_fd, out.data(), out.size());
  }

  // The last frame, with the bells rung since the frame before it.
  void Finish(const Screen& screen, int bells) {
    std::string out;
    renderer_.Render(screen, bells, out);
    renderer_.Leave(screen, out);
    WriteAll(g_screen_fd, out.data(), out.size());
  }

  // Another program starts at the top-left of a terminal cleared in its own
  // colours, with the usual cursor.
  static void HandOver() {
    static constexpr char kPlain[] = "\x1b[0m\x1b[2J\x1b[H\x1b[?25h\x1b[0 q";
    WriteAll(g_screen_fd, kPlain, sizeof kPlain - 1);
  }
  void TakeBack() { renderer_.Forget(); }
  void Repaint() { renderer_.Invalidate(); }

 private:
  AnsiRenderer renderer_;
};

// Gives the terminal to another program in the mode it had before this one
// started, and takes it again in raw mode.
class Handover : public TerminalHandover {
 public:
  explicit Handover(TerminalDisplay* display) : display_(display) {}

  void HandOver() override {
    if (display_ != nullptr) display_->HandOver();
    if (g_raw) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_saved);
  }
  void TakeBack(std::string_view closing) override {
    if (display_ != nullptr) WriteAll(STDOUT_FILENO, closing.data(), closing.size());
    // What was typed for the other program and not read is dropped.
    if (g_raw) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_raw_mode);
    if (display_ != nullptr) display_->TakeBack();
  }
  void Repaint() override {
    if (display_ != nullptr) display_->Repaint();
  }

 private:
  TerminalDisplay* display_;
};

// Standard output is not a terminal: the last screen is printed as text, on
// standard output or on the error output.
class TextDisplay : public Display {
 public:
  explicit TextDisplay(int fd) : fd_(fd) {}
  void Show(const Screen&, int) override {}

  void Finish(const Screen& screen) const {
    // The rows from the first to the last that show anything, trailing blanks cut.
    std::string out;
    int first = 0, last = 0;
    std::array<std::string, Screen::kRows> rows;
    for (int row = 1; row <= Screen::kRows; ++row) {
      int end = 0;
      for (int col = 1; col <= Screen::kCols; ++col)
        if (screen.At(col, row).ch != ' ' && screen.At(col, row).ch != 0) end = col;
      std::string& line = rows[static_cast<std::size_t>(row - 1)];
      for (int col = 1; col <= end; ++col) AppendUtf8(line, Cp437ToUnicode(screen.At(col, row).ch));
      if (end > 0) {
        if (first == 0) first = row;
        last = row;
      }
    }
    for (int row = first; row >= 1 && row <= last; ++row) out += rows[static_cast<std::size_t>(row - 1)] + "\n";
    WriteAll(fd_, out.data(), out.size());
  }

 private:
  int fd_;
};

}  // namespace

struct PlatformConsole::Parts {
  std::unique_ptr<Keyboard> keys;
  std::unique_ptr<TerminalDisplay> terminal;
  std::unique_ptr<TextDisplay> text;
  std::unique_ptr<Handover> handover;
  std::unique_ptr<Console> console;
};

namespace {

// The terminal the screen is drawn on: standard output's, or, when standard
// output goes elsewhere (a pipe, a file), standard input's, opened anew for
// writing since standard input may be open for reading only.
int ScreenTerminal(bool& opened) {
  opened = false;
  if (isatty(STDOUT_FILENO)) return STDOUT_FILENO;
  if (!isatty(STDIN_FILENO)) return -1;
  if (const char* name = ttyname(STDIN_FILENO); name != nullptr) {
    const int fd = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && isatty(fd)) {
      opened = true;
      return fd;
    }
    if (fd >= 0) close(fd);
  }
  return STDIN_FILENO;
}

}  // namespace

std::unique_ptr<PlatformConsole> PlatformConsole::Start(std::string& error, bool last_screen_to_stderr) {
  bool opened = false;
  const int screen_fd = ScreenTerminal(opened);
  if (screen_fd >= 0) {
    winsize ws{};
    if (ioctl(screen_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 &&
        (ws.ws_col < Screen::kCols || ws.ws_row < Screen::kRows)) {
      error = "the terminal is " + std::to_string(ws.ws_col) + "x" + std::to_string(ws.ws_row) +
              "; korvex needs at least 80 columns and 25 rows";
      if (opened) close(screen_fd);
      return nullptr;
    }
  }
  g_screen_fd = screen_fd;
  g_screen_fd_opened = opened;
  auto parts = std::make_unique<Parts>();
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &g_saved) == 0) {
    g_raw_mode = g_saved;
    g_raw_mode.c_iflag &= static_cast<tcflag_t>(~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON));
    g_raw_mode.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
    g_raw_mode.c_cflag |= CS8;
    g_raw_mode.c_cc[VMIN] = 1;
    g_raw_mode.c_cc[VTIME] = 0;
    g_raw = tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_raw_mode) == 0;
    parts->keys = std::make_unique<TtyKeyboard>();
  } else {
    parts->keys = std::make_unique<PipeKeyboard>();
  }
  Display* display = nullptr;
  if (g_screen_fd >= 0) {
    const char* term = std::getenv("TERM");
    const CursorCodes codes = CursorCodesFor(term == nullptr ? "" : term);
    g_reset = AnsiRenderer::ResetCodes(codes);
    parts->terminal = std::make_unique<TerminalDisplay>(codes);
    display = parts->terminal.get();
  } else {
    parts->text = std::make_unique<TextDisplay>(last_screen_to_stderr ? STDERR_FILENO : STDOUT_FILENO);
    display = parts->text.get();
  }
  parts->console = std::make_unique<Console>(*parts->keys, display);
  parts->handover = std::make_unique<Handover>(parts->terminal.get());
  parts->console->SetHandover(parts->handover.get());
  g_break = 0;
  g_resized = 0;
  g_termination = 0;
  InstallSignals();
  return std::unique_ptr<PlatformConsole>(new PlatformConsole(std::move(parts)));
}

PlatformConsole::PlatformConsole(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {
  console_ = parts_->console.get();
}

PlatformConsole::~PlatformConsole() { Finish(); }

void PlatformConsole::OnSignals(void (*noted)(int), void (*fatal)(int)) {
  g_on_noted = noted;
  g_on_fatal = fatal;
}

int PlatformConsole::TerminationSignal() const { return g_termination; }

void EndBySignal(int sig) {
  RaiseUnhandled(sig);
  _exit(128 + sig);  // only when the signal did not end the process
}

void PlatformConsole::Finish() {
  if (finished_) return;
  finished_ = true;
  Screen& screen = console_->screen();
  const int bells = screen.TakeBells();
  if (parts_->terminal) parts_->terminal->Finish(screen, bells);
  if (parts_->text) parts_->text->Finish(screen);
  if (g_raw) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_saved);
    g_raw = false;
  }
  ResetSignals();
  if (g_screen_fd_opened) close(g_screen_fd);
  g_screen_fd = -1;
  g_screen_fd_opened = false;
}

}  // namespace korvex::console
