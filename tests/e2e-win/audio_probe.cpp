// audio_probe: drives the Windows sound device the way the saver does, for
// tests/e2e-win/sound.sh, which records what reaches the sound card and measures it.
//
//   audio_probe effects A.wav B.wav
//       The core's sound player over the device; needs its DirectSound mode. Plays A once;
//       0.4 s later plays B looping and A again (which must not restart A); stops everything
//       1.2 s after that.
//   audio_probe fallback A.wav B.wav
//       The same player where DirectSound is missing; needs its fallback mode. Plays A
//       looping, asks for B (which this mode never plays), stops everything after 2.5 s.
//   audio_probe music FILE SECONDS [FILE SECONDS]...
//       On one device, for each FILE in turn: opens it as music, prints "open 1" or
//       "open 0", waits SECONDS and closes it.
//   audio_probe checks DIR
//       Checks that need no recording, on fixture files written into DIR; prints one line
//       per check and "N passed, N failed".
// Prints "mode directsound" or "mode fallback" where the player is made, and how long the
// device took to make the players or to open music (figures for the report, not checked). Exit codes: 0 done,
// 1 a check failed, 2 wrong arguments, 3 the player is not in the mode asked for.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/uWinAudio.h"
#include "platform/win32/uWinText.h"
#include "sound/uSoundEffect.h"

#include <windows.h>
#include <shellapi.h>

namespace {

using namespace qm;

void Wait(double Seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(Seconds)); }

double MsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
}

bool MakeEffects(TAudioDevice& Device, std::unique_ptr<TSoundEffect>& Effects, TSoundMode Wanted) {
  const auto Start = std::chrono::steady_clock::now();
  Effects = std::make_unique<TSoundEffect>(Device);
  std::printf("mode %s\nplayers took %.0f ms\n", Effects->Mode() == smDirectSound ? "directsound" : "fallback",
              MsSince(Start));
  std::fflush(stdout);
  return Effects->Mode() == Wanted;
}

int RunEffects(const std::string& A, const std::string& B) {
  auto Device = CreateWinAudioDevice();
  std::unique_ptr<TSoundEffect> Effects;
  if (!MakeEffects(*Device, Effects, smDirectSound)) return 3;
  Effects->AddSound(A);
  Effects->AddSound(B);
  Effects->Play(0, false);
  Wait(0.4);
  Effects->Play(1, true);
  Effects->Play(0, false);
  Wait(1.2);
  Effects->StopAll();
  Wait(0.3);
  return 0;
}

int RunFallback(const std::string& A, const std::string& B) {
  auto Device = CreateWinAudioDevice();
  std::unique_ptr<TSoundEffect> Effects;
  if (!MakeEffects(*Device, Effects, smFallback)) return 3;
  Effects->AddSound(A);
  Effects->AddSound(B);
  Effects->Play(0, true);
  Effects->Play(1, false);
  Wait(2.5);
  Effects->StopAll();
  Wait(0.3);
  return 0;
}

int RunMusic(const std::vector<std::string>& Steps) {
  auto Device = CreateWinAudioDevice();
  for (size_t i = 0; i + 1 < Steps.size(); i += 2) {
    const auto Start = std::chrono::steady_clock::now();
    const bool Open = Device->OpenMusic(Steps[i]);
    std::printf("open %d\nopen took %.0f ms\n", Open ? 1 : 0, MsSince(Start));
    std::fflush(stdout);
    Wait(std::atof(Steps[i + 1].c_str()));
    Device->CloseMusic();
  }
  return 0;
}

// ---- checks ---------------------------------------------------------------------------------

void WriteFile(const std::string& Name, const std::string& Bytes) {
  std::ofstream Out(Name, std::ios::binary);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

std::string Le(uint32_t Value, int Bytes) {
  std::string Out;
  for (int i = 0; i < Bytes; ++i) Out += static_cast<char>((Value >> (8 * i)) & 0xFF);
  return Out;
}

// A RIFF WAVE file; DataBytes is what the header claims, Samples what follows it.
std::string Wave(uint16_t Format, uint16_t Channels, uint16_t Bits, uint32_t DataBytes, uint32_t Samples,
                 const std::string& Extra = std::string()) {
  const uint32_t Rate = 22050;
  const uint32_t Block = Channels * Bits / 8u;
  std::string Fmt = Le(Format, 2) + Le(Channels, 2) + Le(Rate, 4) + Le(Rate * Block, 4) + Le(Block, 2) + Le(Bits, 2);
  std::string Body =
      "WAVE" + std::string("fmt ") + Le(16, 4) + Fmt + Extra + "data" + Le(DataBytes, 4) + std::string(Samples, '\x10');
  return "RIFF" + Le(static_cast<uint32_t>(Body.size()), 4) + Body;
}

struct TCheck {
  std::string Name;
  std::function<bool()> Run;
};

int RunChecks(const std::string& Dir) {
  auto Device = CreateWinAudioDevice();
  const std::string Good = Dir + "\\good.wav";
  const std::string Good24 = Dir + "\\good24.wav";
  const std::string Odd = Dir + "\\odd chunk.wav";
  const std::string Adpcm = Dir + "\\adpcm.wav";
  const std::string Truncated = Dir + "\\truncated.wav";
  const std::string Empty = Dir + "\\empty.wav";
  const std::string Text = Dir + "\\text.wav";
  WriteFile(Good, Wave(1, 2, 16, 8820, 8820));
  WriteFile(Good24, Wave(1, 6, 24, 18 * 2205, 18 * 2205));
  // A chunk of odd length before the data: its pad byte must be skipped.
  WriteFile(Odd, Wave(1, 1, 8, 2205, 2205, "LIST" + Le(3, 4) + "abc" + std::string(1, '\0')));
  WriteFile(Adpcm, Wave(2, 1, 4, 1000, 1000));
  WriteFile(Truncated, Wave(1, 2, 16, 8820, 100));
  WriteFile(Empty, Wave(1, 2, 16, 0, 0));
  WriteFile(Text, "RIFF is a word, not a file");

  // Probing DirectSound once: the player checks need it, the rest do not.
  std::unique_ptr<TSoundPlayer> First = Device->CreatePlayer(0);
  const bool HaveDirectSound = First != nullptr;
  std::printf("directsound %s\n", HaveDirectSound ? "yes" : "no");

  auto Loads = [&](const std::string& File) {
    auto Player = Device->CreatePlayer(1);
    if (!Player) return false;
    try {
      Player->LoadFromFile(File);
    } catch (const std::runtime_error&) {
      return false;
    }
    return Player->HasSound();
  };

  std::vector<TCheck> Checks = {
      {"device types by extension",
       [] {
         const std::pair<const wchar_t*, const wchar_t*> Cases[] = {
             {L"C:\\a\\music.wav", L"waveaudio"},   {L"C:\\a\\music.WAV", L"waveaudio"}, {L"music.mid", L"sequencer"},
             {L"x\\music.Midi", L"sequencer"},      {L"music.rmi", L"sequencer"},        {L"music.mp3", L"mpegvideo"},
             {L"music.ogg", L"mpegvideo"},          {L"C:\\a.wav\\music", L"mpegvideo"}, {L"music", L"mpegvideo"},
             {L"C:/b.mid/music.wma", L"mpegvideo"},
         };
         bool Ok = true;
         for (const auto& [Name, Type] : Cases)
           if (std::wstring(MciDeviceType(Name)) != Type) {
             std::printf("  %ls: %ls, expected %ls\n", Name, MciDeviceType(Name), Type);
             Ok = false;
           }
         return Ok;
       }},
      {"file names quoted as one argument",
       [] {
         return MciFileArgument(L"C:\\My Music\\a b.mp3") == L"\"C:\\My Music\\a b.mp3\"" &&
                MciFileArgument(L"C:\\x\\alias y type waveaudio.wav") == L"\"C:\\x\\alias y type waveaudio.wav\"";
       }},
      {"names no quoting can hold refused",
       [] {
         return MciFileArgument(L"C:\\x\\a\" alias b.mp3").empty() && MciFileArgument(L"C:\\x\\a\nb.mp3").empty() &&
                MciFileArgument(L"").empty() && MciFileArgument(L"C:\\" + std::wstring(300, L'x') + L".mp3").empty();
       }},
      {"no player outside 0..7", [&] { return !Device->CreatePlayer(-1) && !Device->CreatePlayer(8); }},
      {"music that cannot open is refused",
       [&] {
         return !Device->OpenMusic("") && !Device->OpenMusic(Dir + "\\missing.mp3") && !Device->OpenMusic(Dir) &&
                !Device->OpenMusic(Dir + "\\music");
       }},
      {"a wave file MCI cannot read does not open", [&] { return !Device->OpenMusic(Text); }},
  };
  if (HaveDirectSound) {
    const std::vector<TCheck> PlayerChecks = {
        {"all eight players",
         [&] {
           std::vector<std::unique_ptr<TSoundPlayer>> Players;
           for (int i = 0; i < 8; ++i) Players.push_back(Device->CreatePlayer(i));
           for (auto& Player : Players)
             if (!Player || Player->HasSound()) return false;
           return true;
         }},
        {"PCM wave files load", [&] { return Loads(Good) && Loads(Good24) && Loads(Odd); }},
        {"what is not PCM wave is refused",
         [&] {
           return !Loads(Adpcm) && !Loads(Truncated) && !Loads(Empty) && !Loads(Text) && !Loads(Dir + "\\no.wav");
         }},
        {"a failed load keeps the sound held",
         [&] {
           auto Player = Device->CreatePlayer(2);
           Player->LoadFromFile(Good);
           try {
             Player->LoadFromFile(Text);
             return false;
           } catch (const std::runtime_error&) {
           }
           return Player->HasSound();
         }},
        {"play, volume and stop without a sound do nothing",
         [&] {
           auto Player = Device->CreatePlayer(3);
           Player->SetVolume(-800);
           Player->Play(true);
           Player->Stop();
           return !Player->HasSound();
         }},
    };
    Checks.insert(Checks.end(), PlayerChecks.begin(), PlayerChecks.end());
  }
  int Passed = 0, Failed = 0;
  for (const TCheck& Check : Checks) {
    bool Ok = false;
    try {
      Ok = Check.Run();
    } catch (const std::exception& E) {
      std::printf("  %s\n", E.what());
    }
    std::printf("%s %s\n", Ok ? "ok  " : "FAIL", Check.Name.c_str());
    (Ok ? Passed : Failed)++;
  }
  std::printf("%d passed, %d failed\n", Passed, Failed);
  return Failed == 0 ? 0 : 1;
}

}  // namespace

int main() {
  // The arguments as UTF-8, whatever the system's code page.
  std::vector<std::string> Args;
  int Count = 0;
  if (wchar_t** Wide = CommandLineToArgvW(GetCommandLineW(), &Count)) {
    for (int i = 1; i < Count; ++i) Args.push_back(WideToUtf8(Wide[i]));
    LocalFree(Wide);
  }
  try {
    if (Args.size() == 3 && Args[0] == "effects") return RunEffects(Args[1], Args[2]);
    if (Args.size() == 3 && Args[0] == "fallback") return RunFallback(Args[1], Args[2]);
    if (Args.size() >= 3 && Args.size() % 2 == 1 && Args[0] == "music")
      return RunMusic(std::vector<std::string>(Args.begin() + 1, Args.end()));
    if (Args.size() == 2 && Args[0] == "checks") return RunChecks(Args[1]);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "audio_probe: %s\n", E.what());
    return 1;
  }
  std::fprintf(stderr, "usage: audio_probe effects|fallback A.wav B.wav | music FILE SECONDS... | checks DIR\n");
  return 2;
}
