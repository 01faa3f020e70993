/*
 * Turns the arguments and the program's own extension into one start mode and runs that mode
 * through TStartupPlatform. StandAloneScr drives it in order: ReadCommandLine, ChooseMode, the
 * instance lock (not taken for a host-managed full-screen saver or the wallpaper),
 * RemoveStaleSceneFolders, then a switch over the mode, and finally ReleaseInstanceLock only when
 * the lock was actually acquired. Preview handles are read as decimal only, while saver embed ids
 * also accept hex and must be positive. RunPreview unpacks the project into a temporary file,
 * draws its scaled background once and deletes that file.
 */
#include "app/StandAloneScr.h"

#include <cstdio>
#include <exception>

#include "base/uPaths.h"
#include "gfx/uDraw.h"
#include "package/uProjectExtractor.h"
#include "project/uQZProject.h"
#include "project/uSceneSetup.h"

namespace qm {

namespace {

// ModeArg is already upper-cased and cut to two characters, so "/sx" becomes "/S" and matches 'S',
// while "SX" matches nothing.
bool IsMode(const std::string& ModeArg, char Letter) {
  return ModeArg == std::string{'/', Letter} || ModeArg == std::string{'-', Letter} || ModeArg == std::string{Letter};
}

}  // namespace

TCommandLine ReadCommandLine(const std::vector<std::string>& Args) {
  TCommandLine Line;
  if (!Args.empty()) {
    const std::string& First = Args[0];
    // Only the first argument is tested for these flags; a later "-root" is ignored.
    if (First == "-root" || First == "--root") {
      Line.Root = true;
    } else if (First == "--wallpaper" || First == "--wallpaper=root") {
      Line.Wallpaper = true;
      Line.WallpaperRoot = First == "--wallpaper=root";
    } else if (First == "-window-id" || First == "--window-id") {
      // A missing id is kept as an empty text, which then fails the conversion.
      Line.WindowIdArg = Args.size() > 1 ? Args[1] : std::string();
    }
    // The mode text is set for every first argument, so "-root" becomes "-R" and "--wallpaper"
    // becomes "--", neither of which names a mode letter.
    Line.ModeArg = UpperCaseAscii(First);
    if (Line.ModeArg.size() > 2) Line.ModeArg.resize(2);
  }
  // HandleArg is the second argument whatever the first was, so after -window-id it holds the id
  // upper-cased; WindowIdArg keeps its original case.
  if (Args.size() > 1) Line.HandleArg = UpperCaseAscii(Args[1]);
  return Line;
}

// Order decides: wallpaper wins, and A and P are tested before the ".EXE" check so such a name
// still changes passwords and previews. Any other argument under an ".EXE" name, even "/C", gives
// the windowed saver. An empty WindowIdArg still counts, because only its presence is tested.
TStartMode ChooseMode(const TCommandLine& Line, const std::string& ProgramFile) {
  const bool Exe = UpperCaseAscii(ExtractFileExt(ProgramFile)) == ".EXE";
  const std::string& M = Line.ModeArg;
  if (Line.Wallpaper) return TStartMode::Wallpaper;
  if (IsMode(M, 'A')) return TStartMode::PasswordChange;
  if (IsMode(M, 'P')) return TStartMode::Preview;
  if (Exe) return TStartMode::SaverWindowed;
  if (IsMode(M, 'S') || Line.Root || Line.WindowIdArg) return TStartMode::SaverFullScreen;
  if (M.empty() || IsMode(M, 'C')) return TStartMode::Config;
  return TStartMode::None;
}

// Accepts an optional sign; "0x" switches to base 16 only with AllowHex, no minus sign and at
// least one character after it. "0x" alone stays decimal and fails on the 'x', and "+" alone or an
// empty text gives nullopt.
std::optional<int64_t> ParseWindowHandle(const std::string& Text, bool AllowHex) {
  size_t i = 0;
  bool Negative = false;
  int Base = 10;
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) Negative = Text[i++] == '-';
  if (AllowHex && !Negative && Text.size() > i + 2 && Text[i] == '0' && (Text[i + 1] == 'x' || Text[i + 1] == 'X')) {
    Base = 16;
    i += 2;
  }
  if (i >= Text.size()) return std::nullopt;
  // Window ids are 32-bit on the wire; anything past that is no window.
  uint64_t Value = 0;
  for (; i < Text.size(); ++i) {
    const char C = Text[i];
    int Digit;
    if (C >= '0' && C <= '9') Digit = C - '0';
    else if (Base == 16 && C >= 'a' && C <= 'f') Digit = C - 'a' + 10;
    else if (Base == 16 && C >= 'A' && C <= 'F') Digit = C - 'A' + 10;
    else return std::nullopt;
    Value = Value * static_cast<uint64_t>(Base) + static_cast<uint64_t>(Digit);
    // Checking after each digit keeps Value at or below 0xFFFFFFFF*16+15, so the uint64 never
    // wraps and the result always fits the int64.
    if (Value > 0xFFFFFFFFull) return std::nullopt;
  }
  const int64_t Signed = static_cast<int64_t>(Value);
  return Negative ? -Signed : Signed;
}

std::string InvalidIntegerMessage(const std::string& Text) {
  std::string Message(1, '\'');
  Message.append(Text).append("' is not a valid integer value");
  return Message;
}

// Returns 1 only when the window never shows or its size cannot be read. A failed load or unpack
// still returns 0, and a zero-sized window with a background draws nothing and prints nothing.
int RunPreview(const std::string& ProgramFile, int64_t Window, TPreviewTarget& Target) {
  if (!Target.WaitUntilVisible(Window)) {
    std::fprintf(stderr, "quillmere: the preview window %lld never became visible\n", static_cast<long long>(Window));
    return 1;
  }
  int32_t Width = 0, Height = 0;
  if (!Target.GetWindowSize(Window, Width, Height)) return 1;

  std::string PreviewFile;
  try {
    PreviewFile = IncludeTrailingSeparator(GetSceneTempRoot()) + PreviewFileName;
    // The header lands in the file first and is replaced at once by the project file.
    ExtractPackage(ProgramFile, {PreviewFile, PreviewFile});
    TProject Project;
    Project.LoadFromFile(PreviewFile);
    if (!Project.Background.Empty() && Width > 0 && Height > 0) {
      TBitmap32 Picture(Width, Height);
      ScaleNearest(Project.Background, Picture);
      Target.DrawPicture(Window, Picture);
    } else if (Project.Background.Empty()) {
      std::fprintf(stderr, "quillmere: no scene to preview: %s\n",
                   Project.LoadError.empty() ? "the program carries no project" : Project.LoadError.c_str());
    }
  } catch (const std::exception& E) {
    // Nothing is drawn; the host's window keeps what it shows.
    std::fprintf(stderr, "quillmere: %s\n", E.what());
  }
  // The path is empty only when building it threw, so a file left by a failed unpack is still
  // removed.
  if (!PreviewFile.empty()) DeleteFileAt(PreviewFile);
  return 0;
}

int StandAloneScr(const std::vector<std::string>& Args, const std::string& ProgramFile, TStartupPlatform& Platform) {
  const TCommandLine Line = ReadCommandLine(Args);
  const TStartMode Mode = ChooseMode(Line, ProgramFile);
  if (Mode == TStartMode::PasswordChange) {
    Platform.ChangePassword(Line.HandleArg);
    return 0;
  }

  // Under XScreenSaver's conventions the host runs one instance per monitor and ends them
  // itself: those take no lock, and each unpacks into a scene folder of its own.
  std::optional<std::string> EmbedText = Line.WindowIdArg;
  // XSCREENSAVER_WINDOW is consulted only in full-screen saver mode and only when -window-id is
  // absent.
  if (!EmbedText && Mode == TStartMode::SaverFullScreen) EmbedText = Platform.XScreenSaverWindow();
  // A windowed (".EXE") saver given -window-id still embeds but takes the lock and is not
  // host-managed.
  const bool HostManaged = Mode == TStartMode::SaverFullScreen && (Line.Root || EmbedText.has_value());

  // A wallpaper runs beside the saver and the dialog, so it takes no lock either.
  const TLockResult Lock =
      HostManaged || Mode == TStartMode::Wallpaper ? TLockResult::Unavailable : Platform.AcquireInstanceLock();
  // Unavailable goes on as if no other instance existed; only AlreadyRunning quits, and it exits
  // with code 0.
  if (Lock == TLockResult::AlreadyRunning) return 0;
  RemoveStaleSceneFolders();

  int ExitCode = 0;
  switch (Mode) {
    case TStartMode::Preview: {
      const std::optional<int64_t> Window = ParseWindowHandle(Line.HandleArg);
      if (!Window) {
        Platform.ShowError(InvalidIntegerMessage(Line.HandleArg));
        ExitCode = 1;
      } else {
        ExitCode = RunPreview(ProgramFile, *Window, Platform.PreviewTarget());
      }
      break;
    }
    case TStartMode::SaverFullScreen:
    case TStartMode::SaverWindowed: {
      std::optional<int64_t> Embed;
      if (EmbedText) {
        Embed = ParseWindowHandle(*EmbedText, true);
        // Zero and negative ids are rejected too; the break skips RunSaver but still reaches the
        // lock release below.
        if (!Embed || *Embed <= 0) {
          Platform.ShowError(InvalidIntegerMessage(*EmbedText));
          ExitCode = 1;
          break;
        }
      }
      ExitCode = Platform.RunSaver(ProgramFile, SaverTitle, Embed, HostManaged);
      break;
    }
    case TStartMode::Config:
      ExitCode = Platform.RunConfig(ProgramFile);
      break;
    case TStartMode::Wallpaper:
      ExitCode = Platform.RunWallpaper(ProgramFile, SaverTitle, Line.WallpaperRoot);
      break;
    // TStartMode::None runs nothing and exits with 0.
    default:
      break;
  }
  if (Lock == TLockResult::Acquired) Platform.ReleaseInstanceLock();
  return ExitCode;
}

}  // namespace qm
