/*
 * Decodes a GIF through giflib from memory into a TGifImage that keeps each frame's colour
 * indices, colour map, precomputed colour table and graphic control fields, and plays those frames
 * into a 32-bit bitmap. LoadFromFile reads the whole file and hands the bytes to LoadFromMemory,
 * which walks the records, attaches each pending control extension to the next image and checks
 * the size limits before allocating. PaintGifFrame is the single compositor, used by
 * DecodeGifFirstFrame and by TGifPlayer. The player must be started before Advance and
 * MsUntilNextFrame do anything, and it shares the image and target by pointer with its caller.
 */
#include "gfx/uGif.h"
#include "base/uLoadPoll.h"
#include "sys/uSysFiles.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace qm {
namespace {

[[noreturn]] void Fail(const std::string& Why) { throw std::runtime_error("GIF: " + Why); }

// Cursor over the caller's bytes; Pos never exceeds Size because each read is clamped to what
// remains.
struct TMemoryReader {
  const uint8_t* Data;
  size_t Size;
  size_t Pos;
};

// giflib input callback: copies up to Length bytes and returns how many it gave, 0 at the end, so
// a short read tells giflib the data ran out.
int ReadFromMemory(GifFileType* Gif, GifByteType* Buffer, int Length) {
  auto* r = static_cast<TMemoryReader*>(Gif->UserData);
  if (Length <= 0) return 0;
  size_t n = std::min(static_cast<size_t>(Length), r->Size - r->Pos);
  if (n == 0) return 0;
  std::memcpy(Buffer, r->Data + r->Pos, n);
  r->Pos += n;
  return static_cast<int>(n);
}

// Deleter for the unique_ptr holding the decoder; the close error code is ignored.
struct TGifCloser {
  void operator()(GifFileType* Gif) const {
    int err = 0;
    DGifCloseFile(Gif, &err);
  }
};

// Empty map for a missing map or a non-positive count; more than 256 colours are cut to 256, the
// most an 8-bit index can reach.
TGifColorMap ToColorMap(const ColorMapObject* Map) {
  TGifColorMap out;
  if (Map == nullptr || Map->Colors == nullptr || Map->ColorCount <= 0) return out;
  int n = std::min(Map->ColorCount, 256);
  out.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out[size_t(i)] = {Map->Colors[i].Red, Map->Colors[i].Green, Map->Colors[i].Blue};
  return out;
}

// Packs as 0x00BBGGRR: R 0x12, G 0x34, B 0x56 gives 0x00563412.
uint32_t WindowsColor(const TGifColor& C) { return uint32_t(C.R) | (uint32_t(C.G) << 8) | (uint32_t(C.B) << 16); }

// Rows of an interlaced image arrive in four passes.
std::vector<int32_t> RowOrder(int32_t Height, bool Interlaced) {
  std::vector<int32_t> rows;
  rows.reserve(static_cast<size_t>(Height));
  if (!Interlaced) {
    for (int32_t y = 0; y < Height; ++y) rows.push_back(y);
    return rows;
  }
  // Standard GIF interlace passes; for Height 10 the order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
  static const int32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int32_t y = start[pass]; y < Height; y += step[pass]) rows.push_back(y);
  return rows;
}

}  // namespace

// Linear search that returns the first match, so duplicate colours in a map resolve to the lowest
// index.
int32_t FindColorIndex(const TGifColorMap& ColorMap, uint32_t Color) {
  for (size_t i = 0; i < ColorMap.size(); ++i)
    if (WindowsColor(ColorMap[i]) == Color) return static_cast<int32_t>(i);
  return -1;
}

uint8_t* TGifIndices::Reset(size_t Count) {
  // Zeros: rows a truncated frame never reaches read as index 0.
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  bytes->resize(Count);
  FBytes = std::move(bytes);
  return FBytes->data();
}

void TGifImage::Clear() {
  Width = Height = 0;
  GlobalMap.clear();
  BackgroundIndex = 0;
  HasLoopCount = false;
  // AnimationSpeed is not reset, so a reload keeps the speed the caller chose.
  LoopCount = 0;
  Frames.clear();
}

void TGifImage::LoadFromFile(const std::string& FileName) {
  // Opening at the end makes tellg report the file size.
  std::ifstream in(SysFsPath(FileName), std::ios::binary | std::ios::ate);
  if (!in) Fail("cannot open " + FileName);
  const std::streamoff size = in.tellg();
  // Far beyond what the frame limits could ever need.
  if (size < 0 || size > (std::streamoff(1) << 30)) Fail("file too large: " + FileName);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.seekg(0);
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) Fail("cannot read " + FileName);
  LoadFromMemory(bytes.data(), bytes.size());
}

void TGifImage::LoadFromMemory(const uint8_t* Data, size_t Size) {
  Clear();
  // A null Data counts as no bytes, so DGifOpen fails and the call throws "not a GIF file".
  TMemoryReader reader{Data, Data ? Size : 0, 0};
  int err = 0;
  std::unique_ptr<GifFileType, TGifCloser> gif(DGifOpen(&reader, ReadFromMemory, &err));
  if (!gif) Fail("not a GIF file");
  Width = gif->SWidth;
  Height = gif->SHeight;
  if (Width <= 0 || Height <= 0) Fail("logical screen of size 0");
  if (Width > MaxPictureSide || Height > MaxPictureSide || int64_t(Width) * Height > MaxPicturePixels)
    Fail("logical screen too large");
  GlobalMap = ToColorMap(gif->SColorMap);
  BackgroundIndex = gif->SBackGroundColor;

  // Control fields wait here until the next image descriptor takes them; they are reset after each
  // frame so they never carry over to a later one.
  TGifControl pending;
  uint64_t indexBytes = 0;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) break;  // a truncated tail keeps the frames read
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) break;
      bool netscape = false;
      // block[0] is the sub-block length. Byte 1 holds the disposal in bits 2 to 4 and the
      // transparency flag in bit 0; bytes 2 and 3 are the little-endian delay, and byte 4 is the
      // transparent index.
      if (block != nullptr && code == GRAPHICS_EXT_FUNC_CODE && block[0] >= 4) {
        pending.Present = true;
        pending.Disposal = static_cast<uint8_t>((block[1] >> 2) & 7);
        pending.TransparentFlag = (block[1] & 1) != 0;
        pending.DelayCs = static_cast<uint16_t>(block[2] | (block[3] << 8));
        pending.TransparentIndex = block[4];
      } else if (block != nullptr && code == APPLICATION_EXT_FUNC_CODE && block[0] == 11 &&
                 (std::memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(block + 1, "ANIMEXTS1.0", 11) == 0)) {
        netscape = true;
      }
      // giflib sets block to null after the last sub-block. A failure here throws instead of
      // keeping the frames already read.
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) Fail("extension truncated");
        // Loop sub-block: id 1 followed by a little-endian count.
        if (netscape && block != nullptr && block[0] >= 3 && block[1] == 1) {
          HasLoopCount = true;
          LoopCount = block[2] | (block[3] << 8);
        }
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) Fail("unexpected record");
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) break;
    const GifImageDesc& desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0) Fail("frame of size 0");
    if (desc.Width > MaxPictureSide || desc.Height > MaxPictureSide ||
        int64_t(desc.Width) * desc.Height > MaxPicturePixels)
      Fail("frame too large");
    uint64_t bytes = uint64_t(desc.Width) * uint64_t(desc.Height);
    // Both limits are checked before Reset allocates. indexBytes totals Width x Height over all
    // frames, so 300 frames of 1000x1000 (3e8 bytes) exceed the 2^28 cap.
    if (Frames.size() >= MaxGifFrames || indexBytes + bytes > MaxGifIndexBytes) Fail("too many frames");
    indexBytes += bytes;

    TGifFrame frame;
    frame.Left = desc.Left;
    frame.Top = desc.Top;
    frame.Width = desc.Width;
    frame.Height = desc.Height;
    frame.HasLocalMap = desc.ColorMap != nullptr;
    frame.LocalMap = ToColorMap(desc.ColorMap);
    frame.Control = pending;
    pending = TGifControl{};
    // Rows are written at y * Width, so interlaced passes land in display order.
    uint8_t* indices = frame.Indices.Reset(static_cast<size_t>(bytes));
    bool complete = true;
    for (int32_t y : RowOrder(frame.Height, desc.Interlace)) {
      LoadPollPoint();
      if (DGifGetLine(gif.get(), indices + size_t(y) * size_t(frame.Width), frame.Width) == GIF_ERROR) {
        complete = false;
        break;
      }
    }
    // Frames without a local map take the global one; indices past the map's end give 0.
    const TGifColorMap& map = frame.HasLocalMap ? frame.LocalMap : GlobalMap;
    for (size_t i = 0; i < 256; ++i)
      frame.Colors[i] = i < map.size() ? Color32(map[i].R, map[i].G, map[i].B, 0) : 0u;
    // A frame cut short by the end of the data is shown as far as it arrived, then reading stops.
    Frames.push_back(std::move(frame));
    if (!complete) break;
  }
  if (Frames.empty()) Fail("no frame");
}

uint32_t TGifImage::FramePixelColor(size_t Index, int32_t X, int32_t Y) const {
  // Out-of-range frame or pixel gives all bits set, which no 0x00BBGGRR colour can equal.
  if (Index >= Frames.size()) return 0xFFFFFFFFu;
  const TGifFrame& f = Frames[Index];
  if (X < 0 || Y < 0 || X >= f.Width || Y >= f.Height) return 0xFFFFFFFFu;
  uint8_t idx = f.Indices[size_t(Y) * size_t(f.Width) + size_t(X)];
  const TGifColorMap& map = f.HasLocalMap ? f.LocalMap : GlobalMap;
  // An index beyond the map reads as black (0).
  return idx < map.size() ? WindowsColor(map[idx]) : 0u;
}

void PaintGifFrame(const TGifImage& Gif, size_t Index, TBitmap32& Target, bool UseTransparency) {
  if (Index >= Gif.Frames.size()) return;
  const TGifFrame& f = Gif.Frames[Index];
  // Clip the frame rectangle to the target once, in 64 bits so no offset can overflow.
  int64_t x0 = std::max<int64_t>(f.Left, 0), y0 = std::max<int64_t>(f.Top, 0);
  int64_t x1 = std::min<int64_t>(int64_t(f.Left) + f.Width, Target.Width());
  int64_t y1 = std::min<int64_t>(int64_t(f.Top) + f.Height, Target.Height());
  if (x0 >= x1 || y0 >= y1) return;
  const bool keyed = UseTransparency && f.Control.TransparentFlag;
  const uint8_t key = f.Control.TransparentIndex;
  for (int64_t y = y0; y < y1; ++y) {
    // The source starts at the clipped column. With Left -5 and x0 0, the copy begins at frame
    // column 5, and x1 - x0 pixels follow.
    const uint8_t* src = f.Indices.data() + size_t(y - f.Top) * size_t(f.Width) + size_t(x0 - f.Left);
    uint32_t* dst = Target.ScanLine(int32_t(y)) + x0;
    const int64_t n = x1 - x0;
    if (keyed) {
      for (int64_t i = 0; i < n; ++i)
        if (src[i] != key) dst[i] = f.Colors[src[i]];
    } else {
      for (int64_t i = 0; i < n; ++i) dst[i] = f.Colors[src[i]];
    }
  }
}

void DecodeGifFirstFrame(const uint8_t* Data, size_t Size, TBitmap32& Out) {
  TGifImage gif;
  gif.LoadFromMemory(Data, Size);
  TBitmap32 pic(gif.Width, gif.Height);
  // Opaque black unless the background index names a global map entry.
  uint32_t back = 0xFF000000u;
  if (gif.BackgroundIndex >= 0 && size_t(gif.BackgroundIndex) < gif.GlobalMap.size()) {
    const TGifColor& c = gif.GlobalMap[size_t(gif.BackgroundIndex)];
    back = Color32(c.R, c.G, c.B);
  }
  pic.Clear(back);
  PaintGifFrame(gif, 0, pic, true);
  // Frame colours carry no alpha, so every pixel is made opaque here.
  for (int32_t y = 0; y < pic.Height(); ++y) {
    uint32_t* row = pic.ScanLine(y);
    for (int32_t x = 0; x < pic.Width(); ++x) row[x] |= 0xFF000000u;
  }
  Out = std::move(pic);
}

// ---- player ----

void TGifPlayer::Start(const TGifImage& Gif, TBitmap32& Target, uint32_t Now) {
  // Stopping first means a start that returns early leaves the player not playing.
  Stop();
  if (Gif.Frames.empty() || Target.Empty()) return;
  FGif = &Gif;
  FTarget = &Target;
  const size_t pixels = size_t(Target.Width()) * size_t(Target.Height());
  // Snapshot of the target, used for disposal 2 and to reset each new loop.
  FBackground.assign(Target.Bits(), Target.Bits() + pixels);
  // Room for "restore previous" only when some frame asks for it.
  const bool restores = std::any_of(Gif.Frames.begin(), Gif.Frames.end(),
                                    [](const TGifFrame& F) { return F.Control.Disposal == 3; });
  // PaintCurrent writes FPrevious only for disposal 3 frames, so an empty buffer is never touched
  // otherwise.
  FPrevious.assign(restores ? pixels : 0, 0);
  FFrame = 0;
  FLoopsDone = 0;
  FFinished = false;
  FFrameStart = Now;
  PaintCurrent();
}

void TGifPlayer::Stop() {
  FGif = nullptr;
  FTarget = nullptr;
}

uint32_t TGifPlayer::ScaledDelay() const {
  // A delay of 0 would spin through the frames; it counts as one hundredth.
  uint64_t ms = uint64_t(std::max<uint16_t>(FGif->Frames[FFrame].Control.DelayCs, 1)) * 10;
  // Clamped so a speed outside 1 to 1000 neither divides by zero nor stretches the delay without
  // bound.
  uint64_t speed = uint64_t(std::clamp(FGif->AnimationSpeed, 1, 1000));
  return static_cast<uint32_t>(ms * 100 / speed);
}

void TGifPlayer::PaintCurrent() {
  const TGifFrame& f = FGif->Frames[FFrame];
  if (f.Control.Disposal == 3) {
    // Remember what the frame covers so that disposal can put it back.
    const int64_t x0 = std::max<int64_t>(f.Left, 0), y0 = std::max<int64_t>(f.Top, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(f.Left) + f.Width, FTarget->Width());
    const int64_t y1 = std::min<int64_t>(int64_t(f.Top) + f.Height, FTarget->Height());
    for (int64_t y = y0; y < y1 && x0 < x1; ++y) {
      const uint32_t* row = FTarget->ScanLine(int32_t(y));
      // FPrevious uses the target's layout (y * Width + x), so DisposeCurrent reads it back at the
      // same offsets.
      std::copy(row + x0, row + x1, FPrevious.begin() + int64_t(y) * FTarget->Width() + x0);
    }
  }
  PaintGifFrame(*FGif, FFrame, *FTarget, true);
}

void TGifPlayer::DisposeCurrent() {
  const TGifFrame& f = FGif->Frames[FFrame];
  if (f.Control.Disposal != 2 && f.Control.Disposal != 3) return;
  // Both sources are full-target copies laid out like the target, so the frame rectangle maps
  // directly onto them.
  const std::vector<uint32_t>& from = f.Control.Disposal == 2 ? FBackground : FPrevious;
  int64_t x0 = std::max<int64_t>(f.Left, 0), y0 = std::max<int64_t>(f.Top, 0);
  int64_t x1 = std::min<int64_t>(int64_t(f.Left) + f.Width, FTarget->Width());
  int64_t y1 = std::min<int64_t>(int64_t(f.Top) + f.Height, FTarget->Height());
  if (x0 >= x1 || y0 >= y1) return;  // the frame lies off the screen
  for (int64_t y = y0; y < y1; ++y) {
    size_t at = size_t(y) * size_t(FTarget->Width());
    std::copy(from.begin() + at + x0, from.begin() + at + x1, FTarget->ScanLine(int32_t(y)) + x0);
  }
}

uint32_t TGifPlayer::MsUntilNextFrame(uint32_t Now) const {
  if (FGif == nullptr || FFinished || FGif->AnimationSpeed <= 0) return UINT32_MAX;
  // Unsigned subtraction stays correct when the 32-bit clock wraps.
  const uint32_t delay = ScaledDelay(), elapsed = Now - FFrameStart;
  return elapsed >= delay ? 0 : delay - elapsed;
}

void TGifPlayer::Advance(uint32_t Now) {
  if (FGif == nullptr || FFinished || FGif->AnimationSpeed <= 0) return;
  // Catch up at most one round of frames; a long stall then resumes from Now.
  for (size_t guard = 0; guard <= FGif->Frames.size(); ++guard) {
    const uint32_t delay = ScaledDelay();
    // Stops at the first frame that is not yet due.
    if (Now - FFrameStart < delay) return;
    // Adding the delay instead of setting Now keeps frame times from drifting by the lateness of
    // each call.
    FFrameStart += delay;
    const bool last = FFrame + 1 >= FGif->Frames.size();
    if (last) {
      ++FLoopsDone;
      // Without a loop extension the animation plays once; LoopCount 0 plays forever, and
      // LoopCount 2 finishes when the last frame is reached the second time.
      const int32_t plays = FGif->HasLoopCount ? FGif->LoopCount : 1;
      if (plays != 0 && FLoopsDone >= plays) {
        FFinished = true;  // the last frame stays
        return;
      }
      // A new loop restores the whole snapshot instead of disposing the last frame.
      std::copy(FBackground.begin(), FBackground.end(), FTarget->Bits());
      FFrame = 0;
    } else {
      DisposeCurrent();
      ++FFrame;
    }
    PaintCurrent();
  }
  // Reached only when the guard ran out, so the next frame's delay counts from Now.
  FFrameStart = Now;
}

}  // namespace qm
