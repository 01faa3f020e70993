// The change of the saver password belongs to the system: its MPR.DLL offers the dialog
// through PwdChangePasswordA. Systems without that entry have nothing to change.
#pragma once
#include <string>

namespace qm {

enum class TPasswordChange {
  NoLibrary,      // the library did not load: nothing done
  NoEntry,        // it has no PwdChangePasswordA: nothing done
  InvalidHandle,  // the entry exists but the window handle is no integer: nothing called
  Called          // the entry ran (its answer is not used)
};

// Loads LibraryPath, and when it offers PwdChangePasswordA calls it for the provider
// "SCRSAVE" with the parent window HandleArg (decimal) and two zeros.
TPasswordChange ChangeSaverPassword(const std::wstring& LibraryPath, const std::string& HandleArg);

}  // namespace qm
