#include "door/drivers/drivers.h"

namespace door {

Drivers& drivers() {
  static Drivers d;
  return d;
}

}  // namespace door
