/*
 * Finds the sizes a large picture can be scaled down to and does the scaling. CoveringSize finds
 * the smallest size of the same shape that still covers a screen. ScaleDownOptions calls it for
 * the largest monitor and then for a fixed list of common screens, drops results that equal the
 * full size or repeat an earlier result, and adds a keep-full-size entry only when something else
 * was offered. ScaleDownPicture draws the picture into a new bitmap of the chosen size, puts the
 * old drawing set-up on the new bitmap and then replaces the picture with it.
 */
#include "uScaleDown.h"

#include <algorithm>

#include "base/uMath.h"
#include "gfx/uDraw.h"

namespace qzstudio {

namespace {

// Screens people save photos for, largest first.
constexpr TPictureSize CommonScreens[] = {{3840, 2160}, {2560, 1600}, {2560, 1440}, {1920, 1200},
                                          {1920, 1080}, {1680, 1050}, {1366, 768},  {1280, 720}};

// Writes {1920, 1080} as "1920 x 1080".
std::string SizeText(TPictureSize S) { return std::to_string(S.Width) + " x " + std::to_string(S.Height); }

}  // namespace

TPictureSize CoveringSize(int32_t Width, int32_t Height, int32_t ScreenW, int32_t ScreenH) {
  // Any size that is not positive leaves the picture as it is.
  if (Width <= 0 || Height <= 0 || ScreenW <= 0 || ScreenH <= 0) return {Width, Height};
  // The larger of the two ratios makes both sides reach the screen's.
  const double scale = std::max(double(ScreenW) / Width, double(ScreenH) / Height);
  // A scale of 1 or more means one side is already no larger than the screen's, so shrinking would
  // uncover the screen. For example, 8000 x 6000 on 1920 x 1080 gives ratios 0.24 and 0.18: width
  // 1920, height round(6000 * 1920 / 8000) = 1440.
  if (scale >= 1) return {Width, Height};
  // The side that decides is exactly the screen's; only the other one is rounded.
  if (double(ScreenW) / Width >= double(ScreenH) / Height)
    return {ScreenW, std::max(1, qm::Round32(double(Height) * ScreenW / Width))};
  return {std::max(1, qm::Round32(double(Width) * ScreenH / Height)), ScreenH};
}

std::vector<TScaleOption> ScaleDownOptions(int32_t Width, int32_t Height, int32_t MonitorW, int32_t MonitorH) {
  std::vector<TScaleOption> options;
  const TPictureSize full{Width, Height};
  const bool monitorKnown = MonitorW > 0 && MonitorH > 0;
  // A picture with no size gets no options.
  if (Width <= 0 || Height <= 0) return options;
  // When even the largest monitor needs no scaling, nothing is offered at all, not even the common
  // sizes.
  if (monitorKnown && CoveringSize(Width, Height, MonitorW, MonitorH) == full) return options;
  // Options are compared by result size only, so when two screens give the same picture size the
  // one offered first keeps the label.
  auto offer = [&](TPictureSize Screen, const char* Note) {
    const TPictureSize result = CoveringSize(Width, Height, Screen.Width, Screen.Height);
    if (result == full) return;
    for (const TScaleOption& o : options)
      if (o.Result == result) return;
    options.push_back({Screen, result, SizeText(Screen) + " screen" + Note + " (picture " + SizeText(result) + ")"});
  };
  if (monitorKnown) offer({MonitorW, MonitorH}, ", the largest here");
  for (const TPictureSize& s : CommonScreens) offer(s, "");
  // The keep-full-size choice is added only when at least one smaller choice exists.
  if (options.empty()) return options;
  options.push_back({{0, 0}, full, "Keep full size (" + SizeText(full) + ")"});
  return options;
}

void ScaleDownPicture(qm::TBitmap32& Picture, int32_t Width, int32_t Height) {
  // Clamping to the picture's own sides means a side can only shrink. An empty picture clamps to 1
  // and then returns at the next line.
  Width = std::clamp(Width, 1, std::max(Picture.Width(), 1));
  Height = std::clamp(Height, 1, std::max(Picture.Height(), 1));
  if (Picture.Empty() || (Width == Picture.Width() && Height == Picture.Height())) return;
  qm::TBitmap32 scaled(Width, Height);
  const qm::TStretchFilter filter = Picture.StretchFilter;
  const qm::TCombineMode mode = Picture.CombineMode;
  // Only the source's settings are changed for the draw. The source is replaced below, so they are
  // not put back; the saved values go to the new bitmap instead.
  Picture.StretchFilter = qm::TStretchFilter::Draft;
  Picture.CombineMode = qm::TCombineMode::Opaque;
  qm::StretchDraw(scaled, {0, 0, Width, Height}, Picture, {0, 0, Picture.Width(), Picture.Height()});
  scaled.StretchFilter = filter;
  scaled.CombineMode = mode;
  scaled.MasterAlpha = Picture.MasterAlpha;
  scaled.KeyTest = Picture.KeyTest;
  scaled.KeyColor = Picture.KeyColor;
  Picture = std::move(scaled);
}

}  // namespace qzstudio
