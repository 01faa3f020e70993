#include "platform/sdl/uAlsaQuiet.h"

#include <dlfcn.h>

#include <mutex>

namespace qm {

namespace {

// The shape of libasound's snd_lib_error_handler_t, so that its headers are not needed.
using TAlsaErrorHandler = void (*)(const char* File, int Line, const char* Function, int Err, const char* Format, ...);
using TSetAlsaErrorHandler = int (*)(TAlsaErrorHandler);

void SayNothing(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

void QuietAlsa() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    // Opened once and never closed: SDL's own dlopen then finds this copy, handler set, and
    // the handler must stay for as long as the library may print.
    void* Handle = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!Handle) return;
    auto Set = reinterpret_cast<TSetAlsaErrorHandler>(dlsym(Handle, "snd_lib_error_set_handler"));
    if (Set) Set(SayNothing);
  });
}

}  // namespace qm
