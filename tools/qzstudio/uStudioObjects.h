// The scene's objects as the editor lists them: parsed from the objects text, edited setting
// by setting, and written back as text the player reads (sections Obj0 .. in list order).
// Text that was never edited is given back unchanged.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gfx/uDraw.h"

namespace qzstudio {

// One setting of an object: its key in the objects text, the label the editor shows, the
// player's default and the range the editor offers. Choices, when present, name the values
// Min .. Max in order.
struct TObjectSetting {
  const char* Key;
  const char* Label;
  int32_t Default;
  int32_t Min;
  int32_t Max;
  std::vector<const char*> Choices;
  bool GifOnly = false;  // only GIF objects read it
  bool ImgOnly = false;  // only still-image objects read it
  // Read by the player but without effect: the editor does not show it, and its stored value
  // stays as it is.
  bool Hidden = false;
  // A colour word (0x00BBGGRR), shown and typed as #RRGGBB.
  bool Colour = false;
  // Choice values that are not offered because they do what another does, with the value whose
  // entry shows them (Motion 8 stays in place, as None does).
  std::vector<std::pair<int32_t, int32_t>> ShownAs;
};
// Every integer, byte and boolean setting the player reads from an object's section.
const std::vector<TObjectSetting>& ObjectSettings();

// The entries a choice offers, as (value, name) in menu order: every one of Min .. Max but
// those shown as another.
std::vector<std::pair<int32_t, const char*>> OfferedChoices(const TObjectSetting& S);
// The entry of OfferedChoices(S) that shows Value: its own, the one it is shown as, else the
// nearest end of the range.
int32_t OfferedChoiceIndex(const TObjectSetting& S, int32_t Value);

struct TStudioObject {
  std::string Type;      // "GIF" or "IMG"
  std::string FileName;  // the picture, as "Filename" names it
  // Every key of the object's section in file order, including the ones the editor does not
  // show, so that they survive a save.
  std::vector<std::pair<std::string, std::string>> Keys;

  // The value of Key (letter case ignored): the stored one, else the setting's default.
  int32_t Get(const std::string& Key) const;
  void Set(const std::string& Key, int32_t Value);
};

class TStudioObjects {
 public:
  // Parses Text as the player builds its list (sections Obj0 .. Obj(k-1), type exactly GIF or
  // IMG); sections that add no object are kept aside and written back after the objects.
  void SetText(const std::string& Text);
  // The text: Text as given while nothing changed, else every object's section in list order.
  std::string Text() const;

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TStudioObject& Item(int32_t Index);
  const TStudioObject& Item(int32_t Index) const;
  // A new object for a picture (GIF files become GIF objects, others IMG) at the end, placed at
  // (Left, Top) in scene pixels, its move area the whole scene (Width x Height).
  int32_t Add(const std::string& PictureFile, int32_t Left, int32_t Top, int32_t Width, int32_t Height);
  void Remove(int32_t Index);
  // Moves object Index one place up (Delta -1) or down (+1); false at the ends.
  bool Move(int32_t Index, int32_t Delta);
  // The picture of Width x Height they lie on was turned or flipped: every object's start,
  // move area, placement sides, start direction and side-to-side motions follow (its own
  // picture stays upright).
  void Turn(qm::TTurn T, int32_t Width, int32_t Height);
  // Marks the list as edited (after changing an item through Item()).
  void Touch() { FEdited = true; }
  bool Edited() const { return FEdited; }

 private:
  std::string FText;
  std::vector<TStudioObject> FItems;
  std::string FOther;  // sections that are not objects
  bool FEdited = false;
};

}  // namespace qzstudio
