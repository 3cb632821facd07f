#include "ui/field_editor.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "ui/key_dispatch.h"
#include "ui/keys.h"
#include "ui/output_destination.h"
#include "ui/status_line.h"

namespace korvex {

namespace {

constexpr std::uint8_t kDelete = 7;  // Del, Ctrl+G
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kClear = 25;  // F9, Ctrl+Y

using Text = FixedText<80>;

// The text of a with b put in at position k (1-based), replacing `replace`
// characters there.
void Splice(Text& text, std::size_t k, std::size_t replace, std::string_view b) {
  std::array<char, Text::kCapacity> joined;
  const std::string_view a = text.view();
  const std::string_view head = a.substr(0, k - 1);
  const std::string_view tail = a.substr(std::min(a.size(), k - 1 + replace));
  std::size_t n = 0;
  for (std::string_view part : {head, b, tail})
    for (char c : part)
      if (n < joined.size()) joined[n++] = c;
  text = std::string_view(joined.data(), n);
}

// The field on the screen: cell k (from 1) is column first + k - 1 of row.
struct Field {
  SessionState& s;
  int first;
  int row;
  int width;

  void MoveTo(int k) const { s.con.MoveCursor(first + k - 1, row); }
  void Blanks(int count) const {
    static constexpr std::string_view kSpaces =
        "                                                                                ";
    for (; count > 0; count -= static_cast<int>(kSpaces.size()))
      s.con.Write(kSpaces.substr(0, static_cast<std::size_t>(std::min<int>(count, kSpaces.size()))));
  }
  // The text from position k to its end, written from cell k.
  void TextFrom(const Text& text, int k) const {
    MoveTo(k);
    s.con.Write(text.view().substr(std::min(text.size(), static_cast<std::size_t>(k - 1))));
  }
};

// Puts c into the text at k by the placement rules; true when the text
// changed, false when the field had no room (the bell has sounded).
bool Place(SessionState& s, const Field& f, int& k, char c) {
  Text& text = s.input.EditBuffer;
  const int length = static_cast<int>(text.size());
  const std::size_t at = static_cast<std::size_t>(k);
  const std::string_view one(&c, 1);
  if (length < f.width && s.input.InsertMode) {
    Splice(text, at, 0, one);
  } else if (length < f.width && k <= length + 1) {
    Splice(text, at, 1, one);  // over the character at k, or appended after the last
  } else if (length == f.width && !s.input.InsertMode && k <= f.width) {
    Splice(text, at, 1, one);
  } else {
    s.con.Write("\a");
    return false;
  }
  f.MoveTo(k);
  f.Blanks(f.width - k + 1);
  f.TextFrom(text, k);
  ++k;
  return true;
}

}  // namespace

bool InTextSet(std::uint8_t c) { return (c >= 31 && c <= 223) || (c >= 225 && c <= 227) || (c >= 229 && c <= 245); }

bool InVisibleSet(std::uint8_t c) { return (c >= 33 && c <= 126) || c == 225; }

bool InEndingSet(std::uint8_t c) {
  return (c >= 3 && c <= 6) || (c >= 9 && c <= 20) || c == 23 || c == 24 || (c >= 27 && c <= 31) || c == 237 ||
         c == 243 || c == 248 || c >= 250;
}

void EditField(SessionState& s) {
  auto& in = s.input;
  const Field f{s, s.con.CursorColumn(), s.con.CursorRow(), in.FieldWidth};
  Text& text = in.EditBuffer;
  int k = 1;
  bool backspace = false;
  text = in.InitialText;
  f.MoveTo(1);
  ReverseColours(s);
  for (;;) {
    if (backspace) {
      in.CurrentKey = kDelete;  // the second half of Backspace, without a key
      in.CommandKey = true;
    } else {
      GetKey(s);
      DispatchHotKeys(s);
      // A hot-key service may have left the normal colours; the field is
      // always drawn in reverse.
      ReverseColours(s);
    }
    std::uint8_t& code = in.CurrentKey;
    backspace = code == kBackspace;
    if (backspace) code = kKeyLeft;
    const int length = static_cast<int>(text.size());
    switch (code) {
      case kKeyLeft: k = std::max(k - 1, 1); break;
      case kKeyRight:
        if (k <= length && k != f.width) ++k;
        break;
      case kDelete:
        if (k <= length) {
          Splice(text, static_cast<std::size_t>(k), 1, {});
          f.TextFrom(text, k);
          f.Blanks(1);  // where the old text ended
        }
        break;
      case kClear:
        text = "";
        k = 1;
        f.MoveTo(1);
        f.Blanks(f.width);
        break;
      default:
        if (code == kKeyFileOutput || code == kKeyPrinterOutput) ToggleOutputDestination(s);
        // A command key's code is never text, though it may share its
        // number with a character.
        if (InTextSet(code) && !in.CommandKey) Place(s, f, k, static_cast<char>(code));
        break;
    }
    f.MoveTo(k);
    const std::size_t now = text.size();
    if (now > 0 && !InVisibleSet(static_cast<std::uint8_t>(text.At(now))) && k <= static_cast<int>(now))
      text = text.view().substr(0, now - 1);
    if (InEndingSet(code)) break;
  }
  std::size_t keep = text.size();
  while (keep > 0 && !InVisibleSet(static_cast<std::uint8_t>(text.At(keep)))) --keep;
  text = text.view().substr(0, keep);
  f.MoveTo(1);
  NormalColours(s);
  f.Blanks(f.width);
  f.MoveTo(1);
  s.con.Write(text.view());
  in.FieldWidth = 8;
}

EditResult EditField(SessionState& s, std::string_view initial, int width) {
  s.input.InitialText = initial;
  s.input.FieldWidth = static_cast<std::int16_t>(width);
  EditField(s);
  return {s.input.EditBuffer, s.input.CurrentKey};
}

}  // namespace korvex
