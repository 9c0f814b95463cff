#include "door/drivers/drivers.h"

namespace door {

Drivers& drivers() {
  static Drivers d;
  return d;
}

FileSystem& files() {
  FileSystem* installed = drivers().files;
  return installed != nullptr ? *installed : SystemFiles();
}

}  // namespace door
