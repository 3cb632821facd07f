#include "clients/work_tables.h"

namespace korvex {

WorkTablesHandle ReserveWorkTables() {
  // Value-initialised: every slot empty, every copy zero.
  return WorkTablesHandle(new WorkTables(), [](WorkTables* t) { delete t; });
}

void ClearSortTables(WorkTables& t) {
  t.SortKeys.fill(FixedText<7>());
  t.SortOrder.fill(0);
  t.SortChars.fill(0);
  t.SortUsed = 0;
}

}  // namespace korvex
