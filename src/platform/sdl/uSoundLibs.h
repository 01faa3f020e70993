// SDL2_mixer and fluidsynth, opened with dlopen the first time sound or music is set up
// instead of being linked: the two pull some 30 further libraries into the process, whose
// loading would otherwise delay every start, sound or not. Their headers still give the
// types and the prototypes, so a table entry cannot drift from the function it stands for.
#pragma once
#include <SDL_mixer.h>
#include <fluidsynth.h>

#include <string>

// Every function the program calls in each library; each becomes an entry of its table.
#define QM_MIXER_FUNCTIONS(X) \
  X(Mix_OpenAudio)            \
  X(Mix_CloseAudio)           \
  X(Mix_AllocateChannels)     \
  X(Mix_QuerySpec)            \
  X(Mix_SetSoundFonts)        \
  X(Mix_LoadWAV)              \
  X(Mix_FreeChunk)            \
  X(Mix_Volume)               \
  X(Mix_Playing)              \
  X(Mix_PlayChannel)          \
  X(Mix_HaltChannel)          \
  X(Mix_LoadMUS)              \
  X(Mix_FreeMusic)            \
  X(Mix_PlayMusic)            \
  X(Mix_HaltMusic)            \
  X(Mix_HookMusic)

#define QM_FLUID_FUNCTIONS(X)           \
  X(new_fluid_settings)                 \
  X(delete_fluid_settings)              \
  X(fluid_settings_setint)              \
  X(fluid_settings_setnum)              \
  X(new_fluid_synth)                    \
  X(delete_fluid_synth)                 \
  X(fluid_synth_add_sfloader)           \
  X(fluid_synth_sfload)                 \
  X(fluid_synth_write_s16)              \
  X(fluid_synth_write_float)            \
  X(fluid_synth_get_active_voice_count) \
  X(fluid_synth_count_midi_channels)    \
  X(fluid_synth_get_channel_preset)     \
  X(fluid_synth_program_change)         \
  X(fluid_synth_unset_program)          \
  X(fluid_synth_handle_midi_event)      \
  X(new_fluid_player)                   \
  X(delete_fluid_player)                \
  X(fluid_player_add)                   \
  X(fluid_player_play)                  \
  X(fluid_player_stop)                  \
  X(fluid_player_get_status)            \
  X(fluid_player_set_loop)              \
  X(fluid_player_set_tempo)             \
  X(fluid_player_set_playback_callback) \
  X(fluid_is_midifile)                  \
  X(fluid_midi_event_get_type)          \
  X(fluid_midi_event_get_channel)       \
  X(fluid_midi_event_get_control)       \
  X(fluid_midi_event_get_value)         \
  X(fluid_midi_event_get_program)       \
  X(fluid_midi_event_get_velocity)      \
  X(new_fluid_defsfloader)              \
  X(fluid_sfloader_set_callbacks)

namespace qm {

#define QM_SOUND_LIB_ENTRY(Name) decltype(&::Name) Name = nullptr;
struct TMixerApi {
  QM_MIXER_FUNCTIONS(QM_SOUND_LIB_ENTRY)
};
struct TFluidApi {
  QM_FLUID_FUNCTIONS(QM_SOUND_LIB_ENTRY)
};
#undef QM_SOUND_LIB_ENTRY

constexpr char MixerSoName[] = "libSDL2_mixer-2.0.so.0";
constexpr char FluidSoName[] = "libfluidsynth.so.3";

// One library opened into its table. The library stays loaded for the rest of the process:
// the audio thread may still be in it when its user lets go of the table.
template <class TApi>
struct TSoundLib {
  TApi Api;
  bool Available = false;
  // Why it is not available: the loader's message, or the function it lacks.
  std::string Problem;
};

// Opens SoName and fills every entry of the table; not available when the library or any of
// its functions is missing. Each call opens it anew (tests name libraries that do not exist).
TSoundLib<TMixerApi> LoadMixer(const char* SoName);
TSoundLib<TFluidApi> LoadFluid(const char* SoName);

// Lib's table when it is available; else nullptr, after one line on stderr that WhatIsOff
// ("sound") is off and why.
template <class TApi>
const TApi* UsableOrReport(const TSoundLib<TApi>& Lib, const char* WhatIsOff);

// The process's tables, loaded at the first call, from any thread; nullptr when the library
// cannot be used, which the first call reports in one line on stderr.
const TMixerApi* Mixer();
const TFluidApi* Fluid();

}  // namespace qm
