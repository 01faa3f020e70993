#include "platform/sdl/uSoundLibs.h"

#include <dlfcn.h>

#include <cstdio>

namespace qm {

namespace {

// dlerror's text for the last failure, or a stand-in when it has none.
std::string LoaderError() {
  const char* Text = dlerror();
  return Text ? Text : "unknown error";
}

// Looks Name up in Handle into Entry; false, with Problem set, when it is not there.
template <class TFunction>
bool Find(void* Handle, const char* SoName, const char* Name, TFunction& Entry, std::string& Problem) {
  dlerror();
  void* Address = dlsym(Handle, Name);
  if (!Address) {
    Problem = std::string(SoName) + " lacks " + Name;
    return false;
  }
  Entry = reinterpret_cast<TFunction>(Address);
  return true;
}

template <class TApi, class TFill>
TSoundLib<TApi> Load(const char* SoName, TFill Fill) {
  TSoundLib<TApi> Lib;
  // RTLD_NOW: a library missing one of its own dependencies' symbols fails here, whole,
  // rather than killing the process at its first call.
  void* Handle = dlopen(SoName, RTLD_NOW | RTLD_LOCAL);
  if (!Handle) {
    Lib.Problem = LoaderError();
    return Lib;
  }
  if (!Fill(Handle, Lib.Api, Lib.Problem)) {
    Lib.Api = TApi{};
    dlclose(Handle);
    return Lib;
  }
  Lib.Available = true;
  return Lib;
}

}  // namespace

template <class TApi>
const TApi* UsableOrReport(const TSoundLib<TApi>& Lib, const char* WhatIsOff) {
  if (Lib.Available) return &Lib.Api;
  std::string Line = "quillmere: " + std::string(WhatIsOff) + " is off: " + Lib.Problem;
  for (char& c : Line)
    if (c == '\n' || c == '\r') c = ' ';
  std::fprintf(stderr, "%s\n", Line.c_str());
  return nullptr;
}

template const TMixerApi* UsableOrReport(const TSoundLib<TMixerApi>&, const char*);
template const TFluidApi* UsableOrReport(const TSoundLib<TFluidApi>&, const char*);

#define QM_SOUND_LIB_FIND(Name) Find(Handle, SoName, #Name, Api.Name, Problem) &&

TSoundLib<TMixerApi> LoadMixer(const char* SoName) {
  return Load<TMixerApi>(SoName, [SoName](void* Handle, TMixerApi& Api, std::string& Problem) {
    return QM_MIXER_FUNCTIONS(QM_SOUND_LIB_FIND) true;
  });
}

TSoundLib<TFluidApi> LoadFluid(const char* SoName) {
  return Load<TFluidApi>(SoName, [SoName](void* Handle, TFluidApi& Api, std::string& Problem) {
    return QM_FLUID_FUNCTIONS(QM_SOUND_LIB_FIND) true;
  });
}

#undef QM_SOUND_LIB_FIND

// Function-local statics: the first caller loads, callers on other threads wait for it.
const TMixerApi* Mixer() {
  static const TSoundLib<TMixerApi> Lib = LoadMixer(MixerSoName);
  static const TMixerApi* const Api = UsableOrReport(Lib, "sound");
  return Api;
}

const TFluidApi* Fluid() {
  static const TSoundLib<TFluidApi> Lib = LoadFluid(FluidSoName);
  static const TFluidApi* const Api = UsableOrReport(Lib, "MIDI music");
  return Api;
}

}  // namespace qm
