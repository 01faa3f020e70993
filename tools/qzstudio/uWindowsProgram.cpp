/*
 * Checks whether the Windows program file exists and turns its absence into a menu label that
 * carries the reason.
 */
#include "uWindowsProgram.h"

#include "base/uPaths.h"

namespace qzstudio {

std::string WindowsProgramMissing(const std::string& Program) {
  if (qm::FileExists(Program)) return {};
  return "needs " + Program + ": build it with scripts/build-windows";
}

std::string BuildWindowsLabel(const std::string& Program) {
  const std::string Reason = WindowsProgramMissing(Program);
  if (Reason.empty()) return "Build for &Windows...";
  std::string Label = "Build for Windows (";
  // Each '&' is doubled, so "a&b" becomes "a&&b".
  for (char c : Reason) {
    if (c == '&') Label += '&';
    Label += c;
  }
  return Label + ")";
}

}  // namespace qzstudio
