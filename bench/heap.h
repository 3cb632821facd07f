// The heap of the program as operator new sees it: the bytes in use now and
// the most in use since the last mark.
#pragma once

#include <cstddef>

namespace korvex::bench {

std::size_t HeapInUse();
// Starts a new peak at what is in use now.
void MarkHeap();
// The most bytes in use since MarkHeap, above what was in use then.
std::size_t HeapPeakSinceMark();

}  // namespace korvex::bench
