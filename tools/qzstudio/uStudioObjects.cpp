#include "uStudioObjects.h"

#include <limits>
#include <stdexcept>

#include "base/uIniStore.h"
#include "base/uPaths.h"
#include "gfx/uBitmap32.h"

namespace qzstudio {

namespace {

// How the player reads a key: as an integer, its low 8 bits, or zero / non-zero.
enum class TKind { Integer, Byte, Bool };

struct TSettingDef {
  TObjectSetting Setting;
  TKind Kind;
  bool Unused;  // read by the player but without effect; a new object does not write it
};

constexpr int32_t Far = 2 * qm::MaxPictureSide;  // positions may lie outside the scene
constexpr int32_t Day = 24 * 60 * 60;

std::vector<TSettingDef> MakeTable() {
  const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  auto def = [](const char* Key, const char* Label, int32_t Default, int32_t Min, int32_t Max, TKind Kind,
                std::vector<const char*> Choices = {}, bool Gif = false, bool Img = false, bool Unused = false) {
    TSettingDef d{{}, Kind, Unused};
    d.Setting.Key = Key;
    d.Setting.Label = Label;
    d.Setting.Default = Default;
    d.Setting.Min = Min;
    d.Setting.Max = Max;
    d.Setting.Choices = std::move(Choices);
    d.Setting.GifOnly = Gif;
    d.Setting.ImgOnly = Img;
    d.Setting.Hidden = Unused;
    return d;
  };
  // The defaults are the player's own; the order is the editor's (placement, motion, display,
  // picture), with the keys that do nothing last.
  std::vector<TSettingDef> table = {
      def("PosLeftType", "Start x", 0, 0, 5, TKind::Byte,
          {"Fixed at Start left", "At the area's left side", "At the area's right side", "In the area's middle",
           "Anywhere in the area", "Random, mirrored outside the area"}),
      def("PosLeft", "Start left", 100, -Far, Far, TKind::Integer),
      def("PosTopType", "Start y", 0, 0, 5, TKind::Byte,
          {"Fixed at Start top", "At the area's top", "At the area's bottom", "In the area's middle",
           "Anywhere in the area", "Random, mirrored outside the area"}),
      def("PosTop", "Start top", 100, -Far, Far, TKind::Integer),
      def("MotionAreaType", "Moves within", 0, 0, 1, TKind::Byte, {"The whole scene", "The move area"}),
      def("MoveAreaRectleft", "Move area left", 0, -Far, Far, TKind::Integer),
      def("MoveAreaRecttop", "Move area top", 0, -Far, Far, TKind::Integer),
      def("MoveAreaRectright", "Move area right", 0, -Far, Far, TKind::Integer),
      def("MoveAreaRectbottom", "Move area bottom", 0, -Far, Far, TKind::Integer),
      def("RestrictArea", "Keep the whole picture inside the area", 1, 0, 1, TKind::Bool),
      def("Motion", "Motion", 0, 0, 9, TKind::Byte,
          {"None", "Wandering", "Bouncing", "Bouncing left and right", "Bouncing up and down", "Scrolling sideways",
           "Scrolling up or down", "Ellipse", "None (8)", "Trembling"}),
      def("MotionSpeed", "Motion speed", 10, 0, 1000, TKind::Integer),
      def("InitialDir", "Start direction", 0, 0, 8, TKind::Byte,
          {"Random", "Left", "Right", "Up", "Down", "Left and up", "Right and up", "Left and down", "Right and down"}),
      def("ObjFacing", "The picture faces", 1, 0, 1, TKind::Byte, {"Left", "Right"}),
      def("DirFlip", "Turn to face the way it moves", 0, 0, 1, TKind::Bool),
      def("DisplaySec", "Appears after (seconds)", 0, 0, Day, TKind::Integer),
      def("DisplayDurationType", "Shown", 0, 0, 1, TKind::Byte, {"Without limit", "For a time each cycle"}),
      def("DisplayDurationSec", "Shown for (seconds)", 60, 0, Day, TKind::Integer),
      def("Redisplay", "Shown again after a pause", 1, 0, 1, TKind::Bool),
      def("ResetPos", "Start afresh at each showing", 1, 0, 1, TKind::Bool),
      def("WidthSize", "Width (percent)", 100, 1, 1000, TKind::Integer),
      def("HeightSize", "Height (percent)", 100, 1, 1000, TKind::Integer),
      def("Opacity", "Opacity (tenths)", 10, 0, 10, TKind::Integer),
      def("Transparent", "Transparent", 1, 0, 1, TKind::Bool),
      def("TransparentType", "Transparent colour", 1, 1, 2, TKind::Byte, {"The bottom-left pixel", "The chosen colour"},
          false, true),
      def("TransparentType", "Transparent colour", 0, 0, 2, TKind::Byte,
          {"The GIF's own", "The bottom-left pixel", "The chosen colour"}, true, false),
      def("TransparentColor", "Chosen colour", 0, lo, hi, TKind::Integer),
      def("AnimSpeed", "Animation speed (10: the GIF's own)", 10, 0, 28, TKind::Integer, {}, true, false),
      def("RefreshFrame", "Clear each frame before the next", 0, 0, 1, TKind::Bool, {}, true, false),
      def("Speed", "Speed (not used)", 10, lo, hi, TKind::Integer, {}, false, false, true),
      def("Width", "Width (not used)", 0, lo, hi, TKind::Integer, {}, false, false, true),
      def("Height", "Height (not used)", 0, lo, hi, TKind::Integer, {}, false, false, true),
      def("Scaled", "Scaled (not used)", 1, 0, 1, TKind::Bool, {}, false, false, true),
      def("DIsplayDurationCycle", "Display cycle (not used)", 10, lo, hi, TKind::Integer, {}, false, false, true),
  };
  for (TSettingDef& d : table) {
    const std::string key = d.Setting.Key;
    if (key == "TransparentColor") d.Setting.Colour = true;
    // Motion 8 is a second "None": the player leaves the object where it is.
    if (key == "Motion") d.Setting.ShownAs = {{8, 0}};
  }
  return table;
}

const std::vector<TSettingDef>& Table() {
  static const std::vector<TSettingDef> table = MakeTable();
  return table;
}

bool AppliesTo(const TObjectSetting& S, const std::string& Type) {
  if (S.GifOnly) return Type == "GIF";
  if (S.ImgOnly) return Type != "GIF";
  return true;
}

// The table entry for Key as an object of Type reads it; null for keys the player does not read.
const TSettingDef* FindDef(const std::string& Key, const std::string& Type) {
  for (const TSettingDef& d : Table())
    if (qm::SameTextAscii(d.Setting.Key, Key) && AppliesTo(d.Setting, Type)) return &d;
  return nullptr;
}

// The sections of Text in order with their keys, as the player's INI store holds them (first
// occurrence of a key wins, repeated sections merge). The store's own text form is read back,
// so that every parsing rule is the store's.
struct TSection {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Keys;
};
std::vector<TSection> ParseSections(const std::string& Text) {
  const std::string canonical = qm::TIniStore(Text).GetText();
  std::vector<TSection> sections;
  size_t pos = 0;
  while (pos < canonical.size()) {
    size_t end = canonical.find("\r\n", pos);
    if (end == std::string::npos) end = canonical.size();
    const std::string line = canonical.substr(pos, end - pos);
    pos = end + 2;
    if (line.empty()) continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      sections.push_back({line.substr(1, line.size() - 2), {}});
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || sections.empty()) continue;
    sections.back().Keys.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return sections;
}

void AppendSection(std::string& Out, const std::string& Name,
                   const std::vector<std::pair<std::string, std::string>>& Keys) {
  Out += "[" + Name + "]\r\n";
  for (const auto& [k, v] : Keys) Out += k + "=" + v + "\r\n";
  Out += "\r\n";
}

// The value of Key in Keys, or null.
const std::string* FindKey(const std::vector<std::pair<std::string, std::string>>& Keys, const std::string& Key) {
  for (const auto& kv : Keys)
    if (qm::SameTextAscii(kv.first, Key)) return &kv.second;
  return nullptr;
}

void PutKey(std::vector<std::pair<std::string, std::string>>& Keys, const std::string& Key, const std::string& Value,
            bool Front = false) {
  for (auto& kv : Keys)
    if (qm::SameTextAscii(kv.first, Key)) {
      kv.second = Value;
      return;
    }
  if (Front)
    Keys.insert(Keys.begin(), {Key, Value});
  else
    Keys.emplace_back(Key, Value);
}

// "Obj" followed by a decimal number without leading zeros: the number, else -1.
int64_t ObjNumber(const std::string& Name) {
  if (Name.size() < 4 || !qm::SameTextAscii(Name.substr(0, 3), "Obj")) return -1;
  const std::string digits = Name.substr(3);
  if (digits.size() > 9 || (digits.size() > 1 && digits[0] == '0')) return -1;
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

const std::vector<TObjectSetting>& ObjectSettings() {
  static const std::vector<TObjectSetting> settings = [] {
    std::vector<TObjectSetting> s;
    for (const TSettingDef& d : Table()) s.push_back(d.Setting);
    return s;
  }();
  return settings;
}

std::vector<std::pair<int32_t, const char*>> OfferedChoices(const TObjectSetting& S) {
  std::vector<std::pair<int32_t, const char*>> offered;
  for (size_t i = 0; i < S.Choices.size(); ++i) {
    const int32_t v = S.Min + static_cast<int32_t>(i);
    bool shownAsOther = false;
    for (const auto& [from, to] : S.ShownAs) shownAsOther |= from == v;
    if (!shownAsOther) offered.emplace_back(v, S.Choices[i]);
  }
  return offered;
}

int32_t OfferedChoiceIndex(const TObjectSetting& S, int32_t Value) {
  const auto offered = OfferedChoices(S);
  if (offered.empty()) return -1;
  for (const auto& [from, to] : S.ShownAs)
    if (from == Value) Value = to;
  for (size_t i = 0; i < offered.size(); ++i)
    if (offered[i].first == Value) return static_cast<int32_t>(i);
  return Value < offered.front().first ? 0 : static_cast<int32_t>(offered.size()) - 1;
}

int32_t TStudioObject::Get(const std::string& Key) const {
  const TSettingDef* d = FindDef(Key, Type);
  const int32_t fallback = d ? d->Setting.Default : 0;
  const std::string* stored = FindKey(Keys, Key);
  int32_t v = fallback;
  if (stored) v = qm::ParseIniInteger(*stored).value_or(fallback);
  if (!d) return v;
  switch (d->Kind) {
    case TKind::Byte:
      return v & 0xFF;
    case TKind::Bool:
      return v != 0 ? 1 : 0;
    default:
      return v;
  }
}

void TStudioObject::Set(const std::string& Key, int32_t Value) { PutKey(Keys, Key, std::to_string(Value)); }

void TStudioObjects::SetText(const std::string& Text) {
  FText = Text;
  FItems.clear();
  FOther.clear();
  FEdited = false;
  const std::vector<TSection> sections = ParseSections(Text);
  auto find = [&](const std::string& Name) -> const TSection* {
    for (const TSection& s : sections)
      if (qm::SameTextAscii(s.Name, Name)) return &s;
    return nullptr;
  };
  // As the player builds its list: the types come from sections Obj0 .. Obj(k-1) in number
  // order, and the object at position i then reads section Obj<i>.
  for (size_t n = 0; n < sections.size(); ++n) {
    const TSection* s = find("Obj" + std::to_string(n));
    const std::string* type = s ? FindKey(s->Keys, "ObjType") : nullptr;
    if (type && (*type == "GIF" || *type == "IMG")) FItems.push_back(TStudioObject{*type, "", {}});
  }
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (const TSection* s = find("Obj" + std::to_string(i))) {
      FItems[i].Keys = s->Keys;
      if (const std::string* f = FindKey(s->Keys, "Filename")) FItems[i].FileName = *f;
    }
  }
  for (const TSection& s : sections) {
    const int64_t n = ObjNumber(s.Name);
    if (n >= 0 && n < static_cast<int64_t>(FItems.size())) continue;
    AppendSection(FOther, s.Name, s.Keys);
  }
}

std::string TStudioObjects::Text() const {
  if (!FEdited) return FText;
  std::string out;
  for (size_t i = 0; i < FItems.size(); ++i) {
    const TStudioObject& o = FItems[i];
    std::vector<std::pair<std::string, std::string>> keys = o.Keys;
    PutKey(keys, "ObjType", o.Type, true);
    if (FindKey(keys, "Filename"))
      PutKey(keys, "Filename", o.FileName);
    else if (!o.FileName.empty())
      keys.insert(keys.begin() + 1, {"Filename", o.FileName});
    AppendSection(out, "Obj" + std::to_string(i), keys);
  }
  // A set-aside section named like an object section would now be merged into an object's
  // section, or, visited by the player, add an object that was never there: such a section is
  // kept under another name.
  const std::vector<TSection> other = ParseSections(FOther);
  const int64_t objects = static_cast<int64_t>(FItems.size());
  const int64_t visited = objects + static_cast<int64_t>(other.size());
  for (const TSection& s : other) {
    const int64_t n = ObjNumber(s.Name);
    const std::string* type = FindKey(s.Keys, "ObjType");
    const bool clash = n >= 0 && (n < objects || (n < visited && type && (*type == "GIF" || *type == "IMG")));
    AppendSection(out, clash ? "Unused " + s.Name : s.Name, s.Keys);
  }
  return out;
}

TStudioObject& TStudioObjects::Item(int32_t Index) {
  if (Index < 0 || Index >= Count()) throw std::out_of_range("object " + std::to_string(Index) + " does not exist");
  return FItems[static_cast<size_t>(Index)];
}

const TStudioObject& TStudioObjects::Item(int32_t Index) const {
  if (Index < 0 || Index >= Count()) throw std::out_of_range("object " + std::to_string(Index) + " does not exist");
  return FItems[static_cast<size_t>(Index)];
}

int32_t TStudioObjects::Add(const std::string& PictureFile, int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
  TStudioObject o;
  o.Type = qm::LowerCaseAscii(qm::ExtractFileExt(PictureFile)) == ".gif" ? "GIF" : "IMG";
  o.FileName = PictureFile;
  o.Keys = {{"ObjType", o.Type}, {"Filename", PictureFile}};
  for (const TSettingDef& d : Table())
    if (!d.Unused && AppliesTo(d.Setting, o.Type))
      o.Keys.emplace_back(d.Setting.Key, std::to_string(d.Setting.Default));
  // Placed where it was put (the anchor is the picture's centre), standing still; its move
  // area starts as the whole scene, so that choosing "the move area" later begins from there.
  o.Set("PosLeftType", 0);
  o.Set("PosTopType", 0);
  o.Set("PosLeft", Left);
  o.Set("PosTop", Top);
  o.Set("Motion", 0);
  o.Set("MotionAreaType", 0);
  o.Set("MoveAreaRectleft", 0);
  o.Set("MoveAreaRecttop", 0);
  o.Set("MoveAreaRectright", Width);
  o.Set("MoveAreaRectbottom", Height);
  FItems.push_back(std::move(o));
  FEdited = true;
  return Count() - 1;
}

void TStudioObjects::Remove(int32_t Index) {
  Item(Index);  // range check
  FItems.erase(FItems.begin() + Index);
  FEdited = true;
}

bool TStudioObjects::Move(int32_t Index, int32_t Delta) {
  if (Delta != 1 && Delta != -1) return false;
  const int64_t to = int64_t(Index) + Delta;
  if (Index < 0 || Index >= Count() || to < 0 || to >= Count()) return false;
  std::swap(FItems[static_cast<size_t>(Index)], FItems[static_cast<size_t>(to)]);
  FEdited = true;
  return true;
}

void TStudioObjects::Turn(qm::TTurn T, int32_t Width, int32_t Height) {
  using enum qm::TTurn;
  // Where picture point (X, Y) goes; rectangles turn by their corners, their far sides open.
  auto point = [&](int32_t X, int32_t Y, int32_t& OutX, int32_t& OutY) {
    OutX = T == Right ? Height - 1 - Y : T == Left ? Y : Width - 1 - X;
    OutY = T == Right ? X : T == Left ? Width - 1 - X : Y;
  };
  // Placements by the area's sides: 1 the low side (left, top), 2 the high one.
  auto swapSides = [](int32_t Type) { return Type == 1 ? 2 : Type == 2 ? 1 : Type; };
  // InitialDir as a step: 1 left, 2 right, 3 up, 4 down, then the four diagonals.
  static const int32_t Dx[] = {0, -1, 1, 0, 0, -1, 1, -1, 1}, Dy[] = {0, 0, 0, -1, 1, -1, -1, 1, 1};
  for (TStudioObject& o : FItems) {
    int32_t x, y;
    point(o.Get("PosLeft"), o.Get("PosTop"), x, y);
    const int32_t l = o.Get("MoveAreaRectleft"), t = o.Get("MoveAreaRecttop");
    const int32_t r = o.Get("MoveAreaRectright"), b = o.Get("MoveAreaRectbottom");
    const int32_t lx = o.Get("PosLeftType"), ty = o.Get("PosTopType");
    int32_t nl = l, nt = t, nr = r, nb = b, nlx = lx, nty = ty;
    if (T == Right) {
      nl = Height - b, nt = l, nr = Height - t, nb = r;
      nlx = swapSides(ty), nty = lx;
    } else if (T == Left) {
      nl = t, nt = Width - r, nr = b, nb = Width - l;
      nlx = ty, nty = swapSides(lx);
    } else {
      nl = Width - r, nr = Width - l;
      nlx = swapSides(lx);
    }
    o.Set("PosLeft", x);
    o.Set("PosTop", y);
    o.Set("MoveAreaRectleft", nl);
    o.Set("MoveAreaRecttop", nt);
    o.Set("MoveAreaRectright", nr);
    o.Set("MoveAreaRectbottom", nb);
    o.Set("PosLeftType", nlx);
    o.Set("PosTopType", nty);
    const int32_t dir = o.Get("InitialDir");
    if (dir >= 1 && dir <= 8) {
      const int32_t dx = Dx[dir], dy = Dy[dir];
      const int32_t ndx = T == Right ? -dy : T == Left ? dy : -dx, ndy = T == FlipHorizontal ? dy : T == Right ? dx : -dx;
      for (int32_t k = 1; k <= 8; ++k)
        if (Dx[k] == ndx && Dy[k] == ndy) o.Set("InitialDir", k);
    }
    // Side to side becomes up and down under a quarter turn, and back.
    const int32_t motion = o.Get("Motion");
    if (T != FlipHorizontal && (motion == 3 || motion == 4)) o.Set("Motion", 7 - motion);
    if (T != FlipHorizontal && (motion == 5 || motion == 6)) o.Set("Motion", 11 - motion);
  }
  if (!FItems.empty()) FEdited = true;
}

}  // namespace qzstudio
