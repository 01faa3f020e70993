// The configuration dialog on Linux, built with FLTK.
// Provides: RunConfigDialog, a fixed 397x322 dialog that mirrors the controls of TfmCOnfig,
// forwards clicks, slider moves and the window's close button to its handlers, runs the
// preview timer as an FLTK timeout, shows the form's messages in an error box, and closes in
// order when a termination signal arrives.
// Leaves out: themes and keyboard accelerators; Enter and Escape do nothing, as the dialog has
// no default and no cancel button.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Slider.H>
#include <FL/fl_draw.H>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/uConfigMode.h"
#include "base/uPaths.h"
#include "config/FConfig.h"
#include "platform/sdl/uDescriptionText.h"
#include "platform/sdl/uMessageBox.h"
#include "platform/sdl/uSignals.h"

namespace qm {
namespace {

constexpr int ClientWidth = 397;
constexpr int ClientHeight = 322;
constexpr int FontSize = 11;  // close to an 8 pt dialog font at 96 dpi
constexpr double TimerInterval = 0.001;
constexpr double SignalPollInterval = 0.1;

Fl_Color Rgb(unsigned char R, unsigned char G, unsigned char B) { return fl_rgb_color(R, G, B); }

// A rectangle with a one-pixel border, filled or not; the panels' frames and shadows.
class TShapeBox : public Fl_Widget {
 public:
  TShapeBox(int X, int Y, int W, int H, Fl_Color Border, Fl_Color Fill, bool Filled = true)
      : Fl_Widget(X, Y, W, H), FBorder(Border), FFill(Fill), FFilled(Filled) {
    clear_visible_focus();
  }
  void draw() override {
    if (FFilled) {
      fl_color(FFill);
      fl_rectf(x(), y(), w(), h());
    }
    fl_color(FBorder);
    if (h() == 1 || w() == 1) {
      fl_rectf(x(), y(), w(), h());
    } else {
      fl_rect(x(), y(), w(), h());
    }
  }
  int handle(int) override { return 0; }

 private:
  Fl_Color FBorder;
  Fl_Color FFill;
  bool FFilled;
};

// Transparent, fixed-size text, drawn line by line as given: no wrapping and no '@' or '&'
// markup, since scene titles are shown verbatim.
class TTextLabel : public Fl_Widget {
 public:
  TTextLabel(int X, int Y, int W, int H, Fl_Font Font) : Fl_Widget(X, Y, W, H), FFont(Font) {
    clear_visible_focus();
  }
  void SetText(const std::string& Text) {
    if (Text == FText) return;
    FText = Text;
    redraw();
  }
  void draw() override {
    fl_push_clip(x(), y(), w(), h());
    fl_font(FFont, FontSize);
    fl_color(FL_BLACK);
    const int LineHeight = fl_height();
    int Top = y();
    size_t Start = 0;
    while (Start <= FText.size() && Top < y() + h()) {
      size_t End = FText.find('\n', Start);
      if (End == std::string::npos) End = FText.size();
      size_t Len = End - Start;
      if (Len > 0 && FText[Start + Len - 1] == '\r') --Len;
      if (Len > 0) fl_draw(FText.data() + Start, static_cast<int>(Len), x(), Top + LineHeight - fl_descent());
      Top += LineHeight;
      Start = End + 1;
    }
    fl_pop_clip();
  }
  int handle(int) override { return 0; }

 private:
  Fl_Font FFont;
  std::string FText;
};

// A panel that can hold the keyboard focus without showing it, as the scene panel does.
class TFocusPanel : public Fl_Group {
 public:
  TFocusPanel(int X, int Y, int W, int H) : Fl_Group(X, Y, W, H) { box(FL_NO_BOX); }
  int handle(int Event) override {
    if (Event == FL_FOCUS || Event == FL_UNFOCUS) return 1;
    if (Event == FL_PUSH) {
      take_focus();
      return 1;
    }
    return Fl_Group::handle(Event);
  }
};

// The preview image: the form's imgPreview, or the white of its panel while that is empty.
class TPreviewBox : public Fl_Widget {
 public:
  TPreviewBox(int X, int Y, int W, int H, const TBitmap32& Picture)
      : Fl_Widget(X, Y, W, H), FPicture(Picture), FRgb(static_cast<size_t>(W) * static_cast<size_t>(H) * 3) {
    clear_visible_focus();
  }
  void draw() override {
    if (FPicture.Width() != w() || FPicture.Height() != h()) {
      fl_color(FL_WHITE);
      fl_rectf(x(), y(), w(), h());
      return;
    }
    unsigned char* Out = FRgb.data();
    for (int Row = 0; Row < h(); ++Row) {
      const uint32_t* Src = FPicture.ScanLine(Row);
      for (int Col = 0; Col < w(); ++Col) {
        const uint32_t C = Src[Col];
        *Out++ = static_cast<unsigned char>(C >> 16);
        *Out++ = static_cast<unsigned char>(C >> 8);
        *Out++ = static_cast<unsigned char>(C);
      }
    }
    fl_draw_image(FRgb.data(), x(), y(), w(), h(), 3);
  }
  int handle(int) override { return 0; }

 private:
  const TBitmap32& FPicture;
  std::vector<unsigned char> FRgb;
};

// The speed slider: a sunken channel, a pointed thumb and a tick every five positions below.
// Fl_Slider keeps the mouse and arrow-key handling; only the look is ours.
class TTrackBar : public Fl_Slider {
 public:
  static constexpr int ThumbWidth = 11;
  TTrackBar(int X, int Y, int W, int H) : Fl_Slider(X, Y, W, H) {
    type(FL_HOR_SLIDER);
    box(FL_NO_BOX);
    bounds(0, 20);
    step(1);
    slider_size(double(ThumbWidth) / W);
  }
  void draw() override {
    fl_color(FL_WHITE);
    fl_rectf(x(), y(), w(), h());
    const int Span = w() - ThumbWidth;
    const int Left = x() + ThumbWidth / 2;
    // Channel.
    const int ChannelY = y() + 6;
    fl_color(Rgb(160, 160, 160));
    fl_xyline(Left - 1, ChannelY, Left + Span + 1);
    fl_yxline(Left - 1, ChannelY, ChannelY + 3);
    fl_color(FL_WHITE);
    fl_xyline(Left - 1, ChannelY + 3, Left + Span + 1);
    fl_color(Rgb(231, 234, 234));
    fl_rectf(Left, ChannelY + 1, Span + 1, 2);
    // Ticks at 0, 5, 10, 15 and 20.
    fl_color(Rgb(120, 120, 120));
    for (int P = 0; P <= 20; P += 5) {
      const int TX = Left + P * Span / 20;
      fl_yxline(TX, y() + h() - 3, y() + h() - 1);
    }
    // Thumb, pointing down to the ticks.
    const double Range = maximum() - minimum();
    const double Frac = Range > 0 ? (value() - minimum()) / Range : 0;
    const int TX = x() + static_cast<int>(Frac * Span + 0.5);
    const int Top = y() + 1, Bottom = y() + 13;
    const int Mid = TX + ThumbWidth / 2;
    fl_color(active_r() ? Rgb(0, 120, 215) : Rgb(204, 204, 204));
    fl_begin_complex_polygon();
    fl_vertex(TX, Top);
    fl_vertex(TX + ThumbWidth, Top);
    fl_vertex(TX + ThumbWidth, Bottom - 4);
    fl_vertex(Mid + 0.5, Bottom);
    fl_vertex(TX, Bottom - 4);
    fl_end_complex_polygon();
    if (Fl::focus() == this) {
      fl_color(FL_BLACK);
      fl_line_style(FL_DOT);
      fl_rect(x(), y(), w(), h());
      fl_line_style(0);
    }
  }
};

// The flat "Reset" button: no frame until the mouse is over it, never takes the focus.
class TFlatButton : public Fl_Button {
 public:
  TFlatButton(int X, int Y, int W, int H, const char* Label) : Fl_Button(X, Y, W, H, Label) {
    box(FL_FLAT_BOX);
    down_box(FL_THIN_DOWN_BOX);
    color(FL_WHITE);
    clear_visible_focus();
  }
  int handle(int Event) override {
    if (Event == FL_ENTER || Event == FL_LEAVE) {
      box(Event == FL_ENTER ? FL_THIN_UP_BOX : FL_FLAT_BOX);
      redraw();
      return 1;
    }
    return Fl_Button::handle(Event);
  }
};

class TConfigDialog : public TConfigHost {
 public:
  explicit TConfigDialog(const std::string& ProgramPath) : FForm(*this, ProgramPath) {}
  ~TConfigDialog() override {
    Fl::remove_timeout(OnTimer, this);
    Fl::remove_timeout(OnSignalPoll, this);
  }

  int Run();

  void InvalidatePreview() override {
    if (FPreview) FPreview->redraw();
  }
  void CloseWindow() override {
    SetTimerEnabled(false);
    if (FWindow) FWindow->hide();
  }
  void ShowMessage(const std::string& Text) override {
    std::fprintf(stderr, "quillmere: %s\n", Text.c_str());
    ShowErrorBox(FAppName, Text);
  }
  void SetFocus(TConfigControl Control) override {
    if (Control == TConfigControl::Panel1 && FPanel1) FPanel1->take_focus();
  }
  void SetTimerEnabled(bool Enabled) override {
    Fl::remove_timeout(OnTimer, this);
    FTimerOn = Enabled;
    if (Enabled) Fl::add_timeout(TimerInterval, OnTimer, this);
  }

 private:
  void Build();
  void SyncControls() override;

  static void OnTimer(void* Data);
  static void OnSignalPoll(void* Data);
  static void OnWindow(Fl_Widget*, void* Data);
  static void OnCheck(Fl_Widget* W, void* Data);
  static void OnSlider(Fl_Widget* W, void* Data);
  static void OnReset(Fl_Widget*, void* Data);
  static void OnOk(Fl_Widget*, void* Data);
  static void OnCancel(Fl_Widget*, void* Data);

  TfmCOnfig FForm;
  Fl_Double_Window* FWindow = nullptr;
  TFocusPanel* FPanel1 = nullptr;
  TPreviewBox* FPreview = nullptr;
  TTextLabel* FTitle = nullptr;
  TDescriptionText* FDesc = nullptr;
  TTrackBar* FSpeed = nullptr;
  struct TCheckLink {
    Fl_Check_Button* Button;
    TConfigCheckBox* Box;
    TConfigDialog* Dialog;
  };
  TCheckLink FChecks[5]{};
  bool FTimerOn = false;
  std::string FAppName;
};

void TConfigDialog::Build() {
  const Fl_Color Face = Rgb(240, 240, 240);
  const Fl_Color Line = Rgb(208, 208, 208);

  FWindow = new Fl_Double_Window(ClientWidth, ClientHeight, "Configuration");
  FWindow->color(Face);
  FWindow->callback(OnWindow, this);

  // Panel1: the scene, its title and description.
  const int P1X = 9, P1Y = 11;
  FPanel1 = new TFocusPanel(P1X, P1Y, 280, 306);
  new TShapeBox(P1X, P1Y, 280, 306, Face, Face);  // Shape4
  new TShapeBox(P1X + 10, P1Y + 7, 259, 197, Rgb(224, 224, 224), Rgb(232, 232, 232));  // Shadow2
  new TShapeBox(P1X + 11, P1Y + 9, 257, 194, Line, Rgb(232, 232, 232));                // Shadow1
  {
    const int P4X = P1X + 8, P4Y = P1Y + 7;
    auto* Panel4 = new Fl_Group(P4X, P4Y, 259, 195);
    new TShapeBox(P4X, P4Y, 259, 195, Rgb(192, 192, 192), Rgb(248, 248, 248));  // Shape6
    auto* Panel2 = new Fl_Group(P4X + 8, P4Y + 8, 243, 180);
    Panel2->box(FL_FLAT_BOX);
    Panel2->color(FL_WHITE);
    FPreview = new TPreviewBox(P4X + 8, P4Y + 8, 243, 180, FForm.imgPreview);
    Panel2->end();
    Panel4->end();
  }
  new TShapeBox(P1X + 8, P1Y + 210, 259, 17, Line, FL_WHITE);  // Shape2
  FTitle = new TTextLabel(P1X + 11, P1Y + 212, 257, 13, FL_HELVETICA_BOLD);
  new TShapeBox(P1X + 8, P1Y + 231, 259, 65, Line, FL_WHITE);  // Shape3
  // Inside Shape3's border; the text's own margin brings it to where a label's would start.
  FDesc = new TDescriptionText(P1X + 9, P1Y + 232, 257, 63, FL_HELVETICA, FontSize);
  FPanel1->end();

  // Panel3: the settings. Children in tab order; the rest cannot take the focus.
  const int P3X = 289, P3Y = 19;
  auto* Panel3 = new Fl_Group(P3X, P3Y, 99, 190);
  new TShapeBox(P3X, P3Y, 99, 190, Line, FL_WHITE);  // Shape5
  auto* Label5 = new TTextLabel(P3X + 33, P3Y + 6, 40, 13, FL_HELVETICA);
  Label5->SetText("Speed");
  new TShapeBox(P3X + 5, P3Y + 158, 89, 1, Line, Line);  // Shape7
  auto* Reset = new TFlatButton(P3X + 23, P3Y + 51, 56, 19, "Reset");
  Reset->callback(OnReset, this);

  auto MakeCheck = [&](int Index, int X, int Y, int W, const char* Caption, TConfigCheckBox& Box) {
    auto* B = new Fl_Check_Button(P3X + X, P3Y + Y, W, 17, Caption);
    B->labelsize(FontSize);
    B->down_box(FL_DOWN_BOX);
    B->color(FL_WHITE);
    B->selection_color(FL_BLACK);
    FChecks[Index] = TCheckLink{B, &Box, this};
    B->callback(OnCheck, &FChecks[Index]);
    return B;
  };
  // FLTK's check box stands a few pixels into its widget: starting at 3, the longest caption
  // ("Auto Preview") ends clear of the panel's frame.
  MakeCheck(0, 3, 80, 66, "Stretch", FForm.cbStretch);
  MakeCheck(1, 3, 166, 93, "Auto Preview", FForm.CheckBox1);
  MakeCheck(2, 3, 117, 81, "Sound", FForm.cbSound);
  MakeCheck(3, 3, 98, 81, "Proportional", FForm.cbProportional);
  FSpeed = new TTrackBar(P3X + 5, P3Y + 25, 88, 20);
  FSpeed->callback(OnSlider, this);
  FSpeed->when(FL_WHEN_CHANGED);
  MakeCheck(4, 3, 135, 81, "Music", FForm.cbMusic);
  Panel3->end();

  auto* Ok = new Fl_Button(300, 250, 75, 25, "OK");
  Ok->callback(OnOk, this);
  auto* Cancel = new Fl_Button(300, 280, 75, 25, "Cancel");
  Cancel->callback(OnCancel, this);
  for (Fl_Button* B : {Ok, Cancel}) {
    B->labelsize(FontSize);
    B->color(Rgb(225, 225, 225));
  }
  Reset->labelsize(FontSize);

  FWindow->end();
  // Fixed size: the window manager gets equal minimum and maximum.
  FWindow->size_range(ClientWidth, ClientHeight, ClientWidth, ClientHeight);
  FWindow->position((Fl::w() - ClientWidth) / 2, (Fl::h() - ClientHeight) / 2);
}

void TConfigDialog::SyncControls() {
  for (const TCheckLink& L : FChecks) {
    if (!L.Button) continue;
    L.Button->value(L.Box->Checked ? 1 : 0);
    if (L.Box->Enabled) {
      L.Button->activate();
    } else {
      L.Button->deactivate();
    }
  }
  if (FSpeed && static_cast<int>(FSpeed->value()) != FForm.tbSpeedPosition) FSpeed->value(FForm.tbSpeedPosition);
  if (FTitle) FTitle->SetText(FForm.lblTitleCaption);
  if (FDesc) FDesc->SetText(FForm.lblDescCaption);
}

void TConfigDialog::OnTimer(void* Data) {
  auto* Self = static_cast<TConfigDialog*>(Data);
  Self->FForm.tmrAnimTimer();
  if (Self->FTimerOn) Fl::repeat_timeout(TimerInterval, OnTimer, Data);
}

void TConfigDialog::OnSignalPoll(void* Data) {
  auto* Self = static_cast<TConfigDialog*>(Data);
  if (!TerminationRequested()) {
    Fl::repeat_timeout(SignalPollInterval, OnSignalPoll, Data);
    return;
  }
  // Run's end closes the form as a close of the window would.
  Self->SetTimerEnabled(false);
  if (Self->FWindow) Self->FWindow->hide();
}

void TConfigDialog::OnWindow(Fl_Widget*, void* Data) {
  // FLTK sends Escape here as well; the dialog has no cancel button, so Escape does nothing.
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
  auto* Self = static_cast<TConfigDialog*>(Data);
  Self->Dispatch([Self] { Self->FForm.Close(); });
}

void TConfigDialog::OnCheck(Fl_Widget* W, void* Data) {
  auto* Link = static_cast<TCheckLink*>(Data);
  const bool Checked = static_cast<Fl_Check_Button*>(W)->value() != 0;
  Link->Dialog->Dispatch([Link, Checked] { Link->Dialog->FForm.SetChecked(*Link->Box, Checked); });
}

void TConfigDialog::OnSlider(Fl_Widget* W, void* Data) {
  auto* Self = static_cast<TConfigDialog*>(Data);
  const int Position = static_cast<int>(static_cast<Fl_Slider*>(W)->value());
  Self->Dispatch([Self, Position] { Self->FForm.SetSpeedPosition(Position); });
}

void TConfigDialog::OnReset(Fl_Widget*, void* Data) {
  auto* Self = static_cast<TConfigDialog*>(Data);
  Self->Dispatch([Self] { Self->FForm.SpeedButton6Click(); });
}

void TConfigDialog::OnOk(Fl_Widget*, void* Data) {
  auto* Self = static_cast<TConfigDialog*>(Data);
  Self->Dispatch([Self] { Self->FForm.MyButton21Click(); });
}

void TConfigDialog::OnCancel(Fl_Widget*, void* Data) {
  auto* Self = static_cast<TConfigDialog*>(Data);
  Self->Dispatch([Self] { Self->FForm.btnCancelClick(); });
}

int TConfigDialog::Run() {
  Fl::scheme("gtk+");
  Fl::visible_focus(1);
  FL_NORMAL_SIZE = FontSize;
  // The error box carries the program's name, as the dialog's application has no title.
  FAppName = ChangeFileExt(ExtractFileName(FForm.ProgramPath()), "");

  Build();
  Fl::add_timeout(SignalPollInterval, OnSignalPoll, this);
  // Shown first, as the form's show handler runs for a window on the screen: a message it
  // raises then stands over the dialog.
  FWindow->show();
  Dispatch([this] { FForm.FormShow(); });
  Fl::run();
  if (!FForm.Closed()) FForm.FormClose();
  delete FWindow;
  FWindow = nullptr;
  return 0;
}

}  // namespace

int RunConfigDialog(const std::string& ProgramPath) {
  const char* Display = std::getenv("DISPLAY");
  if (!Display || !*Display) {
    std::fputs("quillmere: the configuration dialog needs a display (DISPLAY is not set)\n", stderr);
    return 1;
  }
  // Asked to end before there was anything to show: nothing failed.
  if (TerminationRequested()) return 0;
  if (!OpenFltkDisplay()) {
    if (TerminationRequested()) return 0;
    std::fprintf(stderr, "quillmere: cannot open the display %s\n", Display);
    return 1;
  }
  TConfigDialog Dialog(ProgramPath);
  return Dialog.Run();
}

}  // namespace qm
