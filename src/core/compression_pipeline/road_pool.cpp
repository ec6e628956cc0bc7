#include "core/compression_pipeline/road_pool.hpp"

#include <algorithm>
#include <ctime>

#include <tbb/global_control.h>

#if defined(__SANITIZE_THREAD__)
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>
#endif

namespace quellarix::core::compression_pipeline {

std::size_t pool_concurrency() {
  // A pool asking for more workers than the host allows makes oneTBB print a
  // warning on standard error, which a library must not do.
  static const std::size_t threads =
      std::max<std::size_t>(1, tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
  return threads;
}

namespace {

std::chrono::nanoseconds thread_time() noexcept {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Per thread: its time in outermost pool calls, and how deep it is in them
// now (a task that runs on_pool itself is inside one already).
thread_local std::chrono::nanoseconds pool_time{0};
thread_local int pool_depth = 0;

}  // namespace

std::chrono::nanoseconds time_in_pool() { return pool_time; }

PoolStopwatch::PoolStopwatch() noexcept {
  if (pool_depth++ == 0) start_ = thread_time();
}

PoolStopwatch::~PoolStopwatch() {
  --pool_depth;
  if (start_.count() >= 0) pool_time += thread_time() - start_;
}

#if defined(__SANITIZE_THREAD__)
namespace pool_threads {

namespace {

// One call's indices and follow-ups, shared by the workers of the call.
class PoolCall {
 public:
  PoolCall(std::size_t count, const std::function<void(std::size_t, const Later&)>& work)
      : count_(count), work_(work) {}

  // Takes indices, then follow-ups, until none is left and no index still
  // runs (a running index may hand on more).
  void serve() {
    const Later later = [this](std::function<void()> f) {
      {
        const std::lock_guard lock(mutex_);
        followups_.push_back(std::move(f));
      }
      wake_.notify_one();
    };
    std::unique_lock lock(mutex_);
    while (true) {
      if (next_ < count_) {
        const std::size_t index = next_++;
        ++running_;
        lock.unlock();
        contain([&] { work_(index, later); });
        lock.lock();
        --running_;
        wake_.notify_all();
      } else if (!followups_.empty()) {
        std::function<void()> f = std::move(followups_.front());
        followups_.pop_front();
        lock.unlock();
        contain(f);
        f = nullptr;  // what it holds dies on this thread, before the call returns
        lock.lock();
      } else if (running_ > 0) {
        wake_.wait(lock);
      } else {
        return;
      }
    }
  }

  void rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  // The first exception is kept for the caller, as oneTBB hands it on.
  template <typename F>
  void contain(const F& f) {
    try {
      f();
    } catch (...) {
      const std::lock_guard lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
    }
  }

  const std::size_t count_;
  const std::function<void(std::size_t, const Later&)>& work_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> followups_;
  std::size_t next_ = 0;
  std::size_t running_ = 0;
  std::exception_ptr failure_;
};

}  // namespace

void run(std::size_t count, const std::function<void(std::size_t, const Later&)>& work) {
  PoolCall call(count, work);
  // The calling thread serves too, as it does in oneTBB's arena.
  std::vector<std::thread> workers;
  const std::size_t helpers = std::min(count, pool_concurrency()) - (count == 0 ? 0 : 1);
  workers.reserve(helpers);
  for (std::size_t i = 0; i < helpers; ++i) workers.emplace_back([&call] { call.serve(); });
  call.serve();
  for (std::thread& worker : workers) worker.join();
  call.rethrow();
}

}  // namespace pool_threads
#else
tbb::task_arena& road_arena() {
  static tbb::task_arena arena(static_cast<int>(pool_concurrency()));
  return arena;
}
#endif

}  // namespace quellarix::core::compression_pipeline
