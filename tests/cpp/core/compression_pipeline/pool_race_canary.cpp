// Races on purpose inside tasks of the parallel road's pool, so that the
// thread checker must report it: built only with the thread sanitizer, where
// ctest passes this program only when the checker's report names this file.
// A run without a report means the checker no longer sees into the pool's
// tasks (a suppression that matches them, a hand-over it cannot follow), and
// a race in the road itself would pass unseen too.
//
//   quellarix_thread_canary tasks       two tasks of on_pool write one int
//   quellarix_thread_canary followups   a task and another's follow-up do
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "core/compression_pipeline/road_pool.hpp"

namespace {

using quellarix::core::compression_pipeline::Later;
using quellarix::core::compression_pipeline::on_pool;
using quellarix::core::compression_pipeline::on_pool_with_followups;
using quellarix::core::compression_pipeline::pool_concurrency;

// Written by two tasks with nothing between them.
int unguarded = 0;

// The two racing writers meet before either writes (so that neither write
// can follow the other through the pool's own bookkeeping), then write one
// after the other (two writes at the same instant may both slip past the
// checker's record of the variable). Relaxed: the checker sees no ordering
// in them.
std::atomic<int> arrived{0};
std::atomic<bool> first_written{false};

void spin_until(const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done() && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
}

void write_unguarded(int value) {
  arrived.fetch_add(1, std::memory_order_relaxed);
  spin_until([] { return arrived.load(std::memory_order_relaxed) >= 2; });
  if (value == 2) spin_until([] { return first_written.load(std::memory_order_relaxed); });
  unguarded = value;
  if (value == 1) first_written.store(true, std::memory_order_relaxed);
}

}  // namespace

int main(int argc, char** argv) {
  if (pool_concurrency() < 2) {
    std::fprintf(stderr, "the pool runs one thread here: no two tasks can race\n");
    return 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "tasks") == 0) {
    on_pool(2, [](std::size_t i) { write_unguarded(static_cast<int>(i) + 1); });
  } else if (argc == 2 && std::strcmp(argv[1], "followups") == 0) {
    on_pool_with_followups(2, [](std::size_t i, const Later& later) {
      if (i == 0) {
        later([] { write_unguarded(1); });
      } else {
        write_unguarded(2);
      }
    });
  } else {
    std::fprintf(stderr, "usage: quellarix_thread_canary tasks|followups\n");
    return 2;
  }
  std::printf("no race reported; last write %d\n", unguarded);
  return 0;
}
