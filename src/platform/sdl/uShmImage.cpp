#include "platform/sdl/uShmImage.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "platform/sdl/uX11Screen.h"

namespace qm {

struct TShmImage::TSegment {
  XShmSegmentInfo Info{};
};

namespace {

constexpr int NativeByteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;

// The words of a picture (0xAARRGGBB) are the window's pixels as they are. SDL gives its
// windows a DirectColor visual where there is one, with a colour map that maps each channel
// to itself.
bool SameLayout(const XWindowAttributes& A) {
  const Visual* V = A.visual;
  return V && (V->c_class == TrueColor || V->c_class == DirectColor) && (A.depth == 24 || A.depth == 32) &&
         V->red_mask == 0xFF0000 && V->green_mask == 0x00FF00 && V->blue_mask == 0x0000FF;
}

void DropImage(XImage* Image) {
  // The pixels are the segment's, not Xlib's to free.
  Image->data = nullptr;
  XDestroyImage(Image);
}

}  // namespace

bool TShmImage::Supported(Display* D) { return D && XShmQueryExtension(D); }

std::shared_ptr<TShmImage> TShmImage::Create(Display* D, unsigned long Window, int32_t Width, int32_t Height) {
  if (!D || Window == 0 || Width <= 0 || Height <= 0 || XConnectionLost() || !XShmQueryExtension(D)) return nullptr;
  XWindowAttributes A{};
  if (!XGetWindowAttributes(D, static_cast<::Window>(Window), &A) || !SameLayout(A)) return nullptr;
  auto Segment = std::make_unique<TSegment>();
  XImage* Image = XShmCreateImage(D, A.visual, static_cast<unsigned>(A.depth), ZPixmap, nullptr, &Segment->Info,
                                  static_cast<unsigned>(Width), static_cast<unsigned>(Height));
  if (!Image) return nullptr;
  if (Image->bits_per_pixel != 32 || Image->bytes_per_line != Width * 4 || Image->byte_order != NativeByteOrder) {
    DropImage(Image);
    return nullptr;
  }
  const size_t Bytes = static_cast<size_t>(Width) * static_cast<size_t>(Height) * 4;
  Segment->Info.shmid = shmget(IPC_PRIVATE, Bytes, IPC_CREAT | 0600);
  if (Segment->Info.shmid < 0) {
    DropImage(Image);
    return nullptr;
  }
  void* Address = shmat(Segment->Info.shmid, nullptr, 0);
  if (Address == reinterpret_cast<void*>(-1)) {
    shmctl(Segment->Info.shmid, IPC_RMID, nullptr);
    DropImage(Image);
    return nullptr;
  }
  Segment->Info.shmaddr = Image->data = static_cast<char*>(Address);
  Segment->Info.readOnly = False;
  // Marked for removal as soon as the attach is on its way: the segment then goes with the
  // last process that has it, even one killed before it could clean up. (Linux lets the
  // server attach a segment so marked while this process has it.)
  const int Error = XErrorOfRequests(D, [&] {
    XShmAttach(D, &Segment->Info);
    shmctl(Segment->Info.shmid, IPC_RMID, nullptr);
  });
  if (Error != 0 || XConnectionLost()) {
    shmdt(Address);
    DropImage(Image);
    return nullptr;
  }
  return std::shared_ptr<TShmImage>(new TShmImage(D, Image, std::move(Segment), Width, Height));
}

TShmImage::TShmImage(Display* D, _XImage* Image, std::unique_ptr<TSegment> Segment, int32_t Width, int32_t Height)
    : TPixelStore(reinterpret_cast<uint32_t*>(Segment->Info.shmaddr), Width, Height),
      FDisplay(D),
      FImage(Image),
      FSegment(std::move(Segment)) {}

TShmImage::~TShmImage() {
  if (FPrefaulter.joinable()) FPrefaulter.join();
  Detach();
  shmdt(FSegment->Info.shmaddr);
}

void TShmImage::Detach() {
  if (!FImage) return;
  // A server that has gone keeps nothing of ours.
  if (!XConnectionLost()) {
    XShmDetach(FDisplay, &FSegment->Info);
    XSync(FDisplay, False);
  }
  DropImage(FImage);
  FImage = nullptr;
}

size_t TShmImage::Bytes() const { return static_cast<size_t>(Width()) * static_cast<size_t>(Height()) * 4; }

void TShmImage::MapPages(char* Address, size_t Bytes) {
#ifdef MADV_POPULATE_WRITE
  // A kernel without it (before 5.14) fails the call; the pages then come as they are written.
  madvise(Address, Bytes, MADV_POPULATE_WRITE);
#endif
}

void TShmImage::Prefault() {
  if (FPrefaulted) return;
  FPrefaulted = true;
  MapPages(FSegment->Info.shmaddr, Bytes());
}

void TShmImage::PrefaultBeside() {
  if (FPrefaulted) return;
  FPrefaulted = true;
  char* const Address = FSegment->Info.shmaddr;
  const size_t Size = Bytes();
  try {
    FPrefaulter = std::thread([Address, Size] {
      MapPages(Address, Size);
      // A page the kernel has mapped can still cost a fault of the hypervisor's at its first
      // write (as much again on some virtual machines): each page is written once here. The
      // byte keeps its value, and nothing else writes the image until BeginWrite.
      const long Page = sysconf(_SC_PAGESIZE);
      const size_t Step = Page > 0 ? static_cast<size_t>(Page) : 4096;
      volatile char* const Touched = Address;
      for (size_t I = 0; I < Size; I += Step) Touched[I] = Touched[I];
    });
  } catch (const std::system_error&) {
    // No thread to spare: the pages come as they are written.
  }
}

void TShmImage::BeginWrite() {
  if (FPrefaulter.joinable()) FPrefaulter.join();
  if (!FBeingRead) return;
  FBeingRead = false;
  if (!XConnectionLost()) XSync(FDisplay, False);
}

void TShmImage::Put(unsigned long Window, _XGC* Gc, const TRect& R, int32_t X, int32_t Y) {
  if (!FImage || R.Right <= R.Left || R.Bottom <= R.Top) return;
  XShmPutImage(FDisplay, static_cast<::Window>(Window), Gc, FImage, R.Left, R.Top, X + R.Left, Y + R.Top,
               static_cast<unsigned>(R.Width()), static_cast<unsigned>(R.Height()), False);
}

void TShmImage::Send(unsigned long Window, _XGC* Gc, const TRect& R, int32_t X, int32_t Y) {
  if (!FImage || R.Right <= R.Left || R.Bottom <= R.Top) return;
  // A larger request would make the server grow its request buffer, fresh memory again.
  const long Bytes = XMaxRequestSize(FDisplay) * 4 - 64;
  const int32_t Rows = std::max<int32_t>(1, static_cast<int32_t>(Bytes / (static_cast<long>(R.Width()) * 4)));
  for (int32_t Top = R.Top; Top < R.Bottom; Top += Rows)
    XPutImage(FDisplay, static_cast<::Window>(Window), Gc, FImage, R.Left, Top, X + R.Left, Y + Top,
              static_cast<unsigned>(R.Width()), static_cast<unsigned>(std::min(Rows, R.Bottom - Top)));
}

}  // namespace qm
