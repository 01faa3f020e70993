/*
 * Checks TIniStore's text parsing, its conversion of values to integer, boolean and byte, and that
 * written values survive GetText and a re-parse.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/uIniStore.h"

using namespace qm;

// Lines before the first section are ignored. Section names and keys are trimmed and looked up
// without regard to case. A section that reappears ([OBJ0]) merges into the first one and keeps
// its first spelling. Lines starting with ';' and lines without '=' are skipped. The value is
// split at the first '=', and the first of two duplicate keys wins. CR, LF and CRLF all end a
// line.
TEST(TIniStore, TextRules) {
  const std::string text =
      "Before=ignored\r\n"
      "  [ Obj0 ]  \r\n"
      "; comment=1\r\n"
      "\tFilename = C:\\pics\\a b.png  \r\n"
      "Speed= 12\n"
      "NoEquals\n"
      "Expr=a=b\r"
      "Twice=first\n"
      "twice=second\n"
      "[obj1]\n"
      "Left=5\n"
      "[OBJ0]\n"
      "Late=yes\n";
  TIniStore ini(text);
  EXPECT_EQ(ini.SectionCount(), 2u);
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Obj0", "obj1"}));
  struct TCase {
    const char* Section;
    const char* Key;
    const char* Value;  // nullptr: missing
  } cases[] = {
      {"Obj0", "Filename", "C:\\pics\\a b.png"},
      {"obj0", "FILENAME", "C:\\pics\\a b.png"},
      {"Obj0", "Speed", "12"},
      {"Obj0", "Expr", "a=b"},
      {"Obj0", "Twice", "first"},
      {"Obj0", "Late", "yes"},
      {"Obj1", "Left", "5"},
      {"Obj0", "Before", nullptr},
      {"Obj0", "; comment", nullptr},
      {"Obj0", "NoEquals", nullptr},
      {"Obj2", "Left", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Section) + "/" + c.Key);
    EXPECT_EQ(ini.ValueExists(c.Section, c.Key), c.Value != nullptr);
    EXPECT_EQ(ini.ReadString(c.Section, c.Key, "<default>"), c.Value ? c.Value : "<default>");
  }
}

// Integers may be decimal, $hex or 0x hex. $FFFFFFFF wraps to -1, while 99999999999 is out of
// range and falls back to the default. A bool is false only for 0, and an invalid value gives its
// default. A byte keeps the low eight bits, so -3 gives 253 and 256 gives 0.
TEST(TIniStore, IntegersBooleansAndBytes) {
  struct TCase {
    const char* Value;
    int32_t Int;   // ReadInteger with default -99
    bool Bool;     // ReadBool with default true
    uint8_t Byte;  // ReadByte with default 7
  } cases[] = {
      {"12", 12, true, 12},       {"-3", -3, true, 253},      {"$1F", 31, true, 31},   {"0x1f", 31, true, 31},
      {"0X10", 16, true, 16},     {"0", 0, false, 0},         {"256", 256, true, 0},   {"$FFFFFFFF", -1, true, 255},
      {"abc", -99, true, 7},      {"", -99, true, 7},         {"1.5", -99, true, 7},   {"$", -99, true, 7},
      {"99999999999", -99, true, 7}, {"0x", -99, true, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Value);
    TIniStore ini(std::string("[S]\nK=") + c.Value + "\n");
    EXPECT_EQ(ini.ReadInteger("S", "K", -99), c.Int);
    EXPECT_EQ(ini.ReadBool("S", "K", true), c.Bool);
    EXPECT_EQ(ini.ReadByte("S", "K", 7), c.Byte);
  }
  // A store with no text returns every default unchanged.
  TIniStore empty;
  EXPECT_EQ(empty.ReadInteger("S", "K", 42), 42);
  EXPECT_FALSE(empty.ReadBool("S", "K", false));
}

// Writing "obj0"/"a" updates the existing Obj0/A instead of adding a key, and a bool is written as
// "0". The new Obj1 is appended, giving two sections after the re-parse.
TEST(TIniStore, WritesRoundTripThroughText) {
  TIniStore ini("[Obj0]\nA=1\n");
  ini.WriteBool("obj0", "a", false);
  ini.WriteInteger("Obj1", "Left", -40);
  ini.WriteString("Obj1", "Name", "x y");
  TIniStore again(ini.GetText());
  EXPECT_EQ(again.ReadString("Obj0", "A", ""), "0");
  EXPECT_EQ(again.ReadInteger("Obj1", "Left", 0), -40);
  EXPECT_EQ(again.ReadString("Obj1", "Name", ""), "x y");
  EXPECT_EQ(again.SectionCount(), 2u);
}
