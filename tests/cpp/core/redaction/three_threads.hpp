// A run-each for the tests of the pieced passes: three threads take the
// pieces, last first, so that no piece's work can count on the one before.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace quellarix::core::redaction::testing {

inline void on_three_threads(size_t count, const std::function<void(size_t)>& work) {
  std::atomic<size_t> left{count};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      for (size_t i = left.load(); i > 0; i = left.load()) {
        if (left.compare_exchange_weak(i, i - 1)) work(i - 1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
}

}  // namespace quellarix::core::redaction::testing
