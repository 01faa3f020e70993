// TSoundEffect: up to eight sound effects that play at once, each once or looping, over
// the platform's audio device. Without eight players it falls back to the device's simple
// player, which plays only the first sound.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/uPlatform.h"

namespace qm {

enum TSoundMode : uint8_t { smDirectSound = 0, smFallback = 2, smUndecided = 3 };

class TSoundEffect {
 public:
  static constexpr int PlayerCount = 8;

  // Device is not owned and must outlive this object.
  explicit TSoundEffect(TAudioDevice& Device);
  ~TSoundEffect();
  TSoundEffect(const TSoundEffect&) = delete;
  TSoundEffect& operator=(const TSoundEffect&) = delete;

  // Appends FileName; with players, loads it into the player of its index (throws when it
  // cannot be loaded; the name stays counted so the next file goes to the next player).
  void AddSound(const std::string& FileName);
  // Starts sound Index once or looping; an index without a sound does nothing.
  void Play(int Index, bool Loop);
  void StopAll();

  TSoundMode Mode() const { return FMode; }
  int32_t Volume() const { return FVolume; }
  int SoundCount() const { return static_cast<int>(FFiles.size()); }

 private:
  TAudioDevice& FDevice;
  std::array<std::unique_ptr<TSoundPlayer>, PlayerCount> FPlayers;
  std::vector<std::string> FFiles;
  TSoundMode FMode = smUndecided;
  int32_t FVolume = 80;
};

}  // namespace qm
