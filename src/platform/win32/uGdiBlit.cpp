#include "platform/win32/uGdiBlit.h"

#include <windows.h>

namespace qm {

namespace {

BITMAPINFO TopDownInfo(int32_t Width, int32_t Height) {
  BITMAPINFO Info{};
  Info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  Info.bmiHeader.biWidth = Width;
  Info.bmiHeader.biHeight = -Height;  // negative: rows top to bottom, as the picture keeps them
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  return Info;
}

}  // namespace

void BlitPart(HDC Dc, const uint32_t* Bits, int32_t Width, int32_t Height, const TRect& Part, int32_t X, int32_t Y) {
  if (!Dc || !Bits || Part.Right <= Part.Left || Part.Bottom <= Part.Top) return;
  const BITMAPINFO Info = TopDownInfo(Width, Height);
  // The source row is counted from the picture's bottom edge even for rows stored top to
  // bottom, so a part's top row at Part.Top is asked for as Height - Part.Bottom.
  SetDIBitsToDevice(Dc, X, Y, static_cast<DWORD>(Part.Width()), static_cast<DWORD>(Part.Height()), Part.Left,
                    Height - Part.Bottom, 0, static_cast<UINT>(Height), Bits, &Info, DIB_RGB_COLORS);
}

void BlitScaled(HDC Dc, const TBitmap32& Picture, int32_t X, int32_t Y, int32_t Width, int32_t Height) {
  if (!Dc || Picture.Empty() || Width <= 0 || Height <= 0) return;
  const BITMAPINFO Info = TopDownInfo(Picture.Width(), Picture.Height());
  // Dropping or repeating pixels, never blending them.
  SetStretchBltMode(Dc, COLORONCOLOR);
  StretchDIBits(Dc, X, Y, Width, Height, 0, 0, Picture.Width(), Picture.Height(), Picture.Bits(), &Info, DIB_RGB_COLORS,
                SRCCOPY);
}

}  // namespace qm
