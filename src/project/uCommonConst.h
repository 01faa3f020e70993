// The scene's fixed-layout records, held in memory exactly as a project file stores them,
// and the constants shared by the project, the engine and the settings.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qm {

using TDynIntArray = std::vector<int32_t>;

inline constexpr char ProjectFileTag[] = "QZ060697";

#pragma pack(push, 1)
// One water area's record: 32 bytes, little-endian.
struct TWaveParam {
  int32_t Amplitude = 0;
  int32_t WaveCount = 0;
  int32_t PhaseSpeed = 0;
  int32_t Direction = 0;
  uint8_t HorzWave = 0;
  uint8_t VertWave = 0;
  uint8_t Perspective = 0;
  uint8_t Reserved1 = 0;
  int32_t WaveAngle = 0;
  int32_t JitterRange = 0;
  uint8_t Reserved2 = 0;
  uint8_t Mirror = 0;
  uint8_t Reserved3[2] = {0, 0};
};

// The weather record: 24 bytes.
struct TWeatherParam {
  int32_t Kind = 0;  // 0 none, 1 snow, 2 rain
  int32_t Count = 0;
  int32_t SpeedIndex = 0;
  int32_t Angle = 0;
  int32_t Length = 0;
  int32_t Opacity = 0;
};

// A sound slot: 268 bytes; a length byte and up to 255 characters of file name.
struct TSoundSlot {
  uint8_t NameLength = 0;
  char NameChars[255] = {};
  int32_t PlayMode = 0;  // 0 continuous, 1 random interval, 2 fixed interval
  int32_t MinSeconds = 0;
  int32_t MaxSeconds = 0;

  std::string FileName() const { return std::string(NameChars, NameLength); }
  // Stores Name cut to 255 characters.
  void SetFileName(const std::string& Name) {
    size_t n = Name.size() > 255 ? 255 : Name.size();
    std::memset(NameChars, 0, sizeof(NameChars));
    std::memcpy(NameChars, Name.data(), n);
    NameLength = static_cast<uint8_t>(n);
  }
};
#pragma pack(pop)

static_assert(sizeof(TWaveParam) == 32, "TWaveParam is stored as 32 bytes");
static_assert(sizeof(TWeatherParam) == 24, "TWeatherParam is stored as 24 bytes");
static_assert(sizeof(TSoundSlot) == 268, "TSoundSlot is stored as 268 bytes");

// Mask pixel values of no area and water areas 1 to 4.
inline constexpr std::array<uint32_t, 5> AreaColors = {0x00000000u, 0x000000FFu, 0x00FF00FFu, 0x00FF0000u,
                                                       0x00FFFF00u};

// 1 to 4 for one of the four area colours (compared exactly), else 0.
constexpr int AreaOfColor(uint32_t Value) {
  for (int a = 1; a <= 4; ++a)
    if (AreaColors[a] == Value) return a;
  return 0;
}

// The mask value of area 0 to 4; areas outside that range have no water.
constexpr uint32_t ColorOfArea(int Area) { return (Area >= 0 && Area <= 4) ? AreaColors[Area] : 0u; }

// Speed percentages indexed by the dialog's slider position and the weather's SpeedIndex.
inline constexpr std::array<int32_t, 21> SpeedTable = {10,  20,  30,  45,  50,  60,  70,  75,  80,  90, 100,
                                                       120, 140, 160, 180, 200, 220, 240, 360, 480, 500};

// The table entry of Index, clamped into the table.
constexpr int32_t SpeedOfIndex(int32_t Index) {
  return SpeedTable[Index < 0 ? 0 : (Index > 20 ? 20 : Index)];
}

}  // namespace qm
