// The sound device of the Windows saver: effect players on DirectSound, the one-sound
// fallback on PlaySound, music through MCI with the device chosen by the file's type.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/uPlatform.h"

struct HWND__;

namespace qm {

// Owner is the window DirectSound's cooperative level is set on; without one the desktop
// window stands in. Never null: a system without DirectSound gives no effect players (the
// core then falls back to the simple player), one without any sound plays nothing.
std::unique_ptr<TAudioDevice> CreateWinAudioDevice(HWND__* Owner = nullptr);

// The MCI device type that plays FileName, from its extension: "waveaudio" for .wav,
// "sequencer" for .mid, .midi and .rmi, "mpegvideo" for anything else.
const wchar_t* MciDeviceType(std::wstring_view FileName);

// FileName as one quoted argument of an MCI string command, or empty when no quoting keeps
// it a single argument (a quote or a control character in it, or too long even as the short
// path name).
std::wstring MciFileArgument(const std::wstring& FileName);

}  // namespace qm
