// The Sounds tab: the sound effects with their timing, the start sound and the music, and
// hearing them.
#include "FStudioWidgets.h"

#include <SDL.h>

#include "base/uPaths.h"

namespace qzstudio {

// Builds eight fixed rows, each bound to one index of Scene.Sounds. The group starts hidden so
// that the tabs show the Water tab first.
void TStudioWindow::BuildSoundsTab(int X, int Y, int W, int H) {
  auto* g = new Fl_Group(X, Y, W, H, "Sounds");
  g->labelsize(12);
  g->hide();
  auto* head = new Fl_Box(X + 8, Y + 4, W - 16, 18, "Slot  File                                       Play                 Min    Max");
  head->labelsize(11);
  head->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  int y = Y + 24;
  // SyncSoundsTab reads Scene.Sounds[i] for each of these rows, so the scene's Sounds must hold at
  // least eight entries.
  for (int i = 0; i < 8; ++i) {
    // The labels are static because an Fl_Output label keeps the pointer rather than a copy.
    static const char* numbers[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
    TSoundRow r;
    r.File = new Fl_Output(X + 24, y, 170, 22, numbers[i]);
    r.File->labelsize(12);
    r.File->textsize(11);
    auto* pick = new Fl_Button(X + 196, y, 24, 22, "...");
    auto* clear = new Fl_Button(X + 221, y, 22, 22, "x");
    r.Mode = new Fl_Choice(X + 246, y, 96, 22);
    r.Mode->textsize(11);
    r.Mode->add("Loop|Random|Every");
    r.Min = new Fl_Value_Input(X + 345, y, 44, 22);
    r.Max = new Fl_Value_Input(X + 391, y, 44, 22);
    for (Fl_Value_Input* v : {r.Min, r.Max}) {
      // Min and Max are seconds, from none up to one day (86400).
      v->bounds(0, 86400);
      v->step(1);
      v->textsize(11);
      v->when(FL_WHEN_ENTER_KEY | FL_WHEN_RELEASE);
    }
    auto* play = new Fl_Button(X + 438, y, 60, 22, "Hear");
    for (Fl_Widget* b : std::initializer_list<Fl_Widget*>{pick, clear, play}) b->labelsize(11);
    // The slot is captured by value, so each row's callbacks always edit their own index.
    const size_t slot = static_cast<size_t>(i);
    // Changes coming from SyncControls are ignored through FSyncing. Each edit becomes its own
    // undo step, and the controls are resynced because the partition can move entries between
    // rows. For example, with files in slots 1 to 3, clearing slot 2 gives slot 1, then the old
    // slot 3, then the empty entry.
    auto edit = [this, slot](const std::function<void(TSoundEntry&)>& Change, const char* Label) {
      if (FSyncing) return;
      Editor.ChangeSettings(Label, [&](TStudioScene& S) {
        Change(S.Sounds[slot]);
        // Used slots come first: the player stops at the first free one.
        std::stable_partition(S.Sounds.begin(), S.Sounds.end(), [](const TSoundEntry& E) { return !E.File.empty(); });
      });
      Editor.EndSettingsGesture();
      SyncControls();
    };
    auto bind = [this](Fl_Widget* Wd, std::function<void()> Fn) { Bind(Wd, std::move(Fn)); };
    bind(pick, [this, edit] {
      const std::string f = PickFile("Sound (WAV)", "Sounds (*.wav)", FLastDir, false);
      // A cancelled picker returns an empty string, which leaves the scene untouched.
      if (!f.empty()) edit([&](TSoundEntry& E) { E.File = f; }, "Sound file");
    });
    // The reset entry has an empty File, so the partition moves it after the used slots.
    bind(clear, [edit] { edit([](TSoundEntry& E) { E = TSoundEntry{}; }, "Remove sound"); });
    // The row is captured by value; only its widget pointers are copied, and those live as long as
    // the window.
    bind(r.Mode, [edit, r] { edit([&](TSoundEntry& E) { E.PlayMode = r.Mode->value(); }, "Sound play mode"); });
    // The typed value is truncated to a whole number of seconds.
    bind(r.Min, [edit, r] { edit([&](TSoundEntry& E) { E.MinSeconds = static_cast<int32_t>(r.Min->value()); }, "Sound interval"); });
    bind(r.Max, [edit, r] { edit([&](TSoundEntry& E) { E.MaxSeconds = static_cast<int32_t>(r.Max->value()); }, "Sound interval"); });
    // The file is read at click time, so after a reorder the button plays whatever now sits in
    // this slot.
    bind(play, [this, slot] { Hear(Editor.Scene.Sounds[slot].File, false); });
    FSoundRows.push_back(r);
    y += 26;
  }
  y += 8;
  FHeadSound = new Fl_Output(X + 90, y, 250, 22, "Extra loop");
  FMusic = new Fl_Output(X + 90, y + 30, 250, 22, "Music");
  for (Fl_Output* o : {FHeadSound, FMusic}) {
    o->labelsize(12);
    o->textsize(11);
  }
  auto button = [&](int Bx, int By, int Bw, const char* Label, std::function<void()> Fn) {
    auto* b = new Fl_Button(Bx, By, Bw, 22, Label);
    b->labelsize(11);
    Bind(b, std::move(Fn));
  };
  button(X + 344, y, 24, "...", [this] {
    const std::string f = PickFile("Looping sound (WAV)", "Sounds (*.wav)", FLastDir, false);
    if (f.empty()) return;
    // Unlike the rows, these edits need no FSyncing check, because buttons are never set by a
    // sync.
    Editor.ChangeSettings("Extra loop", [&](TStudioScene& S) { S.HeadSound = f; });
    SyncControls();
  });
  button(X + 369, y, 22, "x", [this] {
    Editor.ChangeSettings("Extra loop", [](TStudioScene& S) { S.HeadSound.clear(); });
    SyncControls();
  });
  button(X + 438, y, 60, "Hear", [this] { Hear(Editor.Scene.HeadSound, false); });
  button(X + 344, y + 30, 24, "...", [this] {
    const std::string f = PickFile("Music", "Music (*.{wav,ogg,mp3,mid,midi})", FLastDir, false);
    if (f.empty()) return;
    Editor.ChangeSettings("Music", [&](TStudioScene& S) { S.MusicFile = f; });
    SyncControls();
  });
  button(X + 369, y + 30, 22, "x", [this] {
    Editor.ChangeSettings("Music", [](TStudioScene& S) { S.MusicFile.clear(); });
    SyncControls();
  });
  // Stop affects only the music. Before the first Hear there is no audio object, and so nothing to
  // stop.
  button(X + 392, y + 30, 44, "Stop", [this] {
    if (FAudio) FAudio->CloseMusic();
  });
  button(X + 438, y + 30, 60, "Hear", [this] { Hear(Editor.Scene.MusicFile, true); });
  g->end();
}

// An empty name does nothing. A name that cannot be resolved or found reports an error. Audio
// starts on the first sound heard, and if it fails FAudio stays null, so the next Hear tries
// again.
void TStudioWindow::Hear(const std::string& Name, bool Music) {
  if (Name.empty()) return;
  const std::string path = Editor.Scene.ResolvePath(Name);
  if (path.empty() || !qm::FileExists(path)) {
    ShowError(Name + ": the file cannot be found.");
    return;
  }
  if (!FAudio) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      ShowError(std::string("No sound device: ") + SDL_GetError());
      return;
    }
    FAudio = std::make_unique<qm::TSdlAudio>();
    FAudio->OpenInBackground();
  }
  if (Music) {
    // The current music is closed first, so only one piece of music plays at a time.
    FAudio->CloseMusic();
    FAudio->OpenMusic(path);
  } else {
    FAudio->PlaySimple(path, false);
  }
}

void TStudioWindow::SyncSoundsTab() {
  const TStudioScene& s = Editor.Scene;
  for (size_t i = 0; i < FSoundRows.size(); ++i) {
    const TSoundEntry& e = s.Sounds[i];
    FSoundRows[i].File->value(e.File.c_str());
    // The choice has three items (Loop, Random, Every). An out-of-range stored mode, such as 5,
    // shows as Every without changing the scene.
    FSoundRows[i].Mode->value(std::clamp(e.PlayMode, 0, 2));
    FSoundRows[i].Min->value(e.MinSeconds);
    FSoundRows[i].Max->value(e.MaxSeconds);
  }
  FHeadSound->value(s.HeadSound.c_str());
  FMusic->value(s.MusicFile.c_str());
}

}  // namespace qzstudio
