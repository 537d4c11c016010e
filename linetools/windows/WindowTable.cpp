// The windows' table and its renewal.
#include "linetools/windows/WindowTable.h"

namespace linewindows {

std::unique_ptr<THashTableBig> NewTable() {
  return std::make_unique<THashTableBig>(16);
}

void RenewTable(std::unique_ptr<THashTableBig>& table) {
  // Freed first: after running out of memory, the new table must not need the old one's room.
  table.reset();
  table = NewTable();
}

}  // namespace linewindows
