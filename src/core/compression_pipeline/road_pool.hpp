// The parallel road's pool: one per process, sized to the threads the
// process may run, and the two ways the road hands it work. Everything the
// road runs off the calling thread goes through here.
//
// In the thread-sanitizer build the same calls run on plain std::thread
// workers: oneTBB's library is not instrumented, and it copies and splits a
// task's closure inside its own templates after any point the caller could
// mark, so the checker would see every hand-over as a race (and a blanket
// suppression of oneTBB frames hides real races in the tasks). Workers the
// checker sees whole leave only the road's own races to report.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

#if !defined(__SANITIZE_THREAD__)
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>
#endif

namespace quellarix::core::compression_pipeline {

// How many threads the pool runs at most (the calling thread included): the
// processors the process may use, or fewer when the host has limited
// oneTBB's parallelism. The road cuts its input by it, so both builds cut
// alike.
[[nodiscard]] std::size_t pool_concurrency();

// A follow-up a pool task hands on: run on the pool as soon as a thread is
// free, before the call that ran the task returns.
using Later = std::function<void(std::function<void()>)>;

// The processor time this thread has spent in the outermost of its calls to
// on_pool and on_pool_with_followups, its own share of their tasks included:
// the bench takes it from the thread's time to find what a call's calling
// thread did alone, while the pool waited.
[[nodiscard]] std::chrono::nanoseconds time_in_pool();

// Counts the enclosing call's time into time_in_pool().
class PoolStopwatch {
 public:
  PoolStopwatch() noexcept;
  ~PoolStopwatch();
  PoolStopwatch(const PoolStopwatch&) = delete;
  PoolStopwatch& operator=(const PoolStopwatch&) = delete;

 private:
  std::chrono::nanoseconds start_{-1};  // negative: an inner call, not counted
};

#if defined(__SANITIZE_THREAD__)
namespace pool_threads {
void run(std::size_t count, const std::function<void(std::size_t, const Later&)>& work);
}  // namespace pool_threads

template <typename Work>
void on_pool(std::size_t count, const Work& work) {
  const PoolStopwatch stopwatch;
  pool_threads::run(count, [&](std::size_t i, const Later&) { work(i); });
}

template <typename Work>
void on_pool_with_followups(std::size_t count, const Work& work) {
  const PoolStopwatch stopwatch;
  pool_threads::run(count, [&](std::size_t i, const Later& later) { work(i, later); });
}
#else
// The process-wide arena. Its threads never touch the interpreter.
tbb::task_arena& road_arena();

// Runs work(i) for every i below `count` on the pool and returns when all are
// done. Each index is a task of its own: the tasks are few and long, and a
// thread that runs the in-order steps after one must not hold the next.
template <typename Work>
void on_pool(std::size_t count, const Work& work) {
  const PoolStopwatch stopwatch;
  road_arena().execute([&] {
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, count, 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
          for (std::size_t i = range.begin(); i != range.end(); ++i) work(i);
        },
        tbb::simple_partitioner());
  });
}

// on_pool, where work(i, later) may hand work that follows it to later(f):
// f runs on the pool as soon as a thread is free, while other indices still
// run, and the call returns when every f is done too.
template <typename Work>
void on_pool_with_followups(std::size_t count, const Work& work) {
  const PoolStopwatch stopwatch;
  road_arena().execute([&] {
    tbb::task_group followups;
    const Later later = [&](std::function<void()> f) { followups.run(std::move(f)); };
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, count, 1),
        [&](const tbb::blocked_range<std::size_t>& range) {
          for (std::size_t i = range.begin(); i != range.end(); ++i) work(i, later);
        },
        tbb::simple_partitioner());
    followups.wait();
  });
}
#endif

}  // namespace quellarix::core::compression_pipeline
