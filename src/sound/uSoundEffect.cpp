/*
 * Sound effects over an audio device: the constructor creates PlayerCount players or else falls
 * back to the device's simple playback, AddSound loads each file into the player of its own index,
 * and Play and StopAll go through whichever mode was chosen.
 */
#include "sound/uSoundEffect.h"

#include "base/uDropped.h"

namespace qm {

TSoundEffect::TSoundEffect(TAudioDevice& Device) : FDevice(Device) {
  FMode = smUndecided;
  FVolume = 80;
  for (int i = 0; i < PlayerCount; ++i) {
    std::unique_ptr<TSoundPlayer> Player;
    try {
      // A creation that throws counts as a failure, just like a null player.
      Player = FDevice.CreatePlayer(i);
    } catch (...) {
      Player.reset();
    }
    if (!Player) {
      // All eight or none: a partial set would leave later sounds unplayable.
      FMode = smUndecided;
      break;
    }
    FPlayers[static_cast<size_t>(i)] = std::move(Player);
    FMode = smDirectSound;
  }
  // This is also reached when PlayerCount asks for no players; any players made before a failure
  // are released.
  if (FMode == smUndecided) {
    FMode = smFallback;
    for (auto& Player : FPlayers) Player.reset();
  }
}

TSoundEffect::~TSoundEffect() {
  try {
    // Exceptions are reported rather than let out of the destructor.
    StopAll();
  } catch (...) {
    ReportDropped("stopping the sounds");
  }
  // Players are released in the reverse order of their creation.
  for (int i = PlayerCount - 1; i >= 0; --i) FPlayers[static_cast<size_t>(i)].reset();
}

void TSoundEffect::AddSound(const std::string& FileName) {
  FFiles.push_back(FileName);
  if (FMode != smDirectSound) return;
  const size_t Index = FFiles.size() - 1;
  // There is no ninth player: further files are counted and never played.
  if (Index >= FPlayers.size()) return;
  FPlayers[Index]->LoadFromFile(FileName);
}

void TSoundEffect::Play(int Index, bool Loop) {
  if (Index < 0 || Index >= SoundCount()) return;
  if (FMode == smDirectSound) {
    if (Index >= PlayerCount) return;
    TSoundPlayer& Player = *FPlayers[static_cast<size_t>(Index)];
    if (!Player.HasSound()) return;
    // Volume 80 sets -800, 100 sets 0 and 0 sets -4000.
    Player.SetVolume(FVolume * 40 - 4000);
    Player.Play(Loop);
  } else if (FMode == smFallback && Index == 0) {
    FDevice.PlaySimple(FFiles[0], Loop);
  }
}

void TSoundEffect::StopAll() {
  if (FMode == smDirectSound) {
    for (auto& Player : FPlayers)
      if (Player && Player->HasSound()) Player->Stop();
  } else if (FMode == smFallback) {
    FDevice.PlaySimple(std::string(), false);
  }
}

}  // namespace qm
