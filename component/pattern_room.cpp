#include "component/pattern_room.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {

std::size_t page_size() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

std::size_t round_up(std::size_t bytes) {
  const std::size_t page = page_size();
  return (bytes + page - 1) / page * page;
}

// More room than the address space of a process can hold is not asked for.
constexpr std::size_t kLargestSlack = std::size_t{1} << 44;

}  // namespace

// `usable` bytes of memory, then up to `slack` bytes of address space that
// takes memory only where it is written (none when it cannot be had), then a
// page without access.
long* PatternRoom::map(std::size_t usable, std::size_t slack, Mapping& mapping) {
  const std::size_t committed = round_up(usable);
  const std::size_t guard = page_size();
  if (slack > kLargestSlack) slack = kLargestSlack;
  slack = round_up(slack);
  // All of it reserved first, without access, then opened part by part.
  std::size_t total = committed + slack + guard;
  void* at = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (at == MAP_FAILED && slack > 0) {
    slack = 0;
    total = committed + guard;
    at = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  }
  if (at == MAP_FAILED) return nullptr;
  mapping.at = at;
  mapping.bytes = total;
  // The part the count promises is memory the system must be able to give.
  if (mmap(at, committed, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
      MAP_FAILED)
    return nullptr;
  if (slack > 0 && mprotect(static_cast<char*>(at) + committed, slack, PROT_READ | PROT_WRITE) != 0)
    return nullptr;
  return static_cast<long*>(at);
}

PatternRoom::PatternRoom(int N, long nnz) {
  const std::size_t n = N > 0 ? static_cast<std::size_t>(N) : 0;
  const std::size_t entries = nnz > 0 ? static_cast<std::size_t>(nnz) : 0;
  if (entries > SIZE_MAX / sizeof(long) / 2) return;
  // Every entry N rows can have, beyond the counted ones.
  const double most = static_cast<double>(n) * static_cast<double>(n);
  const double beyond = (most - static_cast<double>(entries)) * sizeof(long);
  const std::size_t slack = beyond <= 0.0 ? 0
                                          : (beyond >= static_cast<double>(kLargestSlack)
                                                 ? kLargestSlack
                                                 : static_cast<std::size_t>(beyond));
  row_starts_ = map((n + 1) * sizeof(long), 0, rows_);
  columns_ = map(entries * sizeof(long), slack, cols_);
}

PatternRoom::~PatternRoom() {
  if (rows_.at != nullptr) munmap(rows_.at, rows_.bytes);
  if (cols_.at != nullptr) munmap(cols_.at, cols_.bytes);
}
