// The mode N fixtures: a table of byte-built months, each with the links a
// pass erases and what the progress field shows at its end.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/note_month_files.h"

namespace korvex::test {

struct PassCase {
  const char* what;
  std::function<NoteMonthFiles()> build;
  std::vector<std::pair<int, int>> erased;  // (note, slot)
  std::string progress;                     // columns 28 to 38 of row 25 afterwards
};

inline const PassCase kPassCases[] = {
    {"a link equal to P stays; P + 1 and negative links are erased",
     [] {
       return NoteMonthFiles(3, 5).Note(1, {5, 6, -1, -32768, 1, 0, 3});
     },
     {{1, 2}, {1, 3}, {1, 4}},
     " Note  >  1"},
    {"a link of 1 with a one-record portion file survives",
     [] {
       return NoteMonthFiles(2, 1).Note(1, {1, 2, 0, 1});
     },
     {{1, 2}},
     " Note  >  1"},
    {"an empty portion file breaks every non-zero link",
     [] {
       return NoteMonthFiles(10, 0).Note(3, {1, 0, 7, -2}).Note(9, {});
     },
     {{3, 1}, {3, 3}, {3, 4}},
     " Note     9"},
    {"a note with two broken links gets both erased and keeps its other slots",
     [] {
       return NoteMonthFiles(3, 10).Note(2, {1, 2, 3, 11, 5, 6, 7, 8, 9, 10, -5, 1, 2, 3, 4, 5, 6});
     },
     {{2, 4}, {2, 11}},
     " Note  >  2"},
    {"an index entry of 0 over a note with data is neither read nor shown",
     [] {
       return NoteMonthFiles(3, 4).Note(1, {99}).Note(2, {99, 98}, 0);
     },
     {{1, 1}},
     " Note  >  1"},
    {"note record 0 is never visited",
     [] { return NoteMonthFiles(2, 2).Note(1, {2}); },  // record 0's link bytes would all fail
     {},
     " Note  >  1"},
    {"an index that marks no note visits none", [] { return NoteMonthFiles(5, 2); }, {}, std::string(11, ' ')},
    {"any non-zero index entry marks a note in use",
     [] { return NoteMonthFiles(3, 2).Note(1, {3}, -1).Note(2, {4}, 0x0100); },
     {{1, 1}, {2, 1}},
     " Note  >  2"},
    {"notes beyond the end of a short note file are shown but not read",
     [] {
       NoteMonthFiles f(5, 5);
       f.Note(1, {6}).Note(3, {1, -3}).Note(4, {9}).Entry(5, 1).Entry(kNoteCount, 1);
       f.note.resize(4 * kNoteRecordSize + 100);  // note 4 lacks its last 62 bytes
       return f;
     },
     {{1, 1}, {3, 2}},
     " Note  8180"},
    {"a short note index gives its whole entries, the rest count as 0",
     [] {
       NoteMonthFiles f(6, 2);
       f.Note(1, {7}).Note(2, {8}, 0).Note(3, {9}, 0x0100).Note(4, {9});
       f.index.resize(5);  // entries 1 and 2, and only the low byte of entry 3
       return f;
     },
     {{1, 1}},
     " Note  >  1"},
    {"an empty note index visits no note",
     [] {
       NoteMonthFiles f(3, 2);
       f.Note(1, {7});
       f.index.clear();
       return f;
     },
     {},
     std::string(11, ' ')},
};

}  // namespace korvex::test
