// Threads made once and kept: each run hands the items 0..count-1 out in
// chunks to whichever thread is free next, the calling thread among them, and
// returns when every item is done. A run allocates nothing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class WorkPool {
 public:
  // job(context, thread, first, end) does the items first..end-1 on thread
  // `thread` (0 the caller's, 1..size()-1 the pool's).
  using Job = void (*)(void* context, int thread, long first, long end);

  WorkPool() = default;
  ~WorkPool() { stop(); }
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // Makes threads - 1 threads beside the caller's; false (none kept) when the
  // system refuses one.
  bool start(int threads);
  void stop();
  int size() const { return static_cast<int>(workers_.size()) + 1; }
  void run(long count, long chunk, Job job, void* context);

  // The cores this process may run on (at least 1).
  static int available_cores();

 private:
  void work(int thread, long seen);
  void take_chunks(int thread);

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  long generation_ = 0;
  int busy_ = 0;  // pool threads still on the current run
  bool stopping_ = false;
  // The current run.
  Job job_ = nullptr;
  void* context_ = nullptr;
  long count_ = 0;
  long chunk_ = 1;
  std::atomic<long> next_{0};
};
