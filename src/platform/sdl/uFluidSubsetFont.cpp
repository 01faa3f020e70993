/*
 * Serves cut-down sound fonts to fluidsynth by name. Each TFluidSubsetFont registers itself under
 * a unique name in a map guarded by a mutex, and a loader from NewLoader opens such names through
 * TFluidSubsetFile's callbacks. Open looks the name up and pairs the subset with a new handle on
 * the original font. Read, Seek and Tell then move a position within the subset's size, and the
 * subset fills each read from that handle. A subset must stay registered for as long as fluidsynth
 * may open its name.
 */
#include "platform/sdl/uFluidSubsetFont.h"

#include <fluidsynth.h>

#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <mutex>

#include "platform/sdl/uSoundLibs.h"

namespace qm {

namespace {

// Names of the subsets alive, for the loader's open callback, which is given a name only.
std::mutex GRegistryLock;
// Keyed by Name(); a name that is not here makes Open return null.
std::map<std::string, TFluidSubsetFont*> GRegistry;
// Gives two subsets of the same font file different names, ":0:" and then ":1:".
std::atomic<unsigned> GNextId{0};

}  // namespace

// An open subset, as fluidsynth reads it: its stretches over a handle on the original font.
struct TFluidSubsetFile {
  const TSoundFontSubset* Subset;
  // Owned by this open file and freed with it in Close.
  std::unique_ptr<TFontBytes> Original;
  uint64_t Pos = 0;

  static void* Open(const char* Name) {
    std::lock_guard<std::mutex> Guard(GRegistryLock);
    const auto It = GRegistry.find(Name ? Name : "");
    if (It == GRegistry.end()) return nullptr;
    try {
      // No exception may reach fluidsynth's C callers, so a font file that cannot be opened gives
      // a null handle instead.
      return new TFluidSubsetFile{&It->second->FSubset, std::make_unique<TFontBytes>(It->second->FFontFile)};
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  static int Read(void* Buffer, fluid_long_long_t Count, void* Handle) {
    auto* File = static_cast<TFluidSubsetFile*>(Handle);
    // A negative Count fails, and so does a read the subset cannot fill to the last byte; Pos
    // moves only on success.
    if (Count < 0 ||
        !File->Subset->Read(File->Pos, static_cast<uint8_t*>(Buffer), static_cast<uint64_t>(Count), *File->Original))
      return FLUID_FAILED;
    File->Pos += static_cast<uint64_t>(Count);
    return FLUID_OK;
  }
  static int Seek(void* Handle, fluid_long_long_t Offset, int Origin) {
    auto* File = static_cast<TFluidSubsetFile*>(Handle);
    const auto Size = static_cast<fluid_long_long_t>(File->Subset->Size());
    fluid_long_long_t Base = 0;
    if (Origin == SEEK_CUR)
      Base = static_cast<fluid_long_long_t>(File->Pos);
    else if (Origin == SEEK_END)
      Base = Size;
    else if (Origin != SEEK_SET)
      return FLUID_FAILED;
    // The new position must lie in [0, Size]: with Size 1000 and Pos 900, SEEK_CUR by 200 fails
    // because 200 > 1000 - 900.
    if (Offset < -Base || Offset > Size - Base) return FLUID_FAILED;
    File->Pos = static_cast<uint64_t>(Base + Offset);
    return FLUID_OK;
  }
  static fluid_long_long_t Tell(void* Handle) {
    return static_cast<fluid_long_long_t>(static_cast<TFluidSubsetFile*>(Handle)->Pos);
  }
  static int Close(void* Handle) {
    delete static_cast<TFluidSubsetFile*>(Handle);
    return FLUID_OK;
  }
};

TFluidSubsetFont::TFluidSubsetFont(const std::string& FontFile, const TSoundFontSubset::TPresetSet& Wanted)
    : FFontFile(FontFile), FSubset(FontFile, Wanted) {
  FName = "quillmere-subset:" + std::to_string(GNextId++) + ":" + FontFile;
  std::lock_guard<std::mutex> Guard(GRegistryLock);
  // Registered only after FSubset is built, so a constructor that throws leaves no name behind.
  GRegistry[FName] = this;
}

TFluidSubsetFont::~TFluidSubsetFont() {
  std::lock_guard<std::mutex> Guard(GRegistryLock);
  // Erased under the lock, so Open cannot find a subset that is being destroyed.
  GRegistry.erase(FName);
}

fluid_sfloader_t* TFluidSubsetFont::NewLoader(fluid_settings_t* Settings) {
  const TFluidApi* Api = Fluid();
  if (!Api) return nullptr;
  fluid_sfloader_t* Loader = Api->new_fluid_defsfloader(Settings);
  // Null when fluidsynth is missing or the default loader cannot be made; the caller then adds no
  // loader.
  if (Loader)
    Api->fluid_sfloader_set_callbacks(Loader, TFluidSubsetFile::Open, TFluidSubsetFile::Read, TFluidSubsetFile::Seek,
                                      TFluidSubsetFile::Tell, TFluidSubsetFile::Close);
  return Loader;
}

}  // namespace qm
