#include "console/ansi_renderer.h"

#include <gtest/gtest.h>

#include <string>

namespace korvex::console {
namespace {

bool Has(const std::string& out, const std::string& part) { return out.find(part) != std::string::npos; }

TEST(AnsiRenderer, TheFirstFrameClearsAndDrawsEveryCellInItsColours) {
  Screen s;
  s.SetTextColour(14);  // yellow
  s.SetBackColour(1);   // blue
  s.Write("Hi");
  AnsiRenderer r;
  std::string out;
  r.Render(s, 0, out);
  EXPECT_TRUE(Has(out, "\x1b[2J"));
  EXPECT_TRUE(Has(out, "\x1b[0;93;44mHi"));  // bright yellow on blue
  EXPECT_TRUE(Has(out, "\x1b[0;37;40m "));   // light grey on black elsewhere
  EXPECT_TRUE(Has(out, "\x1b[1;3H"));        // the cursor after the text
}

TEST(AnsiRenderer, DosColoursBecomeTheirAnsiNumbers) {
  // DOS 0-7: black blue green cyan red magenta brown grey.
  const int ansi[8] = {30, 34, 32, 36, 31, 35, 33, 37};
  for (int c = 0; c < 16; ++c) {
    Screen s;
    s.WriteDirect("x", 1, 1, static_cast<std::uint8_t>(c | (c & 7) << 4));
    AnsiRenderer r;
    std::string out;
    r.Render(s, 0, out);
    const int fg = c < 8 ? ansi[c] : ansi[c - 8] + 60;
    const std::string sgr = "\x1b[0;" + std::to_string(fg) + ";" + std::to_string(ansi[c & 7] + 10) + "mx";
    EXPECT_TRUE(Has(out, sgr)) << c;
  }
  Screen s;
  s.WriteDirect("b", 1, 1, 0x8C);  // blinking bright red on black
  AnsiRenderer r;
  std::string out;
  r.Render(s, 0, out);
  EXPECT_TRUE(Has(out, "\x1b[0;5;91;40mb"));
}

TEST(AnsiRenderer, LaterFramesWriteOnlyTheChangedCells) {
  Screen s;
  AnsiRenderer r;
  std::string out;
  r.Render(s, 0, out);
  out.clear();
  s.WriteDirect(" 123", 25, 28, 0x70);
  r.Render(s, 0, out);
  EXPECT_FALSE(Has(out, "\x1b[2J"));
  EXPECT_TRUE(Has(out, "\x1b[25;28H\x1b[0;30;47m 123"));
  EXPECT_LT(out.size(), 60u);
  out.clear();
  r.Render(s, 0, out);
  EXPECT_FALSE(Has(out, "123"));  // nothing changed, nothing drawn
}

TEST(AnsiRenderer, Cp437CellsAreDrawnAsUnicode) {
  Screen s;
  s.Write("<\xC4\xD9");
  AnsiRenderer r;
  std::string out;
  r.Render(s, 0, out);
  EXPECT_TRUE(Has(out, "<\xE2\x94\x80\xE2\x94\x98"));  // < followed by the bent arrow
}

TEST(AnsiRenderer, CursorShapesAndBells) {
  Screen s;
  AnsiRenderer r;
  std::string out;
  r.Render(s, 1, out);
  EXPECT_TRUE(Has(out, "\a"));
  EXPECT_TRUE(Has(out, "\x1b[3 q"));  // underline
  EXPECT_TRUE(Has(out, "\x1b[?25h"));
  out.clear();
  s.SetShape(kBlockCursor);
  r.Render(s, 0, out);
  EXPECT_TRUE(Has(out, "\x1b[1 q"));
  EXPECT_FALSE(Has(out, "\a"));
  out.clear();
  s.SetShape(kHiddenCursor);
  r.Render(s, 0, out);
  EXPECT_TRUE(Has(out, "\x1b[?25l"));
  EXPECT_FALSE(Has(out, "\x1b[?25h"));
}

TEST(AnsiRenderer, LeavingRestoresTheTerminalAndStartsAFreshLine) {
  Screen s;
  s.MoveCursor(27, 25);
  std::string out;
  const AnsiRenderer r;
  r.Leave(s, out);
  EXPECT_EQ(out, "\x1b[0m\x1b[?25h\x1b[0 q\x1b[25;27H\r\n");
  s.MoveCursor(1, 4);
  out.clear();
  r.Leave(s, out);
  EXPECT_EQ(out, "\x1b[0m\x1b[?25h\x1b[0 q\x1b[4;1H");
  out.clear();
  AnsiRenderer(CursorCodes::kLinuxConsole).Leave(s, out);
  EXPECT_EQ(out, "\x1b[0m\x1b[?25h\x1b[?0c\x1b[4;1H");  // the console's own default cursor
}

// The bytes each shape is sent as, frame after frame, on both kinds of
// terminal; only a change of shape sends anything.
TEST(AnsiRenderer, CursorShapeBytesOfBothKindsOfTerminal) {
  struct Step {
    CursorShape shape;
    const char* decscusr;  // the shape's bytes in DECSCUSR, "" for none
    const char* console;   // and on the Linux console
    bool shown;            // the cursor is switched on in this frame
  };
  const Step steps[] = {
      {kUnderlineCursor, "\x1b[3 q", "\x1b[?2c", true}, {kUnderlineCursor, "", "", false},
      {kBlockCursor, "\x1b[1 q", "\x1b[?6c", false},    {kHiddenCursor, "", "\x1b[?1c", false},
      {kUnderlineCursor, "\x1b[3 q", "\x1b[?2c", true},
  };
  for (CursorCodes codes : {CursorCodes::kDecscusr, CursorCodes::kLinuxConsole}) {
    const bool linux_console = codes == CursorCodes::kLinuxConsole;
    Screen s;
    AnsiRenderer r(codes);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
      const Step& step = steps[i];
      s.SetShape(step.shape);
      std::string out;
      r.Render(s, 0, out);
      // Exactly the shape code wanted, of either kind, or none.
      std::string sent;
      for (const char* code : {"\x1b[?1c", "\x1b[?2c", "\x1b[?6c", "\x1b[1 q", "\x1b[3 q"}) {
        if (Has(out, code)) sent += code;
      }
      EXPECT_EQ(sent, linux_console ? step.console : step.decscusr) << linux_console << " step " << i;
      EXPECT_EQ(Has(out, "\x1b[?25h"), step.shown) << linux_console << " step " << i;
      if (step.shape == kHiddenCursor) {
        EXPECT_TRUE(Has(out, "\x1b[?25l"));
      }
    }
  }
}

TEST(AnsiRenderer, TheLinuxConsoleIsKnownByItsTerminalType) {
  EXPECT_EQ(CursorCodesFor("linux"), CursorCodes::kLinuxConsole);
  EXPECT_EQ(CursorCodesFor("linux-16color"), CursorCodes::kLinuxConsole);
  for (const char* term : {"xterm-256color", "screen", "tmux-256color", "", "linuxish", "vt100"})
    EXPECT_EQ(CursorCodesFor(term), CursorCodes::kDecscusr) << term;
}

TEST(AnsiRenderer, AfterAnotherProgramOnlyChangedCellsAreDrawnInFreshColoursAndCursor) {
  Screen s;
  s.WriteDirect("kept", 1, 1, 0x1F);
  AnsiRenderer r;
  std::string out;
  r.Render(s, 0, out);  // ends in the grey of the last cell, the cursor shown
  // Another program wrote on the terminal and left colours and cursor as it liked.
  r.Forget();
  out.clear();
  r.Render(s, 0, out);
  EXPECT_EQ(out, "\x1b[1;1H\x1b[3 q\x1b[?25h");  // nothing changed: only the cursor is set again
  r.Forget();
  s.WriteDirect("new", 25, 1, 0x07);
  out.clear();
  r.Render(s, 0, out);
  EXPECT_FALSE(Has(out, "\x1b[2J"));          // its output stays readable
  EXPECT_FALSE(Has(out, "kept"));             // the cells shown before are not drawn again
  EXPECT_TRUE(Has(out, "\x1b[0;37;40mnew"));  // the colour is set again, though unchanged
  // Then every cell is drawn anew.
  r.Invalidate();
  out.clear();
  r.Render(s, 0, out);
  EXPECT_TRUE(Has(out, "\x1b[2J"));
  EXPECT_TRUE(Has(out, "kept"));
}

}  // namespace
}  // namespace korvex::console
