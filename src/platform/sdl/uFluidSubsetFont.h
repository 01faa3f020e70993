// A cut-down sound font (sound/uSoundFontSubset) offered to fluidsynth as a file of its own:
// registered under a name that a loader from NewLoader opens, its stretches served through
// that loader's file callbacks.
#pragma once
#include <string>

#include "sound/uSoundFontSubset.h"

struct _fluid_hashtable_t;
struct _fluid_sfloader_t;

namespace qm {

class TFluidSubsetFont {
 public:
  // Cuts FontFile down to the presets in Wanted (see TSoundFontSubset); throws when the font
  // is not a well-formed SoundFont 2 file.
  TFluidSubsetFont(const std::string& FontFile, const TSoundFontSubset::TPresetSet& Wanted);
  ~TFluidSubsetFont();
  TFluidSubsetFont(const TFluidSubsetFont&) = delete;
  TFluidSubsetFont& operator=(const TFluidSubsetFont&) = delete;

  int PresetCount() const { return FSubset.PresetCount(); }
  // The name under which a loader from NewLoader opens this subset.
  const std::string& Name() const { return FName; }
  // A SoundFont loader (for fluid_synth_add_sfloader) that opens subsets by their names.
  // It needs the subsets it opens to live as long as the synthesizer that loaded them.
  static _fluid_sfloader_t* NewLoader(_fluid_hashtable_t* Settings);

 private:
  friend struct TFluidSubsetFile;
  std::string FFontFile;
  TSoundFontSubset FSubset;
  std::string FName;
};

}  // namespace qm
