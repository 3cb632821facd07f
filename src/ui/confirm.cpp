#include "ui/confirm.h"

#include <string_view>

#include "ui/key_dispatch.h"
#include "ui/keys.h"
#include "ui/status_line.h"

namespace korvex {

bool ConfirmDrasticMeasure(SessionState& s) {
  for (std::string_view question :
       {"\aDo you wish to proceed with this drastic measure? \a", "\aARE YOU SURE you wish to proceed? \a"}) {
    ShowMessage(s, question);
    if (s.input.AnswerYes) {
      AnswerWithoutKey(s, 'Y');
      continue;
    }
    WaitForKey(s, 'Y', 'N', 'N', 'N', 'N');
    if (s.input.CurrentKey != 'Y') return false;
  }
  return true;
}

}  // namespace korvex
