// A picture in memory shared with the X server (the MIT-SHM extension): the server reads it
// straight from there, so a frame composed in it reaches a window with no copy on either side.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "gfx/uBitmap32.h"

typedef struct _XDisplay Display;
struct _XImage;
struct _XGC;

namespace qm {

class TShmImage : public TPixelStore {
 public:
  // An image of Width x Height in the layout of Window's visual, or null where the server
  // cannot share memory with this process (another machine's display, no MIT-SHM, the
  // attach refused) or the window's pixels are not laid out as the picture's words.
  static std::shared_ptr<TShmImage> Create(Display* D, unsigned long Window, int32_t Width, int32_t Height);
  ~TShmImage() override;
  // Whether the server of D offers MIT-SHM at all.
  static bool Supported(Display* D);

  // Sends R (in the image) to Window with its top-left corner at (X + R.Left, Y + R.Top).
  // Does not wait: the caller syncs before the image is written again.
  void Put(unsigned long Window, _XGC* Gc, const TRect& R, int32_t X, int32_t Y);
  // The same through the connection, in bands the size of an ordinary request: the server
  // copies them from the buffer it reads requests into and maps none of the shared memory.
  // Waited for like Put.
  void Send(unsigned long Window, _XGC* Gc, const TRect& R, int32_t X, int32_t Y);
  // Lets the server go of the memory; it stays this process's until the last owner lets go.
  // Needed before the display closes. Nothing is put after it.
  void Detach();
  bool Attached() const { return FImage != nullptr; }
  // A put that is not waited for right away (the black of a window shown before its first
  // frame): the next BeginWrite waits until the server has read the image.
  void MarkBeingRead() { FBeingRead = true; }
  void BeginWrite() override;
  // Maps every page of the image into this process at once, for a frame about to be written
  // whole: one call instead of a fault per page. Nothing is written. Once per image.
  void Prefault();
  // The same on a thread of its own, each page then written once (its value kept), while
  // the caller goes on; done by the next BeginWrite.
  void PrefaultBeside();

 private:
  struct TSegment;
  TShmImage(Display* D, _XImage* Image, std::unique_ptr<TSegment> Segment, int32_t Width, int32_t Height);
  size_t Bytes() const;
  static void MapPages(char* Address, size_t Bytes);
  Display* FDisplay;
  _XImage* FImage;
  std::unique_ptr<TSegment> FSegment;
  bool FPrefaulted = false;
  bool FBeingRead = false;
  std::thread FPrefaulter;
};

}  // namespace qm
