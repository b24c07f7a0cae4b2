// The pool's threads wait for a new run, take chunks until none is left, and
// report that they are done.
#include "component/work_pool.h"

#include <sched.h>

#include <exception>

int WorkPool::available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int cores = CPU_COUNT(&set);
  return cores > 0 ? cores : 1;
}

bool WorkPool::start(int threads) {
  stop();
  stopping_ = false;
  try {
    workers_.reserve(threads > 1 ? threads - 1 : 0);
    for (int t = 1; t < threads; ++t) workers_.emplace_back(&WorkPool::work, this, t, generation_);
  } catch (const std::exception&) {
    stop();
    return false;
  }
  return true;
}

void WorkPool::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

void WorkPool::take_chunks(int thread) {
  for (;;) {
    const long first = next_.fetch_add(chunk_, std::memory_order_relaxed);
    if (first >= count_) return;
    const long end = first + chunk_ < count_ ? first + chunk_ : count_;
    job_(context_, thread, first, end);
  }
}

void WorkPool::run(long count, long chunk, Job job, void* context) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = job;
    context_ = context;
    count_ = count;
    chunk_ = chunk > 0 ? chunk : 1;
    next_.store(0, std::memory_order_relaxed);
    busy_ = static_cast<int>(workers_.size());
    ++generation_;
  }
  wake_.notify_all();
  take_chunks(0);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return busy_ == 0; });
}

// `seen`: the run before the thread was made, which it must not take part in.
void WorkPool::work(int thread, long seen) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
    }
    take_chunks(thread);
    std::lock_guard<std::mutex> lock(mutex_);
    if (--busy_ == 0) done_.notify_one();
  }
}
