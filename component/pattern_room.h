// The room a problem writes KLU's pattern into: N + 1 row starts and the
// columns of its entries. A problem that writes more entries than it counted
// must not write over the heap before the count is checked, so the columns
// have room for every entry a pattern of N rows can have, as address space
// that takes memory only where it is written; the nnz entries it counted are
// asked for as memory at once, so that a count that cannot be had is refused
// here. Each part ends in a page nobody may touch.
#pragma once

#include <cstddef>

class PatternRoom {
 public:
  // Room for N rows and nnz entries (1 <= nnz <= N*N); had() is false when
  // the memory for them cannot be had.
  PatternRoom(int N, long nnz);
  ~PatternRoom();
  PatternRoom(const PatternRoom&) = delete;
  PatternRoom& operator=(const PatternRoom&) = delete;

  bool had() const { return row_starts_ != nullptr && columns_ != nullptr; }
  long* row_starts() { return row_starts_; }
  long* columns() { return columns_; }

 private:
  struct Mapping {
    void* at = nullptr;
    std::size_t bytes = 0;
  };
  static long* map(std::size_t usable, std::size_t slack, Mapping& mapping);
  Mapping rows_, cols_;
  long* row_starts_ = nullptr;
  long* columns_ = nullptr;
};
