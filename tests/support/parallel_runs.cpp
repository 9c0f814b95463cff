/*
 * Sizes a worker pool from the CPU affinity mask: one core still gives 2 workers, sixteen give 8.
 */
#include "support/parallel_runs.h"

#include <sched.h>

#include <algorithm>

namespace door_test {

unsigned Workers() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 2;
  return static_cast<unsigned>(std::clamp(cores, 2, 8));
}

}  // namespace door_test
