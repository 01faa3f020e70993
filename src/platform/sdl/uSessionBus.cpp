#include "platform/sdl/uSessionBus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qm {

namespace {

bool NonEmpty(const char* Value) { return Value != nullptr && *Value != '\0'; }

// The bus that libdbus and GLib find by themselves, without launching anything.
bool UserBusSocketExists() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!NonEmpty(runtime)) return false;
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st;
  return ::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

}  // namespace

void KeepAbsentSessionBusAbsent() {
  if (NonEmpty(std::getenv("DBUS_SESSION_BUS_ADDRESS")) || UserBusSocketExists()) return;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", UnreachableSessionBus, 1);
}

}  // namespace qm
