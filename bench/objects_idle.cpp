// CPU cost of started objects that stay hidden: 50 objects (half still images, half GIFs
// that keep animating while hidden) with workers running, measured as process CPU time over
// a stretch of wall time. Arguments: seconds (10), object count (50), and "shown" to measure
// objects that are shown and moving instead. Prints the share of one core.
#include <gif_lib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "objects/uObject.h"

namespace {

// User plus system time of the whole process, every thread included; seconds and microseconds are
// summed apart and then combined.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A 16x16 24-bit BMP so the objects have a picture.
std::string WritePicture() {
  // A fixed name in the temporary directory, overwritten on each run and removed at the end of
  // main.
  const std::string path = (std::filesystem::temp_directory_path() / "qm_idle_bench.bmp").string();
  std::string b = "BM";
  auto put32 = [&b](uint32_t v) { for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF); };
  auto put16 = [&b](uint32_t v) { for (int i = 0; i < 2; ++i) b += char((v >> (8 * i)) & 0xFF); };
  // File header: total size (54 header bytes plus 768 pixel bytes), a reserved word and the offset
  // of the pixels.
  put32(54 + 16 * 16 * 3); put32(0); put32(54);
  // Info header: its own size, width, height, one plane, 24 bits a pixel, no compression and the
  // pixel data size.
  put32(40); put32(16); put32(16); put16(1); put16(24); put32(0); put32(16 * 16 * 3);
  put32(0); put32(0); put32(0); put32(0);
  // Rows of 48 bytes are already a multiple of four, so no row padding is needed; every byte takes
  // the same value.
  b.append(16 * 16 * 3, '\x40');
  std::ofstream(path, std::ios::binary) << b;
  return path;
}

// Write callback for giflib: UserData is the string passed to EGifOpen, and returning Length
// reports every byte as written.
int AppendBytes(GifFileType* Gif, const GifByteType* Data, int Length) {
  static_cast<std::string*>(Gif->UserData)->append(reinterpret_cast<const char*>(Data), size_t(Length));
  return Length;
}

// A 16x16 GIF of four frames, 100 ms each, looping without end.
std::string WriteGif() {
  const std::string path = (std::filesystem::temp_directory_path() / "qm_idle_bench.gif").string();
  std::string out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, AppendBytes, &err);
  // Marks the file as GIF89, which the extension blocks below need.
  EGifSetGifVersion(gif, true);
  GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  EGifPutScreenDesc(gif, 16, 16, 8, 0, map);
  EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
  EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
  const unsigned char loop[3] = {1, 0, 0};
  // Sub-block 1 with a loop count of 0 in the application block, which means repeat forever.
  EGifPutExtensionBlock(gif, 3, loop);
  EGifPutExtensionTrailer(gif);
  for (int k = 0; k < 4; ++k) {
    GraphicsControlBlock gcb{};
    // Delay is in hundredths of a second, so 10 gives 100 ms; colour index 0 is transparent.
    gcb.DelayTime = 10;
    gcb.TransparentColor = 0;
    GifByteType ext[4];
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(EGifGCBToExtension(&gcb, ext)), ext);
    EGifPutImageDesc(gif, 0, 0, 16, 16, false, nullptr);
    GifPixelType row[16];
    for (int y = 0; y < 16; ++y) {
      // The pattern shifts by one index per frame, so every frame differs from the one before.
      for (int x = 0; x < 16; ++x) row[x] = GifPixelType((x + y + k) % 4);
      EGifPutLine(gif, row, 16);
    }
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  std::ofstream(path, std::ios::binary) << out;
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const int count = argc > 2 ? std::atoi(argv[2]) : 50;
  // Anything but exactly "shown" as the third argument measures hidden objects.
  const bool shown = argc > 3 && std::string(argv[3]) == "shown";
  const std::string picture = WritePicture(), animation = WriteGif();
  std::string text;
  for (int i = 0; i < count; ++i)
    text += "[Obj" + std::to_string(i) + "]\nObjType=" + (i % 2 ? "GIF" : "IMG") + "\nFilename=" +
            (i % 2 ? animation : picture) + (shown ? "" : "\nDisplaySec=100000") + "\nMotion=2\n";
  qm::TAnimObjects list;
  list.LoadFromIni(text);
  for (int32_t i = 0; i < list.Count(); ++i) {
    qm::TAnimObject* o = list.Items(i);
    o->FSceneWidth = 1920, o->FSceneHeight = 1080, o->FFrameRect = {0, 0, 1920, 1080};
    o->StartObject();
  }
  // Start-up work done in the first half second is left out of the measurement.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // settle
  const double cpu0 = CpuSeconds();
  const auto wall0 = std::chrono::steady_clock::now();
  // The main thread only sleeps here, so nearly all the CPU time counted is spent by the started
  // objects.
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const double cpu = CpuSeconds() - cpu0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  list.Clear();
  std::remove(picture.c_str());
  std::remove(animation.c_str());
  std::printf("objects: %d %s, started\nwall: %.2f s\ncpu: %.3f s\nshare of one core: %.2f %%\n", count, shown ? "shown" : "hidden", wall, cpu,
              100.0 * cpu / wall);
  return 0;
}
