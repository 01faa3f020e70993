// A scratch folder that is also the private per-user folder, a fake clock and a fixed seed,
// so that a saver window can be shown, driven and closed through the headless back end.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/FStndAlneScr.h"
#include "app/uSceneFixture.h"
#include "base/uClock.h"
#include "base/uRandom.h"
#include "config/uSettings.h"
#include "platform/headless/uHeadless.h"
#include "project/uSceneSetup.h"
#include "sys/uSysFiles.h"
#include "uTestSupport.h"

namespace qm::test {

class TFormTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    Dir = std::filesystem::temp_directory_path() /
          ("qm_app_" + std::to_string(SysProcessId()) + "_" + Info->test_suite_name() + "_" + Info->name());
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir / "run");
    // A runtime folder as the system makes it: the user's alone.
    std::filesystem::permissions(Dir / "run", std::filesystem::perms::owner_all);
    PrivateBase = std::make_unique<qmtest::TScopedPrivateBase>((Dir / "run").string());
    SetFixedSeed(1);
    Clock = std::make_unique<TFakeClock>(1000000);
    Scoped = std::make_unique<TScopedClock>(*Clock);
  }
  void TearDown() override {
    Form.reset();
    Scoped.reset();
    SetFixedSeed(std::nullopt);
    PrivateBase.reset();
    std::filesystem::remove_all(Dir);
  }

  std::string MakeProgram(const std::string& Name, const TFixtureScene& Scene) {
    return WritePackagedProgram(Dir, Name, Scene);
  }
  void WriteSettingsFor(const std::string& Program, TSaverSettings Settings) {
    WriteSettings(GetSettingsFileName(Program), Settings);
  }
  // Creates and shows the window on a Screen-sized display (as the desktop's background
  // with Wallpaper).
  TfmStndAlneScr& Show(const std::string& Program, int32_t ScreenW = 1024, int32_t ScreenH = 768,
                       bool Wallpaper = false) {
    Host = std::make_unique<THeadlessHost>(ScreenW, ScreenH);
    Host->Work = WorkArea;
    Form = std::make_unique<TfmStndAlneScr>(*Host, Audio, Program);
    Form->SetWallpaper(Wallpaper);
    Host->Attach(Form.get());
    Form->FormCreate();
    Form->FormShow();
    return *Form;
  }
  std::string SceneRoot() const { return PrivateBase->Folder(); }
  // The usable part of the screen that Show's host reports; empty: the whole screen.
  TRect WorkArea;

  std::filesystem::path Dir;
  std::unique_ptr<qmtest::TScopedPrivateBase> PrivateBase;
  std::unique_ptr<TFakeClock> Clock;
  std::unique_ptr<TScopedClock> Scoped;
  THeadlessAudio Audio;
  std::unique_ptr<THeadlessHost> Host;
  std::unique_ptr<TfmStndAlneScr> Form;
};

}  // namespace qm::test
