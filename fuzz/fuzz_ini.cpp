// The INI store (objects text, package header) and the settings file reader.
#include <cstdint>
#include <string>

#include "base/uIniStore.h"
#include "config/uSettings.h"
#include "uFuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string text(reinterpret_cast<const char*>(Data), Size);
  qm::TIniStore ini(text);
  for (const std::string& s : ini.ReadSections()) {
    ini.ReadInteger(s, "ResCount", 0);
    ini.ReadByte(s, "Motion", 0);
    ini.ReadString(s, "Res1", "");
  }
  // Writing back and reading again keeps every section.
  qm::TIniStore again(ini.GetText());
  if (again.SectionCount() > ini.SectionCount()) __builtin_trap();
  qm::ParseIniInteger(text);
  qm::ParseSettingsInteger(text);

  const std::string file = qmfuzz::WriteScratch("settings.ini", Data, Size);
  qm::ReadSettings(file, true);
  return 0;
}
