// TAnimEngine turns a loaded project into frames: the water effect over the background,
// then the objects, then the snow or rain. It refers to the project's pictures, records
// and objects and owns only its buffers, tables and weather overlay.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/uBitmap32.h"
#include "gfx/uDraw.h"
#include "project/uQZProject.h"
#include "render/uRain.h"
#include "render/uRectList.h"
#include "render/uSnow.h"

namespace qm {

class TAnimEngine {
 public:
  TAnimEngine();
  ~TAnimEngine();
  TAnimEngine(const TAnimEngine&) = delete;
  TAnimEngine& operator=(const TAnimEngine&) = delete;

  // Holds references into Project and copies its speed; nothing else until Start.
  void SetProject(TProject& Project);
  // Sizes the buffers to the background, builds the tables and starts every object; the
  // water picture is the background. The mask is read only here and in RebuildWater. Nothing is rendered until the first RenderFrame, and
  // the output bitmap holds nothing to show before it.
  void Start();
  // While nobody sees the frames: every started object's worker rests until Resume.
  void Pause();
  // Takes up again where Pause left off. The clock is taken anew, so the time in between
  // does not come out as one jump of motion in the next frame.
  void Resume();
  // After the mask or the wave records changed while the engine runs (an editor's live
  // preview): builds the water tables again and takes the water picture back to the
  // background; objects, weather and phases go on. The background keeps its size; a new
  // size needs Start. Under WaterOverBackground it does nothing: the untouched background
  // is no longer kept, and the water goes on as it was.
  void RebuildWater();
  // Switches the snow or rain overlay on (a fresh one) or off.
  void SetWeather(bool On);
  // Computes the next frame from the time passed since the previous one.
  void RenderFrame();
  // The finished frame: FrameBitmap when something is drawn over the water, else the water
  // picture (WaterBitmap, or the background under WaterOverBackground).
  TBitmap32& GetOutputBitmap();

  // Counts the frames rendered since the engine was made.
  uint64_t FrameNumber() const { return FFrameNumber; }
  // What the last RenderFrame changed in the output bitmap, as rectangles that cover every
  // changed pixel, or null when that is not known (the first frame after Start or
  // SetWeather, another output bitmap than the frame before, or too much drawn to list).
  // A caller that shows every frame can then copy just these parts.
  const TRectList* FrameChanges() const { return FChangesKnown ? &FChanges : nullptr; }

  // Water tables built at Start (public so that tools and tests can inspect them).
  void BuildMirror();
  void BuildAreaMap();
  void BuildJitter();
  // The per-frame steps of the water pass: Amp and Freq of every area (with PreparePerspective).
  void PrepareWave();
  void PreparePerspective();
  // VOff and HOff of every area whose rows include Y (Amp and Freq advance for perspective).
  void ComputeRowOffsets(int32_t Y);
  // Writes the water runs of row Y at the offsets ComputeRowOffsets left.
  void ApplyWaterRow(int32_t Y);
  void DrawObjects();

  const int8_t* AreaRow(int32_t Y) const { return AreaMap.data() + static_cast<size_t>(Y) * FrameWidth; }

  int32_t FrameHeight = 0, FrameWidth = 0;
  std::array<int32_t, 4> Phase{};  // degrees, wrapping as 32-bit values
  TBitmap32* Background = nullptr;
  // The rows of the mirrored areas only (see MirrorRows); under WaterOverBackground every row
  // from the highest area's top to the lowest area's bottom, mirrored where an area is.
  TBitmap32 MirrorBitmap;
  TBitmap32* Mask = nullptr;
  TBitmap32 WaterBitmap;  // empty under WaterOverBackground
  TBitmap32 FrameBitmap;
  int32_t Speed = 100;
  std::vector<const uint32_t*> MaskRows;  // only while the water tables are built
  // The mask's columns for the frame's, where the mask stands for itself scaled
  // (TProject::MaskScaleWidth); empty where it is read as it is.
  std::vector<int32_t> MaskColumns;
  int32_t MaskWidth = 0;  // the width the mask stands for
  std::vector<int8_t> AreaMap;  // FrameHeight rows of FrameWidth: area 0..3, -1 for none
  std::vector<const uint32_t*> SourceRows;
  std::vector<const uint32_t*> MirrorRows;  // every row: MirrorBitmap's or the background's
  std::vector<uint32_t*> WaterRows;
  std::array<std::vector<int32_t>, 4> Jitter;
  std::array<TWaveParam*, 4> WaveParams{};
  std::array<int32_t, 4> TopRow{}, BottomRow{};
  TProject* Project = nullptr;
  std::unique_ptr<TSnow> Snow;
  std::unique_ptr<TRain> Rain;
  bool WeatherOn = false;
  bool HasMirror = false;
  TAnimObjects* Objects = nullptr;
  uint32_t LastTick = 0;

  // Working values of the frame under way.
  std::array<double, 4> Amp{}, Freq{}, AmpStep{}, FreqStep{};
  std::array<int32_t, 4> VOff{}, HOff{};
  uint32_t Elapsed = 0;

  // The plain way, for comparison: every water row computed every frame and the whole water
  // picture copied into the frame, instead of only what changed. Both give the same frames.
  bool WholeFrameCopies = false;

  // Set before Start by a caller that never needs the untouched background again (the
  // saver): the water pass writes into the project's background itself, and no water
  // picture of its own is kept. The same frames: the pass reads only pixels inside the
  // areas, and those rows are kept in MirrorBitmap. Start is then called once.
  bool WaterOverBackground = false;

  // Called by Start before each object is started (its picture decoded); false starts no
  // more of them. A caller that is closing stops the loading there.
  std::function<bool()> BetweenObjects;

  // Set by Start: the one line naming the objects left out for the scene's picture budget,
  // empty when every object fits.
  std::string PictureBudgetNote;

 private:
  // The tests' seam into the water pass's row keys (tests/render/engine_test.cpp).
  friend class TAnimEngineTestPeer;
  // A stretch of one row whose pixels all belong to one area.
  struct TRun {
    int32_t X0, X1;  // columns [X0, X1)
    int32_t Area;
  };
  void ApplyRun(int32_t Y, const TRun& Run);
  // The mirror picture, row tables, area map and jitter of the current mask and records.
  void PrepareWater();
  // Whether row Y of the water pass would write anything it did not write the last time the
  // row was computed: the source row and shift of one of its areas moved. Records the new ones.
  bool RowMoved(int32_t Y);
  void ApplyJitteredRun(int32_t Y, const TRun& Run);
  bool HasObjects() const { return Objects && Objects->Count() > 0; }
  // An area with a WaveAngle of 0 or less has no wave; its mirror and jitter still apply.
  bool HasWave(int A) const { return WaveParams[A]->WaveAngle > 0; }

  std::vector<TRun> FRuns;
  std::vector<uint32_t> FRowRuns;  // runs of row y: FRuns[FRowRuns[y] .. FRowRuns[y + 1])
  std::array<bool, 4> FJittered{};
  std::array<int32_t, 4> FJitterMax{};
  // Per shift t of a jittered run: the area rows of its destination and source rows, and
  // those rows of the source and the water pictures.
  struct TShiftRow {
    const int8_t* AreaC;
    const int8_t* AreaR;
    const uint32_t* Src;
    uint32_t* Dst;
  };
  std::vector<TShiftRow> FShiftRows;

  // A stretch of columns [X0, X1) of one row that the water pass may write.
  struct TSpan {
    int32_t X0, X1;
  };
  // The columns of each row that the water pass can write, merged: row y's spans are
  // FWaterSpans[FRowSpans[y] .. FRowSpans[y + 1]).
  void BuildWaterSpans();
  void JoinWaterRects();
  // The picture the water pass writes: WaterBitmap, or the background (set by Start).
  TBitmap32* FWater = &WaterBitmap;
  // Whether FrameBitmap holds the previous frame, so that only what changed need be copied.
  bool FrameReusable() const;
  // Copies from the water picture what was drawn over it, the water columns of row Y, or all.
  void RestoreDrawn();
  void CopyWaterSpans(int32_t Y);
  void CopyWholeWater();
  void ReserveDrawn();
  // Lists the output's changes of the frame just rendered; Reused: FrameBitmap was brought
  // up to date from the previous frame; Drawn: the boxes drawn over the previous frame.
  void ListChanges(bool Reused, const TBitmap32* Previous, const TRectList& Before);
  std::vector<TSpan> FWaterSpans;
  // The water spans joined into rectangles over rows with equal spans.
  std::vector<TRect> FWaterRects;
  TRectList FChanges, FDrawnBefore;
  // Each object's resampled picture, kept from frame to frame (by its place in the list).
  std::vector<TStretchCache> FObjectPictures;
  bool FChangesKnown = false;
  const TBitmap32* FLastOutput = nullptr;
  uint64_t FFrameNumber = 0;
  std::vector<uint32_t> FRowSpans;
  int32_t FSpanDepth = 0;  // how many rows above itself a row of the water pass may write
  // Per row and area: source row and shift it was last computed with (row in the high half),
  // NoKey when not known. A row without jitter that none of the rows below reaches by jitter
  // gives the same pixels again for the same keys, and is skipped.
  static constexpr uint64_t NoKey = ~uint64_t(0);
  std::vector<uint64_t> FRowKeys;
  std::vector<uint8_t> FJitterReach;  // 1 for rows that a jittered run writes into
  std::vector<uint8_t> FRowChanged;   // rows the pass of the current frame computed
  bool FKeysValid = false;            // the last pass finished
  bool FRowsKeyed = false;            // the last pass skipped unmoved rows; FRowChanged tells which
  void ListWaterChanges();
  // Rectangles drawn over the water in FrameBitmap since it was last brought up to date.
  TRectList FDrawn;
  // FrameBitmap equals the water picture as of the last frame, except inside FDrawn and the spans.
  bool FFrameKnown = false;
};

}  // namespace qm
