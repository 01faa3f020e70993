#include "project/uResizer.h"

#include <thread>
#include <utility>

#include "base/uMath.h"
#include "gfx/uDraw.h"

namespace qm {

namespace {

// Target := the size and pixels of Source, which is left empty; Target's set-up is kept.
void Replace(TBitmap32& Target, TBitmap32& Source) {
  Source.MasterAlpha = Target.MasterAlpha;
  Source.StretchFilter = Target.StretchFilter;
  Source.CombineMode = Target.CombineMode;
  Source.KeyTest = Target.KeyTest;
  Source.KeyColor = Target.KeyColor;
  Target = std::move(Source);
}

}  // namespace

bool ProportionalSize(int32_t W, int32_t H, int32_t& Width, int32_t& Height) {
  if (W <= 0 || H <= 0 || Width <= 0 || Height <= 0) return false;
  const double ratio = static_cast<double>(W) / H;
  // 64-bit so that large pictures and targets cannot overflow the product.
  if (W > (int64_t(H) * Width) / Height)
    Height = Round32(Width / ratio);
  else
    Width = Round32(Height * ratio);
  // An extreme aspect can round one side to nothing; a scene cannot be shown that way.
  return Width > 0 && Height > 0;
}

TRect FitOnMonitor(bool Stretch, bool Proportional, int32_t FrameW, int32_t FrameH, int32_t MonitorW, int32_t MonitorH) {
  int32_t W = FrameW, H = FrameH;
  if (Stretch) {
    W = MonitorW;
    H = MonitorH;
    if (Proportional && !ProportionalSize(FrameW, FrameH, W, H)) {
      W = FrameW;
      H = FrameH;
    }
  }
  const int32_t X = (MonitorW - W) / 2, Y = (MonitorH - H) / 2;
  return Stretch && !Proportional ? TRect{0, 0, MonitorW, MonitorH} : TRect{X, Y, X + W, Y + H};
}

void ResizeProject(bool Proportional, TProject& Project, int32_t Width, int32_t Height, bool LeaveMask) {
  const int32_t w = Project.Background.Width(), h = Project.Background.Height();
  if (w <= 0 || h <= 0 || Width <= 0 || Height <= 0) return;
  if (Proportional && !ProportionalSize(w, h, Width, Height)) return;
  if (Width > MaxPictureSide || Height > MaxPictureSide || int64_t(Width) * Height > MaxPicturePixels) return;

  for (int i = 0; i < 4; ++i) {
    TWaveParam& p = Project.GetWaveParam(i);
    p.Amplitude = Round32(static_cast<double>(p.Amplitude) * Width / w);
    p.JitterRange = Round32(static_cast<double>(p.JitterRange) * Height / h);
  }

  // The new pictures take the old ones' place without a copy; their drawing set-up stays.
  // The mask is scaled on a thread of its own while the background is resampled: the two
  // share nothing but their sizes.
  TBitmap32 mask;
  std::thread maskThread;
  if (!LeaveMask && !Project.Mask.Empty()) {
    mask.SetSizeForOverwrite(Width, Height);  // ScaleNearest writes every pixel
    try {
      maskThread = std::thread([&] { ScaleNearest(Project.Mask, mask); });
    } catch (...) {
      ScaleNearest(Project.Mask, mask);
    }
  }
  TBitmap32 resampled;
  try {
    ResampleBilinear(Project.Background, resampled, Width, Height);
  } catch (...) {
    if (maskThread.joinable()) maskThread.join();
    throw;
  }
  if (maskThread.joinable()) maskThread.join();
  Replace(Project.Background, resampled);
  if (!mask.Empty()) Replace(Project.Mask, mask);
  Project.MaskScaleWidth = LeaveMask ? Width : 0;
  Project.MaskScaleHeight = LeaveMask ? Height : 0;
}

}  // namespace qm
