// Many whole-program runs at once, on as many worker threads as this
// process may use cores (2 to 8).
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace door_test {

// As many runs at once as this process may use cores, 2 to 8.
unsigned Workers();

// Runs job(i) for i in [0, count) on the worker threads.
template <typename Job>
void RunParallel(size_t count, Job job) {
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < Workers(); ++w) {
    threads.emplace_back([&] {
      for (size_t i = next++; i < count; i = next++) job(i);
    });
  }
  for (std::thread& t : threads) t.join();
}

}  // namespace door_test
