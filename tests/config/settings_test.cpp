#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "config/uSettings.h"
#include "uTestSupport.h"

using namespace qm;
using namespace qmtest;

TEST(Settings, FileNameReplacesTheLastExtension) {
  struct TCase {
    const char* Program;
    const char* Settings;
  } cases[] = {
      {"D:\\Savers\\Lake.scr", "D:\\Savers\\Lake.ini"},
      {"D:\\Savers\\my.lake.scr", "D:\\Savers\\my.lake.ini"},
      {"D:\\Savers\\LAKE", "D:\\Savers\\.ini"},
      {"/opt/savers/Lake.exe", "/opt/savers/Lake.ini"},
      {"/opt/my.savers/LAKE", "/opt/my.savers/.ini"},
      {"Lake.scr", "Lake.ini"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetSettingsFileName(c.Program), c.Settings) << c.Program;
}

TEST(Settings, IntegerText) {
  struct TCase {
    const char* Text;
    std::optional<int32_t> Value;
  } cases[] = {
      {"30", 30},          {"-5", -5},          {"+7", 7},          {"0x1E", 30},
      {"0X1e", 30},        {"$1E", 30},         {"$FFFFFFFF", -1},  {"0x", std::nullopt},
      {"$", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}, {"1.5", std::nullopt},
      {"-", std::nullopt}, {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"2147483648", std::nullopt},
      {"$123456789", std::nullopt}, {"-$1E", std::nullopt}, {"0x0x1", std::nullopt}, {"12 ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSettingsInteger(c.Text), c.Value) << '"' << c.Text << '"';
}

TEST(Settings, MissingFileGivesDefaultsAndIsNotCreated) {
  TTempDir dir;
  for (bool music : {false, true}) {
    TSaverSettings s = ReadSettings(dir.File("Lake.ini"), music);
    EXPECT_EQ(s.Speed, 100);
    EXPECT_TRUE(s.Stretch);
    EXPECT_FALSE(s.Proportional);
    EXPECT_TRUE(s.Sound);
    EXPECT_EQ(s.Music, music);
  }
  EXPECT_FALSE(PathExists(dir.File("Lake.ini")));
}

TEST(Settings, ReadsValuesWithTheirRules) {
  struct TCase {
    const char* Text;
    TSaverSettings Expected;
  } cases[] = {
      {"[Config]\r\nSpeed=0x1E\r\nStretch=2\r\nProportional=-1\r\nSound=0\r\nMusic=0\r\n", {30, true, true, false, false}},
      {"[config]\nspeed = 55\nSTRETCH=0\n", {55, false, false, true, false}},
      {"[Config]\nSpeed=abc\nStretch=\nSound=yes\n", {100, true, false, true, false}},
      {"[Config]\nSpeed=\n", {100, true, false, true, false}},
      {"[Other]\nSpeed=20\n[Config]\nMusic=1\n", {100, true, false, true, true}},
      {"Speed=20\n", {100, true, false, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TTempDir dir;
    WriteFileText(dir.File("s.ini"), c.Text);
    TSaverSettings s = ReadSettings(dir.File("s.ini"), false);
    EXPECT_EQ(s.Speed, c.Expected.Speed);
    EXPECT_EQ(s.Stretch, c.Expected.Stretch);
    EXPECT_EQ(s.Proportional, c.Expected.Proportional);
    EXPECT_EQ(s.Sound, c.Expected.Sound);
    EXPECT_EQ(s.Music, c.Expected.Music);
  }
}

TEST(Settings, WriteCreatesTheFileWithExactlyFiveKeys) {
  TTempDir dir;
  WriteSettings(dir.File("Lake.ini"), {45, false, true, false, true});
  EXPECT_EQ(ReadFileText(dir.File("Lake.ini")),
            "[Config]\r\nSpeed=45\r\nStretch=0\r\nProportional=1\r\nSound=0\r\nMusic=1\r\n");
  TSaverSettings s = ReadSettings(dir.File("Lake.ini"), false);
  EXPECT_EQ(s.Speed, 45);
  EXPECT_FALSE(s.Stretch);
  EXPECT_TRUE(s.Proportional);
  EXPECT_FALSE(s.Sound);
  EXPECT_TRUE(s.Music);
}

TEST(Settings, WriteReplacesInPlaceAndKeepsForeignLines) {
  TTempDir dir;
  const std::string before =
      "; my notes\r\n"
      "[Window]\r\n"
      "Speed=999\r\n"
      "\r\n"
      "[config]\r\n"
      "sound = 1\r\n"
      "Extra=keep\r\n"
      "speed=0x1E\r\n"
      "\r\n"
      "[Last]\r\n"
      "A=1";
  WriteFileText(dir.File("s.ini"), before);
  WriteSettings(dir.File("s.ini"), {200, true, false, false, false});
  EXPECT_EQ(ReadFileText(dir.File("s.ini")),
            "; my notes\r\n"
            "[Window]\r\n"
            "Speed=999\r\n"
            "\r\n"
            "[config]\r\n"
            "Sound=0\r\n"
            "Extra=keep\r\n"
            "Speed=200\r\n"
            "Stretch=1\r\n"
            "Proportional=0\r\n"
            "Music=0\r\n"
            "\r\n"
            "[Last]\r\n"
            "A=1");
  // A second write changes values only.
  WriteSettings(dir.File("s.ini"), {10, false, false, false, true});
  TSaverSettings s = ReadSettings(dir.File("s.ini"), false);
  EXPECT_EQ(s.Speed, 10);
  EXPECT_TRUE(s.Music);
  EXPECT_NE(ReadFileText(dir.File("s.ini")).find("[Window]\r\nSpeed=999\r\n"), std::string::npos);
}

TEST(Settings, WriteAppendsTheSectionWhenMissing) {
  TTempDir dir;
  WriteFileText(dir.File("s.ini"), "[Other]\nKey=v");
  WriteSettings(dir.File("s.ini"), {100, true, false, true, true});
  EXPECT_EQ(ReadFileText(dir.File("s.ini")),
            "[Other]\nKey=v\r\n[Config]\r\nSpeed=100\r\nStretch=1\r\nProportional=0\r\nSound=1\r\nMusic=1\r\n");
}

TEST(Settings, RefusedWriteThrowsWithThePath) {
  TTempDir dir;
  const std::string path = dir.File("no-such-folder/Lake.ini");
  try {
    WriteSettings(path, TSaverSettings{});
    FAIL() << "no exception";
  } catch (const EWriteError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
  }
  // A folder in the file's place is refused and left alone.
  ::mkdir(dir.File("Lake.ini").c_str(), 0700);
  EXPECT_THROW(WriteSettings(dir.File("Lake.ini"), TSaverSettings{}), EWriteError);
  EXPECT_TRUE(PathExists(dir.File("Lake.ini")));
}
