// The driver table in force and the real spawner behind it.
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

Spawner& spawner() {
  static SystemSpawner system_spawner;
  Spawner* installed = drivers().spawner;
  return installed != nullptr ? *installed : system_spawner;
}

}  // namespace door
