// A whole number typed into a field, or stepped one at a time with the - and + buttons beside
// it; the label stands left of the field. The value is taken as it is typed (clamped to the
// range), so a click elsewhere right after typing uses it; the field shows the clamped value
// once Enter is pressed or it loses the keyboard. Unlike FLTK's spinner it never wraps round.
#pragma once
#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Repeat_Button.H>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

namespace qzstudio {

class TNumberField : public Fl_Group {
 public:
  // The field and its buttons take the right FieldW pixels of W; the label the rest.
  TNumberField(int X, int Y, int W, int H, int FieldW, const char* Label, int32_t Min, int32_t Max)
      : Fl_Group(X + W - FieldW, Y, FieldW, H, Label),
        FInput(X + W - FieldW, Y, FieldW - 2 * ButtonW, H),
        FMinus(X + W - 2 * ButtonW, Y, ButtonW, H, "-"),
        FPlus(X + W - ButtonW, Y, ButtonW, H, "+"),
        FMin(Min),
        FMax(Max) {
    align(FL_ALIGN_LEFT);
    labelsize(12);
    FInput.textsize(11);
    FInput.when(FL_WHEN_CHANGED | FL_WHEN_ENTER_KEY_ALWAYS | FL_WHEN_RELEASE_ALWAYS);
    FInput.callback(OnInput, this);
    for (Fl_Repeat_Button* b : {&FMinus, &FPlus}) {
      b->labelsize(12);
      b->callback(OnStep, this);
    }
    end();
    SetValue(Min);
  }
  void SetValue(int32_t V) {
    FValue = std::clamp(V, FMin, FMax);
    const std::string s = std::to_string(FValue);
    if (s != FInput.value()) FInput.value(s.c_str());
  }
  int32_t Value() const { return FValue; }
  // Called with each new value.
  std::function<void(int32_t)> OnChange;

 private:
  static constexpr int ButtonW = 14;
  static void OnInput(Fl_Widget*, void* D) {
    auto* self = static_cast<TNumberField*>(D);
    const char* text = self->FInput.value();
    const long typed = std::strtol(text, nullptr, 10);
    const int32_t v = static_cast<int32_t>(std::clamp<long>(typed, self->FMin, self->FMax));
    // While typing, the text stays as typed; Enter and leaving the field tidy it.
    const bool enter = Fl::event() == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter);
    const bool done = enter || Fl::focus() != &self->FInput;
    if (done) {
      self->SetValue(v);
    } else {
      self->FValue = v;
    }
    if (self->OnChange) self->OnChange(v);
  }
  static void OnStep(Fl_Widget* W, void* D) {
    auto* self = static_cast<TNumberField*>(D);
    self->SetValue(self->FValue + (W == &self->FPlus ? 1 : -1));
    if (self->OnChange) self->OnChange(self->FValue);
  }
  Fl_Int_Input FInput;
  Fl_Repeat_Button FMinus, FPlus;
  int32_t FMin, FMax, FValue = 0;
};

}  // namespace qzstudio
