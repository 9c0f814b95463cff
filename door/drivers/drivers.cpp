// The real spawner and file system behind the driver table.
#include "door/drivers/drivers.h"

namespace door {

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
