// The platform interface: everything the portable core may ask of the operating system.
// A back end (src/platform/sdl for Linux, src/platform/headless for tests and tools)
// implements these classes; the core never includes a system header itself.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gfx/uBitmap32.h"

namespace qm {

// One effect player: holds at most one loaded sound.
class TSoundPlayer {
 public:
  virtual ~TSoundPlayer() = default;
  // Loads a RIFF WAVE file, replacing whatever the player held. Throws std::runtime_error
  // when the file cannot be read or is not a wave file.
  virtual void LoadFromFile(const std::string& FileName) = 0;
  virtual bool HasSound() const = 0;
  // Hundredths of a decibel: 0 is full volume, -800 is -8 dB.
  virtual void SetVolume(int32_t HundredthsDb) = 0;
  // Starts the loaded sound once or looping. A sound still playing just goes on.
  virtual void Play(bool Loop) = 0;
  virtual void Stop() = 0;
};

// The sound device: effect players, the one-sound fallback player and the music player.
class TAudioDevice {
 public:
  virtual ~TAudioDevice() = default;
  // Player Index (0 to 7); nullptr when it cannot be set up.
  virtual std::unique_ptr<TSoundPlayer> CreatePlayer(int Index) = 0;
  // The simple player plays one file at a time, replacing what it played; an empty
  // name stops it. A file it cannot play plays nothing.
  virtual void PlaySimple(const std::string& FileName, bool Loop) = 0;
  // Opens FileName with a decoder chosen from its type and plays it once from the start.
  // False when it cannot be opened or played.
  virtual bool OpenMusic(const std::string& FileName) = 0;
  virtual void CloseMusic() = 0;
};

// The window events a host passes to the form it shows.
class TFormEvents {
 public:
  virtual ~TFormEvents() = default;
  virtual void FormResize() = 0;
  virtual void FormMouseMove(int32_t X, int32_t Y) = 0;
  virtual void FormMouseDown() = 0;
  virtual void FormKeyDown() = 0;
  // A close was requested: true lets it proceed, and the host then calls FormClose and
  // ends its message loop.
  virtual bool FormCloseQuery() = 0;
  virtual void FormClose() = 0;
  // Nobody can see the window any more (minimized, covered, the display powered down), or
  // can again. While hidden the host calls no idle handler.
  virtual void FormVisibleChange(bool /*Visible*/) {}
};

// What a form needs from the window that shows it.
class TFormHost {
 public:
  virtual ~TFormHost() = default;
  virtual int32_t ClientWidth() const = 0;
  virtual int32_t ClientHeight() const = 0;
  // Size of the primary display in pixels.
  virtual int32_t ScreenWidth() const = 0;
  virtual int32_t ScreenHeight() const = 0;
  // Full screen: borderless and topmost. Otherwise a framed, resizable, normal window.
  virtual void SetFullScreenStyle(bool FullScreen) = 0;
  // Outer bounds, frame included; a change of client size calls the form's resize handler.
  virtual void SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) = 0;
  // The outer bounds a framed window may take so that all of it, title bar included, stays on
  // the primary display's usable part (less the desktop's panels), in SetBounds' coordinates.
  virtual TRect WorkArea() const { return TRect{0, 0, ScreenWidth(), ScreenHeight()}; }
  // How much wider and taller SetBounds' outer bounds are than the client area they give.
  virtual void GetFrameSize(int32_t& Width, int32_t& Height) const { Width = Height = 0; }
  virtual void SetCaption(const std::string& Caption) = 0;
  virtual void ShowCursor(bool Show) = 0;
  virtual void SetTopmost(bool Topmost) = 0;
  // Full screen: how frames are fitted, for a host that shows them on other monitors too.
  virtual void SetSceneFit(bool /*Stretch*/, bool /*Proportional*/) {}
  // Memory for a frame of Width x Height that the host shows without a copy of its own: a
  // bitmap that uses it (TBitmap32::UseStore) and is drawn whole or in parts goes to the
  // screen from where it lies. Null where the host has no such memory; frames are then copied.
  virtual std::shared_ptr<TPixelStore> FrameMemory(int32_t /*Width*/, int32_t /*Height*/) { return nullptr; }
  // Copies Bitmap unscaled to the client area with its top-left corner at (X, Y);
  // the parts outside the client area are cut.
  virtual void DrawBitmap(const TBitmap32& Bitmap, int32_t X, int32_t Y) = 0;
  // DrawBitmap again for a bitmap that the previous draw put at the same place and that has
  // changed since only inside Parts (rectangles in the bitmap's own coordinates); a host that
  // still shows that draw may copy just those parts.
  virtual void DrawBitmapParts(const TBitmap32& Bitmap, int32_t X, int32_t Y, const TRect* /*Parts*/,
                               size_t /*Count*/) {
    DrawBitmap(Bitmap, X, Y);
  }
  // The idle handler runs whenever no message waits; it answers true ("done") when the
  // host should wait for the next message before calling it again. Empty removes it.
  virtual void SetIdleHandler(std::function<bool()> Handler) = 0;
  // Runs the handlers of every message already waiting.
  virtual void ProcessMessages() = 0;
  // Asks for a close; the form's close query decides.
  virtual void RequestClose() = 0;
  virtual void ShowMessage(const std::string& Text) = 0;
};

}  // namespace qm
