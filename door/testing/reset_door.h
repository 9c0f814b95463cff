// Puts the whole door kit back as at program load, so one process can run
// many sessions one after another (tests, fuzzers, benchmarks).
#pragma once

namespace door {

void ResetDoorForTest();

}  // namespace door
