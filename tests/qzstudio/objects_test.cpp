/*
 * Tests the editor's list of scene objects, held as ini text, against the player's own reader.
 * Each test gives text to TStudioObjects with SetText, may edit it with Add, Remove, Move, Set and
 * Touch, then reads Text() back through TPlayerObjects and compares the player's fields through
 * the PlayerFields accessors. Text that is never edited comes back byte for byte; after Touch or
 * any edit it is written anew. The ObjectSettings table is checked against the defaults the player
 * holds for a bare section and against the keys the player writes back, and the hidden settings
 * and offered choices are checked against what an edit must keep.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "base/uIniStore.h"
#include "objects/uObject.h"
#include "uStudioObjects.h"

using namespace qzstudio;

namespace {

// The player's objects, read from Text as the scene loads them (workers never started).
struct TPlayerObjects {
  // LoadFromIni fills List the way a scene load does; nothing is started, so each field holds the
  // value as read.
  explicit TPlayerObjects(const std::string& Text) { List.LoadFromIni(Text); }
  // Items are reached through their common base, so GIF and IMG objects share one set of
  // accessors.
  qm::TAnimImgObject& operator[](int32_t I) const { return *dynamic_cast<qm::TAnimImgObject*>(List.Items(I)); }
  // GIF and IMG are told apart only by the item's dynamic type.
  bool IsGif(int32_t I) const { return dynamic_cast<qm::TGifObject*>(List.Items(I)) != nullptr; }
  qm::TAnimObjects List;
};

// Where the player keeps each setting once read (before an object is started).
using TAccessor = std::function<int32_t(qm::TAnimImgObject&)>;
// Maps each ini key, spelled as the player spells it (note "DIsplayDurationCycle"), to the field
// it lands in, widened to int32_t. Built once as a function-local static. The AnimSpeed and
// RefreshFrame accessors cast to TGifObject&, which throws std::bad_cast on an IMG object, so they
// may only be called for GIF objects.
const std::map<std::string, TAccessor>& PlayerFields() {
  static const std::map<std::string, TAccessor> fields = {
      {"Width", [](qm::TAnimImgObject& o) { return o.FIniWidth; }},
      {"Height", [](qm::TAnimImgObject& o) { return o.FIniHeight; }},
      {"WidthSize", [](qm::TAnimImgObject& o) { return o.FWidthSize; }},
      {"HeightSize", [](qm::TAnimImgObject& o) { return o.FHeightSize; }},
      {"MoveAreaRectleft", [](qm::TAnimImgObject& o) { return o.FMoveAreaRect.Left; }},
      {"MoveAreaRecttop", [](qm::TAnimImgObject& o) { return o.FMoveAreaRect.Top; }},
      {"MoveAreaRectright", [](qm::TAnimImgObject& o) { return o.FMoveAreaRect.Right; }},
      {"MoveAreaRectbottom", [](qm::TAnimImgObject& o) { return o.FMoveAreaRect.Bottom; }},
      {"Speed", [](qm::TAnimImgObject& o) { return o.FSpeed; }},
      {"InitialDir", [](qm::TAnimImgObject& o) { return int32_t(o.FInitialDir); }},
      {"PosLeftType", [](qm::TAnimImgObject& o) { return int32_t(o.FPosLeftType); }},
      {"PosTopType", [](qm::TAnimImgObject& o) { return int32_t(o.FPosTopType); }},
      {"PosLeft", [](qm::TAnimImgObject& o) { return o.FPosLeft; }},
      {"PosTop", [](qm::TAnimImgObject& o) { return o.FPosTop; }},
      {"ObjFacing", [](qm::TAnimImgObject& o) { return int32_t(o.FObjFacing); }},
      {"Opacity", [](qm::TAnimImgObject& o) { return o.FOpacity; }},
      {"DisplaySec", [](qm::TAnimImgObject& o) { return o.FDisplaySec; }},
      {"DisplayDurationType", [](qm::TAnimImgObject& o) { return int32_t(o.FDisplayDurationType); }},
      {"DisplayDurationSec", [](qm::TAnimImgObject& o) { return o.FDisplayDurationSec; }},
      {"DIsplayDurationCycle", [](qm::TAnimImgObject& o) { return o.FDisplayDurationCycle; }},
      {"Motion", [](qm::TAnimImgObject& o) { return int32_t(o.FMotion); }},
      {"MotionSpeed", [](qm::TAnimImgObject& o) { return o.FMotionSpeed; }},
      {"MotionAreaType", [](qm::TAnimImgObject& o) { return int32_t(o.FMotionAreaType); }},
      {"DirFlip", [](qm::TAnimImgObject& o) { return int32_t(o.FDirFlip); }},
      {"Redisplay", [](qm::TAnimImgObject& o) { return int32_t(o.FRedisplay); }},
      {"ResetPos", [](qm::TAnimImgObject& o) { return int32_t(o.FResetPos); }},
      {"RestrictArea", [](qm::TAnimImgObject& o) { return int32_t(o.FRestrictArea); }},
      {"Transparent", [](qm::TAnimImgObject& o) { return int32_t(o.FTransparent); }},
      {"TransparentType", [](qm::TAnimImgObject& o) { return int32_t(o.FTransparentType); }},
      {"TransparentColor", [](qm::TAnimImgObject& o) { return static_cast<int32_t>(o.FTransparentColor); }},
      {"AnimSpeed", [](qm::TAnimImgObject& o) { return dynamic_cast<qm::TGifObject&>(o).FAnimSpeed; }},
      {"RefreshFrame", [](qm::TAnimImgObject& o) { return int32_t(dynamic_cast<qm::TGifObject&>(o).FRefreshFrame); }},
  };
  return fields;
}

// For example, a setting marked GifOnly applies to "GIF" but not to "IMG"; one marked ImgOnly
// applies to "IMG" and any type other than "GIF".
bool AppliesTo(const TObjectSetting& S, const std::string& Type) { return Type == "GIF" ? !S.ImgOnly : !S.GifOnly; }

// The keys of section Obj0 in Text, through the player's own store.
std::set<std::string> KeysOfFirstSection(const std::string& Text) {
  // Passing the text through TIniStore gives it "\r\n" endings. The first line is taken to be the
  // section header and is skipped. For "[Obj0]\r\nA=1\r\nB=2\r\n\r\n" the keys are "A" and "B",
  // and the blank line stops the walk.
  std::set<std::string> keys;
  const std::string canonical = qm::TIniStore(Text).GetText();
  // pos always points at the line end that comes before the line read next.
  size_t pos = canonical.find("\r\n");
  // Once the last line end sits at the end of the text, no line follows it.
  while (pos != std::string::npos && pos + 2 < canonical.size()) {
    // Without a further line end, end is npos, substr takes the rest of the text, and pos = npos
    // ends the loop.
    const size_t end = canonical.find("\r\n", pos + 2);
    const std::string line = canonical.substr(pos + 2, end - pos - 2);
    if (line.empty() || line[0] == '[') break;
    // The key is everything before '=', or the whole line when there is none.
    keys.insert(line.substr(0, line.find('=')));
    pos = end;
  }
  return keys;
}

// Uses "\n" endings, a comment line, blank lines and a key padded with spaces, so the verbatim
// round trip has something to keep. Keys of Obj0 in order: ObjType, Filename, AnimSpeed, Motion,
// MotionSpeed, so index 4 is MotionSpeed with its spaces trimmed.
const char* const DemoObjects =
    "; Objects of a scene.\n\n"
    "[Obj0]\nObjType=GIF\nFilename=gull.gif\nAnimSpeed=10\nMotion=1\n   MotionSpeed = 3\n\n"
    "[Obj1]\nObjType=IMG\nFilename=C:\\Scenes\\boat.bmp\nMotion=3\nPosTop=548\n\n"
    "[Obj2]\nObjType=GIF\nFilename=gull.gif\nWidthSize=60\nDisplayDurationType=1\n";

}  // namespace

TEST(StudioObjects, UneditedTextComesBackAsGivenAndReadsAsThePlayerReadsIt) {
  TStudioObjects list;
  list.SetText(DemoObjects);
  // Without an edit, Text returns exactly the string given to SetText.
  EXPECT_EQ(list.Text(), DemoObjects);
  EXPECT_FALSE(list.Edited());
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Item(0).Type, "GIF");
  EXPECT_EQ(list.Item(1).Type, "IMG");
  EXPECT_EQ(list.Item(1).FileName, "C:\\Scenes\\boat.bmp");
  ASSERT_GE(list.Item(0).Keys.size(), 5u);
  EXPECT_EQ(list.Item(0).Keys[4], (std::pair<std::string, std::string>("MotionSpeed", "3")));

  // Written anew, the text gives the player the same objects with the same settings.
  list.Touch();
  // After Touch the text is written anew and no longer matches the input, yet the player must read
  // the same objects from it.
  const std::string rewritten = list.Text();
  EXPECT_NE(rewritten, DemoObjects);
  TPlayerObjects before(DemoObjects), after(rewritten);
  ASSERT_EQ(after.List.Count(), before.List.Count());
  for (int32_t i = 0; i < before.List.Count(); ++i) {
    EXPECT_EQ(after.IsGif(i), before.IsGif(i));
    EXPECT_EQ(after[i].FFileName, before[i].FFileName);
    for (const auto& [key, field] : PlayerFields()) {
      // The GIF-only accessors would throw on an IMG object.
      if ((key == "AnimSpeed" || key == "RefreshFrame") && !before.IsGif(i)) continue;
      EXPECT_EQ(field(after[i]), field(before[i])) << "object " << i << " " << key;
    }
  }
}

TEST(StudioObjects, EditedTextHasTheSectionsInListOrderAndKeepsOtherKeysAndSections) {
  TStudioObjects list;
  list.SetText(
      "[Obj0]\r\nObjType=IMG\r\nFilename=boat.bmp\r\nMotion=3\r\nCustom=7\r\n"
      "[Notes]\r\nText=hello\r\n"
      "[obj1]\r\nobjtype=GIF\r\nFilename=gull.gif\r\nAnimSpeed=12\r\n");
  ASSERT_EQ(list.Count(), 2);
  // Move(1, -1) moves the second object up. Sections are then renumbered in list order, so
  // "[obj1]" becomes "[Obj0]", while key spellings such as "objtype", the unknown key Custom and
  // the [Notes] section are kept. Notes comes after the objects, and each section ends with a
  // blank line.
  ASSERT_TRUE(list.Move(1, -1));
  EXPECT_TRUE(list.Edited());
  EXPECT_EQ(list.Text(),
            "[Obj0]\r\nobjtype=GIF\r\nFilename=gull.gif\r\nAnimSpeed=12\r\n\r\n"
            "[Obj1]\r\nObjType=IMG\r\nFilename=boat.bmp\r\nMotion=3\r\nCustom=7\r\n\r\n"
            "[Notes]\r\nText=hello\r\n\r\n");
  TPlayerObjects player(list.Text());
  ASSERT_EQ(player.List.Count(), 2);
  EXPECT_TRUE(player.IsGif(0));
  EXPECT_EQ(dynamic_cast<qm::TGifObject&>(player[0]).FAnimSpeed, 12);
  EXPECT_FALSE(player.IsGif(1));
  EXPECT_EQ(player[1].FMotion, 3);
}

TEST(StudioObjects, AddRemoveAndMove) {
  TStudioObjects list;
  list.SetText("");
  // Add returns the new object's index. The type follows the extension without regard to case, so
  // ".GIF" gives a GIF object. The last two arguments become the move area checked below.
  EXPECT_EQ(list.Add("C:\\pics\\gull.GIF", 300, 200, 1280, 800), 0);
  EXPECT_EQ(list.Add("/home/me/boat.bmp", -5, 700, 1280, 800), 1);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Item(0).Type, "GIF");
  EXPECT_EQ(list.Item(1).Type, "IMG");

  TPlayerObjects player(list.Text());
  ASSERT_EQ(player.List.Count(), 2);
  EXPECT_TRUE(player.IsGif(0));
  EXPECT_EQ(player[0].FFileName, "C:\\pics\\gull.GIF");
  struct TWant {
    int32_t Left, Top;
  } want[] = {{300, 200}, {-5, 700}};
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(player[i].FPosLeft, want[i].Left);
    EXPECT_EQ(player[i].FPosTop, want[i].Top);
    EXPECT_EQ(player[i].FPosLeftType, 0);
    EXPECT_EQ(player[i].FPosTopType, 0);
    EXPECT_EQ(player[i].FMotion, 0);
    EXPECT_EQ(player[i].FMotionAreaType, 0);
    EXPECT_EQ(player[i].FMoveAreaRect, (qm::TRect{0, 0, 1280, 800}));
    EXPECT_EQ(player[i].FOpacity, 10);
    EXPECT_EQ(player[i].FDisplaySec, 0);
  }

  // With two objects, a move whose target index falls outside 0..1 fails: 0-1, 1+1 and 0+2.
  // Move(0, 1) swaps the two objects.
  EXPECT_FALSE(list.Move(0, -1));
  EXPECT_FALSE(list.Move(1, 1));
  EXPECT_FALSE(list.Move(0, 2));
  EXPECT_TRUE(list.Move(0, 1));
  EXPECT_EQ(list.Item(0).FileName, "/home/me/boat.bmp");
  list.Remove(0);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Item(0).FileName, "C:\\pics\\gull.GIF");
  // A bad index throws std::out_of_range, both for Item and for Remove.
  EXPECT_THROW(list.Item(1), std::out_of_range);
  EXPECT_THROW(list.Remove(-1), std::out_of_range);
  TPlayerObjects left(list.Text());
  ASSERT_EQ(left.List.Count(), 1);
  EXPECT_TRUE(left.IsGif(0));
  EXPECT_EQ(left[0].FPosLeft, 300);
}

// The table has the player's defaults: an object read from a section without settings holds
// exactly them, and every setting the player writes back is in the table.
TEST(StudioObjects, SettingsTableHoldsThePlayersKeysAndDefaults) {
  for (const std::string type : {"IMG", "GIF"}) {
    SCOPED_TRACE(type);
    // A section holding only ObjType leaves every field of the player's object at its default.
    TPlayerObjects player("[Obj0]\r\nObjType=" + type + "\r\n");
    ASSERT_EQ(player.List.Count(), 1);
    // An object with no keys must report each table default through Get.
    TStudioObject bare{type, "", {}};
    std::set<std::string> listed;
    for (const TObjectSetting& s : ObjectSettings()) {
      if (!AppliesTo(s, type)) continue;
      EXPECT_TRUE(listed.insert(s.Key).second) << s.Key << " is listed twice";
      EXPECT_EQ(bare.Get(s.Key), s.Default) << s.Key;
      EXPECT_LE(s.Min, s.Default) << s.Key;
      EXPECT_GE(s.Max, s.Default) << s.Key;
      if (!s.Choices.empty()) {
        // A setting with choices needs one name for each value from Min to Max.
        EXPECT_EQ(static_cast<int64_t>(s.Choices.size()), int64_t(s.Max) - s.Min + 1) << s.Key;
      }
      auto field = PlayerFields().find(s.Key);
      // Scaled is the one table key the player keeps in no field.
      if (field == PlayerFields().end()) {
        // Read and dropped at once: no field keeps it.
        EXPECT_EQ(std::string(s.Key), "Scaled");
        continue;
      }
      EXPECT_EQ(field->second(player[0]), s.Default) << s.Key;
    }
    std::string written;
    player[0].GetIniText(written);
    for (const std::string& key : KeysOfFirstSection(written)) {
      // Besides ObjType and Filename, the player writes Left, Top and InitialPos, which the table
      // does not hold.
      if (key == "ObjType" || key == "Filename" || key == "Left" || key == "Top" || key == "InitialPos") continue;
      EXPECT_TRUE(listed.count(key)) << key << " is read by the player but not in the table";
    }
  }
}

TEST(StudioObjects, GetReadsValuesAsThePlayerDoesAndSetWritesThem) {
  struct TCase {
    const char* Key;
    const char* Value;
  } cases[] = {
      {"Motion", "257"},    {"TransparentColor", "$0000FF"},
      {"DirFlip", "yes"},   {"Opacity", "0x5"},
      {"PosLeft", "-20"},   {"Redisplay", "2"},
      {"motionspeed", "7"}, {"InitialDir", "-1"},
      {"WidthSize", ""},    {"TransparentType", "2"},
  };
  for (const std::string type : {"IMG", "GIF"}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(type + " " + c.Key + "=" + c.Value);
      const std::string text = "[obj0]\r\nObjType=" + type + "\r\n" + c.Key + "=" + c.Value + "\r\n";
      TStudioObjects list;
      list.SetText(text);
      ASSERT_EQ(list.Count(), 1);
      TPlayerObjects player(text);
      std::string key = c.Key;
      int compared = 0;
      for (const auto& [name, field] : PlayerFields()) {
        // Keys match without regard to case, so "motionspeed" finds MotionSpeed; compared == 1
        // means exactly one accessor matched.
        if (!qm::SameTextAscii(name, key)) continue;
        EXPECT_EQ(list.Item(0).Get(name), field(player[0]));
        ++compared;
      }
      EXPECT_EQ(compared, 1);
    }
  }

  TStudioObjects list;
  list.SetText("[Obj0]\r\nObjType=IMG\r\nmotionspeed=7\r\n");
  list.Item(0).Set("MotionSpeed", 25);
  list.Item(0).Set("Motion", 4);
  list.Touch();
  // Set on a key that is present keeps its spelling and place ("motionspeed=25"). A new key is
  // appended after the keys already there.
  EXPECT_EQ(list.Text(), "[Obj0]\r\nObjType=IMG\r\nmotionspeed=25\r\nMotion=4\r\n\r\n");
  TPlayerObjects player(list.Text());
  EXPECT_EQ(player[0].FMotionSpeed, 25);
  EXPECT_EQ(player[0].FMotion, 4);
}

// A section set aside (it added no object) must neither turn into an object when the list
// grows nor mix its keys into an object's section of the same name.
TEST(StudioObjects, SectionsSetAsideNeverBecomeObjects) {
  TStudioObjects list;
  // The player reads only Obj0 here, so the Obj2 section adds no object and is set aside.
  list.SetText("[Obj0]\nObjType=IMG\nFilename=a.bmp\n[Obj2]\nObjType=GIF\nFilename=old.gif\nWidth=77\n");
  ASSERT_EQ(list.Count(), 1);
  ASSERT_EQ(TPlayerObjects(list.Text()).List.Count(), 1);

  // Three sections now: the player would visit Obj2.
  list.Add("b.bmp", 10, 10, 100, 100);
  ASSERT_EQ(TPlayerObjects(list.Text()).List.Count(), 2) << list.Text();

  // Obj2 is now an object's own section.
  list.Add("c.bmp", 10, 10, 100, 100);
  const std::string text = list.Text();
  TPlayerObjects player(text);
  ASSERT_EQ(player.List.Count(), 3);
  EXPECT_EQ(player[0].FFileName, "a.bmp");
  EXPECT_EQ(player[1].FFileName, "b.bmp");
  EXPECT_EQ(player[2].FFileName, "c.bmp");
  EXPECT_FALSE(player.IsGif(2));
  // Width 0 shows that Width=77 from the set-aside section did not mix into the new object's Obj2.
  EXPECT_EQ(player[2].FIniWidth, 0);
  EXPECT_NE(text.find("Filename=old.gif"), std::string::npos) << "the set-aside section was lost:\n" << text;
}

// What the editor leaves out: the keys that do nothing and the motion that is a second None.
// Neither is offered, yet a stored value of either survives an edit of the object.
TEST(StudioObjects, SettingsThatDoNothingAreHiddenAndKeepTheirStoredValues) {
  std::set<std::string> hidden;
  for (const TObjectSetting& s : ObjectSettings())
    if (s.Hidden) hidden.insert(s.Key);
  EXPECT_EQ(hidden, (std::set<std::string>{"Speed", "Width", "Height", "Scaled", "DIsplayDurationCycle"}));

  const TObjectSetting* motion = nullptr;
  for (const TObjectSetting& s : ObjectSettings())
    if (std::string(s.Key) == "Motion") motion = &s;
  ASSERT_NE(motion, nullptr);
  // One choice is not offered: value 8, which behaves as None. OfferedChoiceIndex maps a stored
  // value to its place among the offered entries; 8 maps to the entry of 0, and 9 still lands on
  // "Trembling" past the gap.
  const auto offered = OfferedChoices(*motion);
  ASSERT_EQ(offered.size(), motion->Choices.size() - 1);
  for (const auto& [value, name] : offered) EXPECT_NE(value, 8) << name;
  // Each value shows under its own entry; 8 under None's, which it behaves as.
  for (int32_t v = 0; v <= 9; ++v) {
    SCOPED_TRACE(v);
    const int32_t index = OfferedChoiceIndex(*motion, v);
    ASSERT_GE(index, 0);
    ASSERT_LT(index, static_cast<int32_t>(offered.size()));
    EXPECT_EQ(offered[static_cast<size_t>(index)].first, v == 8 ? 0 : v);
  }
  EXPECT_EQ(offered[static_cast<size_t>(OfferedChoiceIndex(*motion, 9))].second, std::string("Trembling"));

  TStudioObjects list;
  // Motion=8 and the hidden keys must survive an edit of PosLeft followed by Touch.
  list.SetText("[Obj0]\r\nObjType=IMG\r\nMotion=8\r\nSpeed=77\r\nScaled=0\r\nDIsplayDurationCycle=-3\r\n");
  list.Item(0).Set("PosLeft", 40);
  list.Touch();
  TPlayerObjects player(list.Text());
  ASSERT_EQ(player.List.Count(), 1);
  EXPECT_EQ(player[0].FMotion, 8);
  EXPECT_EQ(player[0].FSpeed, 77);
  EXPECT_EQ(player[0].FDisplayDurationCycle, -3);
  EXPECT_EQ(player[0].FPosLeft, 40);
  EXPECT_NE(list.Text().find("Scaled=0\r\n"), std::string::npos) << list.Text();
}
