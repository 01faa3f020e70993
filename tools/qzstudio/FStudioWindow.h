// The editor's window on FLTK: menus, the painting canvas, the tool column, the live preview
// and the settings tabs. Everything it does goes through TStudioEditor.
#pragma once
#include <string>

namespace qzstudio {

// Runs the editor until its window closes; Path, when not empty, is a picture, scene folder,
// project file or packaged program to open first. Returns the process's exit code.
int RunStudio(const std::string& Path);

}  // namespace qzstudio
