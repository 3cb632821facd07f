#include "ui/macros.h"

#include <cstdint>

#include "common/run_time_stop.h"
#include "common/text_file.h"
#include "ui/keys.h"

namespace korvex {

namespace {

constexpr int kMostDelivered = 255;

// The code a character of a macro file stands for, and whether that is the
// code of a command key.
struct Translated {
  std::uint8_t code;
  bool command;
};

Translated Translate(char c) {
  switch (c) {
    case '~': return {kKeyEnter, true};
    case '!': return {kKeyEsc, true};
    case '>': return {kKeyDone, true};
    case ':': return {kKeyPrinterOutput, true};
    case ';': return {kKeyFileOutput, true};
    case '|': return {246, true};  // Alt+I
    case '@': return {245, true};  // Alt+O
    default: return {static_cast<std::uint8_t>(c), false};
  }
}

}  // namespace

void RunMacro(SessionState& s, std::string_view name) {
  auto& in = s.input;
  in.MacroQueue = "";
  in.MacroCommandKeys.reset();
  TextFile file(s.dos);
  if (file.OpenRead(name.substr(0, 14)) != dos::kOk) return;
  int delivered = 0;
  for (;;) {
    bool end = false;
    Check(file.AtEnd(end));
    if (end || delivered >= kMostDelivered) break;
    char c = 0;
    Check(file.Read(c));
    if (c == '\r' || c == '\n' || c == '/') continue;
    const Translated t = Translate(c);
    ++delivered;
    const std::size_t at = in.MacroQueue.size();
    if (at == in.MacroQueue.kCapacity) continue;  // a full queue drops the key
    in.MacroQueue.Append(static_cast<char>(t.code));
    in.MacroCommandKeys[at] = t.command;
  }
  Check(file.Close());
}

}  // namespace korvex
