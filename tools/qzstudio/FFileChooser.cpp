// The file chooser of the editor: FLTK's Fl_File_Chooser with its name field guarded.
// Provides: ChooseFile.
// The chooser reacts to every key typed into its name field: at a '/' it changes to the
// folder typed so far and writes that folder back into the field, and it completes a name
// inline. Two of those reactions garble a path typed from the start: a leading '/' takes it
// to its list of file systems and empties the field (the '/' is lost), and writing a folder
// back into the field leaves the cursor where it was, so that what follows is typed into the
// middle with the rest left after the cursor. The guard lets the chooser react (its list
// follows the typing, its completion is offered) but keeps what the user typed: a change that
// does not extend the typed text is undone, and text the chooser added without selecting it
// puts the cursor after it.
// Leaves out: the desktop's own chooser (GTK's would bring D-Bus and a second toolkit).
#include "FFileChooser.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Window.H>

#include "base/uPaths.h"

namespace qzstudio {
namespace {

// The chooser's own handling of its name field, which the guard calls.
struct TNameFieldGuard {
  Fl_Callback* Chooser = nullptr;
  void* ChooserData = nullptr;
};

void OnNameField(Fl_Widget* W, void* Data) {
  auto* guard = static_cast<TNameFieldGuard*>(Data);
  auto* field = static_cast<Fl_Input*>(W);
  const std::string typed = field->value() ? field->value() : "";
  const int position = field->position(), mark = field->mark();
  guard->Chooser(W, guard->ChooserData);
  const std::string now = field->value() ? field->value() : "";
  if (now == typed) return;
  if (now.compare(0, typed.size(), typed) == 0) {
    // Completed (the addition selected, for the next key to replace) or a folder's '/'
    // added: the cursor goes after an addition that is not selected.
    if (field->mark() == field->position()) field->position(static_cast<int>(now.size()));
    return;
  }
  field->value(typed.c_str());
  field->position(position, mark);
}

Fl_File_Input* FindNameField(Fl_Group& G) {
  for (int i = 0; i < G.children(); ++i) {
    Fl_Widget* c = G.child(i);
    if (auto* f = dynamic_cast<Fl_File_Input*>(c)) return f;
    if (Fl_Group* g = c->as_group())
      if (Fl_File_Input* f = FindNameField(*g)) return f;
  }
  return nullptr;
}

}  // namespace

std::string ChooseFile(const char* Title, const char* Pattern, const std::string& Start, bool Create, bool Folder) {
  const std::string dir = Start.empty() || Start.back() == '/' ? Start : qm::ExtractFilePath(Start);
  int type = Create ? Fl_File_Chooser::CREATE : Fl_File_Chooser::SINGLE;
  if (Folder) type |= Fl_File_Chooser::DIRECTORY;
  Fl_File_Chooser chooser(dir.empty() ? "." : dir.c_str(), Pattern, type, Title);
  chooser.preview(0);
  // The name field is the chooser's only file input; its window is the one of its public
  // New Folder button.
  TNameFieldGuard guard;
  if (Fl_Window* w = chooser.newButton->window())
    if (Fl_File_Input* field = FindNameField(*w)) {
      guard.Chooser = field->callback();
      guard.ChooserData = field->user_data();
      if (guard.Chooser) field->callback(OnNameField, &guard);
    }
  if (!Start.empty() && Start.back() != '/') chooser.value(Start.c_str());
  chooser.show();
  while (chooser.shown()) Fl::wait();
  if (!chooser.value()) return {};
  std::string v = chooser.value();
  if (Folder)
    while (v.size() > 1 && v.back() == '/') v.pop_back();
  return v;
}

}  // namespace qzstudio
