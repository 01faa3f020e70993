// Installing a built saver where the Linux screen saver hosts look for it: XScreenSaver (a
// line in the programs list of ~/.xscreensaver), mate-screensaver and xfce4-screensaver (a
// desktop entry in applications/screensavers/). The texts are pure functions; the file work
// is InstallSaver and UninstallSaver.
#pragma once
#include <string>
#include <vector>

namespace qzscene {

// The name a saver is installed under: "quillmere-", the title's Latin letters and digits in
// lower case (every other run of characters one '-'; "scene" when none are left), then '-' and
// six hex digits of a hash of the whole title; at most 64 characters in all. Folding case and
// dropping other scripts makes many titles look alike ("My Scene", "MY SCENE!", any title in
// Japanese), and the hash keeps their savers apart. The prefix keeps it clear of the hosts' own
// savers.
std::string InstalledName(const std::string& Title);

// The desktop entry by which mate-screensaver and xfce4-screensaver list the saver Program
// (an absolute path), valid by desktop-file-validate whatever the title and description hold.
std::string SaverDesktopEntry(const std::string& Title, const std::string& Description, const std::string& Program);

// The description by which XScreenSaver's settings show the saver Name (its file name): the
// label Title and the scene's Description, in UTF-8 with XML's special characters escaped
// and control characters left out. It is read only from XScreenSaver's own configuration
// folder; there is none for a user's savers.
std::string XScreenSaverDescription(const std::string& Name, const std::string& Title, const std::string& Description);

// The line of XScreenSaver's programs list that runs Program under the label Title, with its
// continuation: `  "Title" Program -root \n\` and a line break.
std::string XScreenSaverProgramsLine(const std::string& Title, const std::string& Program);

// Text (a ~/.xscreensaver) with Line added first to its programs list, in Result. False when
// the text has no programs list.
bool AddProgramsLine(const std::string& Text, const std::string& Line, std::string& Result);
// A user's ~/.xscreensaver holding just the programs list of XScreenSaver's own defaults
// (the text of its app-defaults file), so that the stock savers stay listed beside a new one.
// Empty when the defaults hold no programs list.
std::string ProgramsFromDefaults(const std::string& AppDefaults);

struct TInstallOptions {
  bool System = false;      // for everyone; otherwise for the user whose home is Home
  std::string Home;         // the user's home folder
  std::string DestDir;      // prepended to every system path (a staging root); empty: none
  std::string AppDefaults = "/etc/X11/app-defaults/XScreenSaver";
  bool Replace = false;     // a saver of another scene under the same name may be replaced
};

// Where an installed saver's pieces go.
struct TInstallPlaces {
  std::string Program;          // the saver itself
  std::string Installed;        // where it runs from once installed (Program without DestDir)
  std::string Entry;            // its desktop entry; empty for a user's own install
  std::string Description;      // its description for XScreenSaver's settings; likewise
  std::string XScreenSaver;     // the user's ~/.xscreensaver; empty with System
  std::string Backup;           // the copy of ~/.xscreensaver from before the install
};
TInstallPlaces InstallPlaces(const std::string& Name, const TInstallOptions& Options);

// Installs the built saver Saver; returns the installed name. Messages for the user (what
// went where, what was left alone) are added to Report. Throws std::runtime_error with the
// reason when the saver carries no scene, a place is taken by a file it did not install, or a
// saver of another scene (another title) is installed under the name and Replace is not set;
// a saver of the same scene is replaced.
std::string InstallSaver(const std::string& Saver, const TInstallOptions& Options, std::string& Report);
// A saver found where InstallSaver puts them.
struct TInstalledSaver {
  std::string Name;     // its file name, the installed name
  std::string Title;    // its scene's title; empty when the scene does not load
  bool System = false;  // installed for everyone
  std::string Program;  // the file
};
// The savers installed for the user whose home is Options.Home (none without a home) and for
// everyone (under Options.DestDir; the package's own among them), the user's first, each in
// the order of their names. Options.System is not looked at.
std::vector<TInstalledSaver> InstalledSavers(const TInstallOptions& Options);

// Takes away what InstallSaver put in place for Name. Throws std::runtime_error when nothing
// of it is installed, or Name is no installed name.
void UninstallSaver(const std::string& Name, const TInstallOptions& Options, std::string& Report);

}  // namespace qzscene
