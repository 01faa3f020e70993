// Sound on Windows. Provides the effect players (one DirectSound secondary buffer each, with
// volume control and global focus), the simple player (PlaySoundW: one sound at a time) and
// music (MCI string commands, played once). dsound.dll and winmm.dll are loaded when first
// needed, so the program imports neither: a system where one is missing or disabled still
// runs the saver, with the fallback player or in silence. Leaves out frequency and pan
// control, 3D sound and capture, which the scenes never use.
#include "platform/win32/uWinAudio.h"

#include <windows.h>
#include <mmreg.h>
#include <mmsystem.h>
#include <dsound.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <stdexcept>
#include <thread>

#include "platform/win32/uSystemLibraries.h"
#include "platform/win32/uWinText.h"
#include "sound/uWaveFile.h"

namespace qm {

namespace {

constexpr int PlayerCount = 8;
// How long OpenMusic waits to learn whether the music started. An open that takes longer
// (a decoder framework starting up) goes on by itself and reports nothing.
constexpr auto MusicOpenWait = std::chrono::milliseconds(300);

using TDirectSoundCreate = HRESULT(WINAPI*)(const GUID*, IDirectSound**, IUnknown*);
using TPlaySoundW = BOOL(WINAPI*)(const wchar_t*, HMODULE, DWORD);
using TMciSendStringW = MCIERROR(WINAPI*)(const wchar_t*, wchar_t*, UINT, HWND);

template <typename TProc>
TProc LibraryProc(HMODULE Module, const char* Name) {
  // Through void*: GetProcAddress's own type says nothing about the real signature.
  return Module ? reinterpret_cast<TProc>(reinterpret_cast<void*>(GetProcAddress(Module, Name))) : nullptr;
}

// ---- Files ------------------------------------------------------------------------------

class TReadFile {
 public:
  explicit TReadFile(const std::string& FileName) {
    const std::wstring Wide = Utf8ToWide(FileName);
    FHandle = CreateFileW(Wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (FHandle == INVALID_HANDLE_VALUE) throw std::runtime_error("Cannot open " + FileName);
    LARGE_INTEGER Size{};
    if (!GetFileSizeEx(FHandle, &Size)) {
      CloseHandle(FHandle);
      throw std::runtime_error("Cannot read " + FileName);
    }
    FSize = Size.QuadPart;
  }
  ~TReadFile() { CloseHandle(FHandle); }
  TReadFile(const TReadFile&) = delete;
  TReadFile& operator=(const TReadFile&) = delete;
  int64_t Size() const { return FSize; }
  // Exactly Count bytes from Offset, or false.
  bool ReadAt(int64_t Offset, void* Target, DWORD Count) {
    LARGE_INTEGER Where;
    Where.QuadPart = Offset;
    DWORD Done = 0;
    return SetFilePointerEx(FHandle, Where, nullptr, FILE_BEGIN) && ReadFile(FHandle, Target, Count, &Done, nullptr) &&
           Done == Count;
  }

 private:
  HANDLE FHandle = INVALID_HANDLE_VALUE;
  int64_t FSize = -1;
};

// Where the samples of a wave file start. ReadWaveInfo has checked the file's chunks; this
// walks them again only to find the data chunk's offset.
int64_t WaveDataOffset(TReadFile& File, const std::string& FileName) {
  int64_t Pos = 12;
  while (Pos + 8 <= File.Size()) {
    unsigned char Chunk[8];
    if (!File.ReadAt(Pos, Chunk, 8)) break;
    const uint32_t Length =
        uint32_t(Chunk[4]) | (uint32_t(Chunk[5]) << 8) | (uint32_t(Chunk[6]) << 16) | (uint32_t(Chunk[7]) << 24);
    if (std::memcmp(Chunk, "data", 4) == 0) return Pos + 8;
    Pos += 8 + int64_t(Length) + (Length & 1u);
  }
  throw std::runtime_error("No wave data in " + FileName);
}

// ---- DirectSound ------------------------------------------------------------------------

// The library and the device object, shared by the players: it lives until the last of them
// has released its buffer.
struct TDirectSound {
  HMODULE Module = nullptr;
  IDirectSound* Device = nullptr;
  TDirectSound() = default;
  TDirectSound(const TDirectSound&) = delete;
  TDirectSound& operator=(const TDirectSound&) = delete;
  ~TDirectSound() {
    if (Device) Device->Release();
    if (Module) FreeLibrary(Module);
  }
};

WAVEFORMATEX PcmFormat(uint16_t Channels, uint32_t Rate, uint16_t Bits) {
  WAVEFORMATEX Format{};
  Format.wFormatTag = WAVE_FORMAT_PCM;
  Format.nChannels = Channels;
  Format.nSamplesPerSec = Rate;
  Format.wBitsPerSample = Bits;
  Format.nBlockAlign = static_cast<WORD>(Channels * Bits / 8);
  Format.nAvgBytesPerSec = Rate * Format.nBlockAlign;
  return Format;
}

std::shared_ptr<TDirectSound> OpenDirectSound(HWND Owner) {
  auto Sound = std::make_shared<TDirectSound>();
  Sound->Module = LoadSystemLibrary(L"dsound.dll");
  const auto Create = LibraryProc<TDirectSoundCreate>(Sound->Module, "DirectSoundCreate");
  if (!Create || FAILED(Create(nullptr, &Sound->Device, nullptr)) || !Sound->Device) return nullptr;
  HWND Window = Owner && IsWindow(Owner) ? Owner : GetDesktopWindow();
  // Priority lets the mix run at CD quality on systems whose default primary format is
  // poorer; normal is enough to play.
  if (SUCCEEDED(Sound->Device->SetCooperativeLevel(Window, DSSCL_PRIORITY))) {
    DSBUFFERDESC Desc{};
    Desc.dwSize = sizeof(Desc);
    Desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    IDirectSoundBuffer* Primary = nullptr;
    if (SUCCEEDED(Sound->Device->CreateSoundBuffer(&Desc, &Primary, nullptr)) && Primary) {
      WAVEFORMATEX Format = PcmFormat(2, 44100, 16);
      Primary->SetFormat(&Format);
      Primary->Release();
    }
  } else if (FAILED(Sound->Device->SetCooperativeLevel(Window, DSSCL_NORMAL))) {
    return nullptr;
  }
  return Sound;
}

// The KSDATAFORMAT_SUBTYPE_PCM sub-format, spelled out so that no GUID library is linked.
constexpr GUID PcmSubFormat = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

constexpr DWORD PlayerBufferFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;

// A secondary buffer of Bytes bytes in the given PCM format; nullptr when DirectSound
// refuses it.
IDirectSoundBuffer* CreateBuffer(IDirectSound& Device, uint16_t Channels, uint32_t Rate, uint16_t Bits, DWORD Bytes) {
  WAVEFORMATEXTENSIBLE Format{};
  Format.Format = PcmFormat(Channels, Rate, Bits);
  // More than two channels or more than 16 bits need the extensible form.
  if (Channels > 2 || Bits > 16) {
    Format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    Format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    Format.Samples.wValidBitsPerSample = Bits;
    Format.dwChannelMask = 0;  // no speaker positions: channels go out in order
    Format.SubFormat = PcmSubFormat;
  }
  DSBUFFERDESC Desc{};
  Desc.dwSize = sizeof(Desc);
  Desc.dwFlags = PlayerBufferFlags;
  Desc.dwBufferBytes = Bytes;
  Desc.lpwfxFormat = &Format.Format;
  IDirectSoundBuffer* Buffer = nullptr;
  if (FAILED(Device.CreateSoundBuffer(&Desc, &Buffer, nullptr))) return nullptr;
  return Buffer;
}

class TDirectSoundPlayer : public TSoundPlayer {
 public:
  explicit TDirectSoundPlayer(std::shared_ptr<TDirectSound> Sound) : FSound(std::move(Sound)) {}
  ~TDirectSoundPlayer() override { Release(); }
  TDirectSoundPlayer(const TDirectSoundPlayer&) = delete;
  TDirectSoundPlayer& operator=(const TDirectSoundPlayer&) = delete;

  void LoadFromFile(const std::string& FileName) override {
    const TWaveInfo Info = ReadWaveInfo(FileName);
    if (Info.Channels > 8) throw std::runtime_error("Too many wave channels in " + FileName);
    const uint32_t Block = uint32_t(Info.Channels) * (Info.BitsPerSample / 8u);
    // Whole sample frames only; DirectSound takes no less than DSBSIZE_MIN bytes.
    const uint32_t Bytes = Info.DataBytes - Info.DataBytes % Block;
    if (Bytes < DSBSIZE_MIN) throw std::runtime_error("No samples in " + FileName);
    if (Bytes > DSBSIZE_MAX) throw std::runtime_error("Too long a sound: " + FileName);
    TReadFile File(FileName);
    const int64_t Offset = WaveDataOffset(File, FileName);
    if (Offset + int64_t(Bytes) > File.Size()) throw std::runtime_error("Truncated wave data in " + FileName);
    IDirectSoundBuffer* Buffer =
        CreateBuffer(*FSound->Device, Info.Channels, Info.SamplesPerSec, Info.BitsPerSample, Bytes);
    if (!Buffer) throw std::runtime_error("Cannot make a sound buffer for " + FileName);
    if (!Fill(*Buffer, File, Offset, Bytes)) {
      Buffer->Release();
      throw std::runtime_error("Cannot fill the sound buffer for " + FileName);
    }
    Release();
    FBuffer = Buffer;
    FFileName = FileName;
    FOffset = Offset;
    FBytes = Bytes;
  }

  bool HasSound() const override { return FBuffer != nullptr; }

  void SetVolume(int32_t HundredthsDb) override {
    if (FBuffer) FBuffer->SetVolume(std::clamp<LONG>(HundredthsDb, DSBVOLUME_MIN, DSBVOLUME_MAX));
  }

  void Play(bool Loop) override {
    if (!FBuffer) return;
    DWORD Status = 0;
    if (FAILED(FBuffer->GetStatus(&Status))) return;
    if (Status & DSBSTATUS_BUFFERLOST) {
      if (!Restore()) return;
      Status = 0;
    }
    // A sound that has ended, or was stopped, starts again from its beginning; one still
    // playing goes on where it is.
    if (!(Status & DSBSTATUS_PLAYING)) FBuffer->SetCurrentPosition(0);
    FBuffer->Play(0, 0, Loop ? DSBPLAY_LOOPING : 0);
  }

  void Stop() override {
    if (FBuffer) FBuffer->Stop();
  }

 private:
  static bool Fill(IDirectSoundBuffer& Buffer, TReadFile& File, int64_t Offset, DWORD Bytes) {
    void* Part1 = nullptr;
    void* Part2 = nullptr;
    DWORD Bytes1 = 0, Bytes2 = 0;
    if (FAILED(Buffer.Lock(0, 0, &Part1, &Bytes1, &Part2, &Bytes2, DSBLOCK_ENTIREBUFFER))) return false;
    const bool Read = Bytes1 == Bytes && File.ReadAt(Offset, Part1, Bytes1);
    Buffer.Unlock(Part1, Bytes1, Part2, Bytes2);
    return Read;
  }

  // A buffer's memory can be taken back (on old systems, by an application that took the
  // sound card); the samples are read again from the file.
  bool Restore() {
    if (FAILED(FBuffer->Restore())) return false;
    try {
      TReadFile File(FFileName);
      return File.Size() >= FOffset + int64_t(FBytes) && Fill(*FBuffer, File, FOffset, FBytes);
    } catch (const std::exception&) {
      return false;
    }
  }

  void Release() {
    if (!FBuffer) return;
    FBuffer->Stop();
    FBuffer->Release();
    FBuffer = nullptr;
  }

  std::shared_ptr<TDirectSound> FSound;
  IDirectSoundBuffer* FBuffer = nullptr;
  std::string FFileName;
  int64_t FOffset = 0;
  DWORD FBytes = 0;
};

// ---- Music ------------------------------------------------------------------------------

// One piece of music on an MCI device of its own. Every command for it is sent from one
// thread, which waits for the close while handling the messages a device may send there, so
// that neither a slow open nor a driver's window ever holds up the caller.
class TMciMusic {
 public:
  // Starts opening and playing. Playing() tells whether that worked; a device that has not
  // answered within MusicOpenWait is taken to be starting.
  TMciMusic(TMciSendStringW Send, const std::wstring& Argument, const wchar_t* Type) {
    static std::atomic<unsigned> Count{0};
    const std::wstring Alias = L"qm_music" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++Count);
    const std::wstring Open = L"open " + Argument + L" type " + Type + L" alias " + Alias;
    FStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!FStop) return;
    auto Started = std::make_shared<std::promise<bool>>();
    std::future<bool> Outcome = Started->get_future();
    auto Run = [Send, Open, Alias, Stop = FStop, Started] {
      if (Send(Open.c_str(), nullptr, 0, nullptr) != 0) {
        Started->set_value(false);
        return;
      }
      // Once, from the beginning: no "repeat".
      const bool Playing = Send((L"play " + Alias).c_str(), nullptr, 0, nullptr) == 0;
      Started->set_value(Playing);
      if (Playing) {
        while (MsgWaitForMultipleObjects(1, &Stop, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
          MSG Message;
          while (PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&Message);
        }
        Send((L"stop " + Alias).c_str(), nullptr, 0, nullptr);
      }
      Send((L"close " + Alias).c_str(), nullptr, 0, nullptr);
    };
    try {
      FThread = std::thread(Run);
    } catch (...) {
      CloseHandle(FStop);
      throw;
    }
    FPlaying = Outcome.wait_for(MusicOpenWait) != std::future_status::ready || Outcome.get();
  }
  ~TMciMusic() {
    if (FStop) SetEvent(FStop);
    if (FThread.joinable()) FThread.join();
    if (FStop) CloseHandle(FStop);
  }
  TMciMusic(const TMciMusic&) = delete;
  TMciMusic& operator=(const TMciMusic&) = delete;
  bool Playing() const { return FPlaying; }

 private:
  HANDLE FStop = nullptr;
  std::thread FThread;
  bool FPlaying = false;
};

// ---- The device -------------------------------------------------------------------------

class TWinAudio : public TAudioDevice {
 public:
  explicit TWinAudio(HWND Owner) : FOwner(Owner) {}
  ~TWinAudio() override {
    CloseMusic();
    if (FSimplePlayed) PlaySimple(std::string(), false);
  }
  TWinAudio(const TWinAudio&) = delete;
  TWinAudio& operator=(const TWinAudio&) = delete;

  std::unique_ptr<TSoundPlayer> CreatePlayer(int Index) override {
    if (Index < 0 || Index >= PlayerCount) return nullptr;
    if (!FSoundTried) {
      FSoundTried = true;
      FSound = OpenDirectSound(FOwner);
    }
    if (!FSound) return nullptr;
    // The player's buffers are made when it loads a sound; one made now, of the same kind,
    // tells whether the device can give this player any.
    IDirectSoundBuffer* Trial = CreateBuffer(*FSound->Device, 2, 44100, 16, 4096);
    if (!Trial) return nullptr;
    Trial->Release();
    return std::make_unique<TDirectSoundPlayer>(FSound);
  }

  void PlaySimple(const std::string& FileName, bool Loop) override {
    LoadWinmm();
    if (!FPlaySound) return;
    constexpr DWORD Flags = SND_ASYNC | SND_NODEFAULT;
    FSimplePlayed = true;
    if (!FileName.empty()) {
      const std::wstring Wide = Utf8ToWide(FileName);
      if (FPlaySound(Wide.c_str(), nullptr, Flags | SND_FILENAME | (Loop ? SND_LOOP : 0))) return;
    }
    // Stops what was playing, also when the new file could not be played.
    FPlaySound(nullptr, nullptr, Flags);
  }

  bool OpenMusic(const std::string& FileName) override {
    CloseMusic();
    LoadWinmm();
    if (!FSendString || FileName.empty()) return false;
    const std::wstring Wide = Utf8ToWide(FileName);
    const DWORD Attributes = GetFileAttributesW(Wide.c_str());
    if (Attributes == INVALID_FILE_ATTRIBUTES || (Attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    const std::wstring Argument = MciFileArgument(Wide);
    if (Argument.empty()) return false;
    FMusic = std::make_unique<TMciMusic>(FSendString, Argument, MciDeviceType(Wide));
    if (FMusic->Playing()) return true;
    FMusic.reset();
    return false;
  }

  void CloseMusic() override { FMusic.reset(); }

 private:
  // winmm stays loaded once loaded: PlaySound's own thread may still be in it.
  void LoadWinmm() {
    if (FWinmmTried) return;
    FWinmmTried = true;
    HMODULE Winmm = LoadSystemLibrary(L"winmm.dll");
    FPlaySound = LibraryProc<TPlaySoundW>(Winmm, "PlaySoundW");
    FSendString = LibraryProc<TMciSendStringW>(Winmm, "mciSendStringW");
  }

  HWND FOwner;
  bool FSoundTried = false;
  std::shared_ptr<TDirectSound> FSound;
  bool FWinmmTried = false;
  TPlaySoundW FPlaySound = nullptr;
  TMciSendStringW FSendString = nullptr;
  bool FSimplePlayed = false;
  std::unique_ptr<TMciMusic> FMusic;
};

bool EqualsNoCase(std::wstring_view A, std::wstring_view B) {
  return A.size() == B.size() && CompareStringOrdinal(A.data(), static_cast<int>(A.size()), B.data(),
                                                      static_cast<int>(B.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace

std::unique_ptr<TAudioDevice> CreateWinAudioDevice(HWND__* Owner) { return std::make_unique<TWinAudio>(Owner); }

const wchar_t* MciDeviceType(std::wstring_view FileName) {
  // The extension of the file part: a dot in a folder name does not count.
  const size_t Slash = FileName.find_last_of(L"\\/");
  const std::wstring_view Name = Slash == std::wstring_view::npos ? FileName : FileName.substr(Slash + 1);
  const size_t Dot = Name.rfind(L'.');
  const std::wstring_view Ext = Dot == std::wstring_view::npos ? std::wstring_view() : Name.substr(Dot);
  if (EqualsNoCase(Ext, L".wav")) return L"waveaudio";
  if (EqualsNoCase(Ext, L".mid") || EqualsNoCase(Ext, L".midi") || EqualsNoCase(Ext, L".rmi")) return L"sequencer";
  return L"mpegvideo";
}

std::wstring MciFileArgument(const std::wstring& FileName) {
  // MCI's parser has no escape for a quote inside a quoted argument.
  auto Quotable = [](const std::wstring& Name) {
    return !Name.empty() && Name.size() < MAX_PATH &&
           std::none_of(Name.begin(), Name.end(), [](wchar_t C) { return C == L'"' || C < L' '; });
  };
  if (Quotable(FileName)) return L"\"" + FileName + L"\"";
  // A long name may still have a short one that fits.
  wchar_t Short[MAX_PATH];
  const DWORD Length = GetShortPathNameW(FileName.c_str(), Short, MAX_PATH);
  if (Length == 0 || Length >= MAX_PATH) return std::wstring();
  const std::wstring ShortName(Short, Length);
  return Quotable(ShortName) ? L"\"" + ShortName + L"\"" : std::wstring();
}

}  // namespace qm
