// The configuration dialog on Windows.
// Provides: RunConfigDialogWin, a modal dialog from the program's resources with a 397 x 322
// client area that mirrors the controls of TfmCOnfig, forwards clicks, check boxes, trackbar
// moves and the window's close button to its handlers, draws the preview frames into an
// owner-drawn static, runs the preview timer as a window timer, shows the form's messages in
// a message box, and closes in order, also when the session ends under it.
// Leaves out: per-monitor DPI (the dialog is laid out for the system's DPI and the system
// stretches it elsewhere); Enter and Escape press nothing unless a button has the focus, as
// the dialog has no default and no cancel button.
//
// The template gives captions, styles and tab order; its dialog units cannot express most of
// the layout's pixel positions, so WM_INITDIALOG moves each control to its pixel position
// (scaled from 96 dpi) and hands the panels' controls to the panels.
#include "platform/win32/uConfigDialogWin.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

#include "base/uPaths.h"
#include "config/FConfig.h"
#include "platform/win32/uConfigDialogIds.h"
#include "platform/win32/uGdiBlit.h"
#include "platform/win32/uWinText.h"

#include <commctrl.h>

namespace qm {

namespace {

constexpr wchar_t PanelClass[] = L"" QM_PANEL_CLASS;
constexpr wchar_t FlatButtonClass[] = L"" QM_FLAT_BUTTON_CLASS;

constexpr int ClientWidth = 397;
constexpr int ClientHeight = 322;
constexpr int LayoutDpi = 96;
constexpr UINT_PTR AnimTimer = 1;
constexpr UINT AnimTimerMs = 1;
// Posted from WM_INITDIALOG: the form's show handler runs once the dialog is on the screen,
// so that a message it raises stands over the dialog.
constexpr UINT MsgFormShow = WM_APP + 1;

constexpr COLORREF Face = RGB(240, 240, 240);
constexpr COLORREF White = RGB(255, 255, 255);
constexpr COLORREF Line = RGB(208, 208, 208);

enum class TParent { Dialog, Panel1, Panel3 };

struct TPlacement {
  int Id;
  TParent Parent;
  int X, Y, Width, Height;  // pixels at 96 dpi, relative to the parent; 0 x 0: sized to its text
};

// In tab order within each parent, which is also the order the windows are stacked in. The
// check boxes start 4 pixels into their panel, so that "Auto Preview" ends clear of its frame. A
// check box holds its box, the gap and its caption with a tenth of the caption to spare, at
// 96 dpi as at 144, so that a Tahoma a little wider than Wine's is not cut either.
constexpr TPlacement Placements[] = {
    {IDC_QM_PANEL1, TParent::Dialog, 9, 11, 280, 306},
    {IDC_QM_PREVIEW, TParent::Panel1, 16, 15, 243, 180},
    {IDC_QM_TITLE, TParent::Panel1, 11, 212, 257, 13},
    {IDC_QM_DESC, TParent::Panel1, 9, 232, 257, 63},
    {IDC_QM_PANEL3, TParent::Dialog, 289, 19, 99, 190},
    {IDC_QM_STRETCH, TParent::Panel3, 4, 80, 62, 17},
    {IDC_QM_AUTOPREVIEW, TParent::Panel3, 4, 166, 91, 17},
    {IDC_QM_SOUND, TParent::Panel3, 4, 117, 77, 17},
    {IDC_QM_PROPORTIONAL, TParent::Panel3, 4, 98, 88, 17},
    {IDC_QM_SPEED, TParent::Panel3, 5, 25, 88, 20},
    {IDC_QM_MUSIC, TParent::Panel3, 4, 135, 77, 17},
    {IDC_QM_SPEEDLABEL, TParent::Panel3, 33, 6, 0, 0},
    {IDC_QM_RESET, TParent::Panel3, 23, 51, 56, 19},
    {IDC_QM_OK, TParent::Dialog, 300, 250, 75, 25},
    {IDC_QM_CANCEL, TParent::Dialog, 300, 280, 75, 25},
};
constexpr size_t ControlCount = sizeof(Placements) / sizeof(Placements[0]);

// A rectangle with a one-pixel border; a one-pixel-high one is a line of the border colour.
struct TShape {
  int X, Y, Width, Height;
  COLORREF Border, Fill;
};

// What the panels show behind their controls, in painting order. Panel1: the scene's frame
// with its shadow, the title and description frames, Panel4 and the preview's white Panel2.
constexpr TShape Panel1Shapes[] = {
    {0, 0, 280, 306, Face, Face},
    {10, 7, 259, 197, RGB(224, 224, 224), RGB(232, 232, 232)},
    {11, 9, 257, 194, Line, RGB(232, 232, 232)},
    {8, 210, 259, 17, Line, White},
    {8, 231, 259, 65, Line, White},
    {8, 7, 259, 195, RGB(192, 192, 192), RGB(248, 248, 248)},
    {16, 15, 243, 180, White, White},
};
// Panel3: the settings' white frame and the separator above "Auto Preview".
constexpr TShape Panel3Shapes[] = {
    {0, 0, 99, 190, Line, White},
    {5, 158, 89, 1, Line, Line},
};

struct TCheckLink {
  int Id;
  TConfigCheckBox TfmCOnfig::*Box;
};
constexpr TCheckLink CheckLinks[] = {
    {IDC_QM_STRETCH, &TfmCOnfig::cbStretch}, {IDC_QM_PROPORTIONAL, &TfmCOnfig::cbProportional},
    {IDC_QM_SOUND, &TfmCOnfig::cbSound},     {IDC_QM_MUSIC, &TfmCOnfig::cbMusic},
    {IDC_QM_AUTOPREVIEW, &TfmCOnfig::CheckBox1},
};

class TConfigDialogWin final : public TConfigHost {
 public:
  explicit TConfigDialogWin(const std::string& ProgramPath);
  ~TConfigDialogWin() override;
  TConfigDialogWin(const TConfigDialogWin&) = delete;
  TConfigDialogWin& operator=(const TConfigDialogWin&) = delete;

  int Run(HWND Owner);
  INT_PTR HandleMessage(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);
  void PaintPanel(HWND Panel, HDC Dc) const;

  void InvalidatePreview() override;
  void CloseWindow() override;
  void ShowMessage(const std::string& Text) override;
  void SetFocus(TConfigControl Control) override;
  void SetTimerEnabled(bool Enabled) override;

 private:
  void InitDialog(HWND Window);
  void PlaceControls();
  void SyncControls() override;
  void SyncLabel(HWND Label, const std::string& Text, std::wstring& Shown);
  void SyncDescription();
  HWND RemakeDescription(HWND Old, bool ScrollBar);
  bool DescriptionRunsLonger(HWND Description) const;
  HWND Control(int Id) const;
  int Scale(int Pixels) const { return MulDiv(Pixels, FDpi, LayoutDpi); }
  HBRUSH ControlColour(HDC Dc, HWND Control);
  void DrawPreview(const DRAWITEMSTRUCT& Item) const;
  void OnCommand(int Id, int Code, HWND Sender);

  TfmCOnfig FForm;
  std::wstring FAppName;
  HWND FOwner = nullptr;
  HWND FDialog = nullptr;
  HWND FControls[ControlCount] = {};
  HWND FPanel1 = nullptr;
  HWND FPanel3 = nullptr;
  HWND FPreview = nullptr;
  HWND FSpeed = nullptr;
  HBRUSH FFaceBrush = nullptr;
  HBRUSH FWhiteBrush = nullptr;
  HFONT FBoldFont = nullptr;
  int FDpi = LayoutDpi;
  std::wstring FShownTitle = L"Title";
  std::wstring FShownDesc = L"Description";
};

// ---- The panels: plain windows that paint their shapes and pass their controls' messages
// on to the dialog ------------------------------------------------------------------------

LRESULT CALLBACK PanelProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  const auto* Dialog = reinterpret_cast<const TConfigDialogWin*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
  switch (Message) {
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers everything
    case WM_PAINT: {
      PAINTSTRUCT Paint;
      if (HDC Dc = BeginPaint(Window, &Paint)) {
        if (Dialog) Dialog->PaintPanel(Window, Dc);
        EndPaint(Window, &Paint);
      }
      return 0;
    }
    case WM_PRINTCLIENT:  // themed controls ask for what lies behind them
      if (Dialog) Dialog->PaintPanel(Window, reinterpret_cast<HDC>(WParam));
      return 0;
    case WM_LBUTTONDOWN:
      // A panel that takes the focus takes it when clicked, as on Linux.
      if (GetWindowLongPtrW(Window, GWL_STYLE) & WS_TABSTOP)
        SendMessageW(GetParent(Window), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Window), TRUE);
      return 0;
    case WM_CLOSE:
      // The description's multi-line edit posts this to its parent on Escape, which in this
      // dialog presses nothing: a panel is never closed on its own.
      return 0;
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_DRAWITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return SendMessageW(GetParent(Window), Message, WParam, LParam);
    default:
      return DefWindowProcW(Window, Message, WParam, LParam);
  }
}

// ---- The flat "Reset" button: no frame until the mouse is over it, never the focus --------

constexpr int FlatFontSlot = 0;
constexpr int FlatStateSlot = static_cast<int>(sizeof(LONG_PTR));
constexpr LONG_PTR FlatHot = 1;      // the mouse is over it
constexpr LONG_PTR FlatPressed = 2;  // the left button went down on it and is still down

void SetFlatState(HWND Window, LONG_PTR State) {
  if (GetWindowLongPtrW(Window, FlatStateSlot) == State) return;
  SetWindowLongPtrW(Window, FlatStateSlot, State);
  InvalidateRect(Window, nullptr, FALSE);
}

bool CursorInside(HWND Window, LPARAM LParam) {
  RECT Client;
  GetClientRect(Window, &Client);
  const POINT Point{static_cast<short>(LOWORD(LParam)), static_cast<short>(HIWORD(LParam))};
  return PtInRect(&Client, Point) != 0;
}

void PaintFlatButton(HWND Window) {
  PAINTSTRUCT Paint;
  HDC Dc = BeginPaint(Window, &Paint);
  if (!Dc) return;
  RECT Box;
  GetClientRect(Window, &Box);
  auto Back = reinterpret_cast<HBRUSH>(
      SendMessageW(GetParent(Window), WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(Dc), reinterpret_cast<LPARAM>(Window)));
  FillRect(Dc, &Box, Back ? Back : GetSysColorBrush(COLOR_BTNFACE));
  const LONG_PTR State = GetWindowLongPtrW(Window, FlatStateSlot);
  const bool Hot = State & FlatHot;
  const bool Down = Hot && (State & FlatPressed);
  if (Down) {
    DrawEdge(Dc, &Box, BDR_SUNKENOUTER, BF_RECT);
    OffsetRect(&Box, 1, 1);
  } else if (Hot) {
    DrawEdge(Dc, &Box, BDR_RAISEDINNER, BF_RECT);
  }
  wchar_t Text[64] = {};
  GetWindowTextW(Window, Text, 64);
  const HGDIOBJ OldFont = SelectObject(Dc, reinterpret_cast<HFONT>(GetWindowLongPtrW(Window, FlatFontSlot)));
  SetBkMode(Dc, TRANSPARENT);
  SetTextColor(Dc, GetSysColor(COLOR_BTNTEXT));
  DrawTextW(Dc, Text, -1, &Box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(Dc, OldFont);
  EndPaint(Window, &Paint);
}

LRESULT CALLBACK FlatButtonProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  const LONG_PTR State = GetWindowLongPtrW(Window, FlatStateSlot);
  switch (Message) {
    case WM_SETFONT:
      SetWindowLongPtrW(Window, FlatFontSlot, static_cast<LONG_PTR>(WParam));
      if (LOWORD(LParam)) InvalidateRect(Window, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return GetWindowLongPtrW(Window, FlatFontSlot);
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintFlatButton(Window);
      return 0;
    case WM_MOUSEMOVE: {
      const bool Inside = CursorInside(Window, LParam);
      if (Inside && !(State & FlatHot)) {
        TRACKMOUSEEVENT Track{sizeof(Track), TME_LEAVE, Window, 0};
        TrackMouseEvent(&Track);
      }
      // While pressed the button has the mouse captured and follows it in and out.
      SetFlatState(Window, Inside ? (State | FlatHot) : (State & ~FlatHot));
      return 0;
    }
    case WM_MOUSELEAVE:
      if (GetCapture() != Window) SetFlatState(Window, State & ~FlatHot);
      return 0;
    case WM_LBUTTONDOWN:
      SetCapture(Window);
      SetFlatState(Window, FlatHot | FlatPressed);
      return 0;
    case WM_LBUTTONUP: {
      const bool Click = (State & FlatPressed) && CursorInside(Window, LParam);
      SetFlatState(Window, CursorInside(Window, LParam) ? FlatHot : 0);
      if (GetCapture() == Window) ReleaseCapture();
      if (Click)
        SendMessageW(GetParent(Window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Window), BN_CLICKED),
                     reinterpret_cast<LPARAM>(Window));
      return 0;
    }
    case WM_CAPTURECHANGED:
      SetFlatState(Window, State & ~FlatPressed);
      return 0;
    default:
      return DefWindowProcW(Window, Message, WParam, LParam);
  }
}

bool RegisterDialogClasses() {
  static const bool Registered = [] {
    const HINSTANCE Instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW Panel{};
    Panel.cbSize = sizeof(Panel);
    Panel.lpfnWndProc = PanelProc;
    Panel.hInstance = Instance;
    Panel.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    Panel.lpszClassName = PanelClass;
    WNDCLASSEXW Flat = Panel;
    Flat.lpfnWndProc = FlatButtonProc;
    Flat.cbWndExtra = 2 * sizeof(LONG_PTR);
    Flat.lpszClassName = FlatButtonClass;
    const auto Ok = [](const WNDCLASSEXW& Class) {
      return RegisterClassExW(&Class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    };
    return Ok(Panel) && Ok(Flat);
  }();
  return Registered;
}

// The dialog follows the system's DPI, not each monitor's: the fonts the dialog manager
// makes from the template and the pixel layout then agree. Asked for at run time, as
// Windows 7 does not have it.
class TSystemDpiScope {
 public:
  TSystemDpiScope() {
    if (HMODULE User = GetModuleHandleW(L"user32.dll"))
      FSet = reinterpret_cast<TSetContext>(
          reinterpret_cast<void*>(GetProcAddress(User, "SetThreadDpiAwarenessContext")));
    // DPI_AWARENESS_CONTEXT_SYSTEM_AWARE
    if (FSet) FOld = FSet(reinterpret_cast<void*>(static_cast<intptr_t>(-2)));
  }
  ~TSystemDpiScope() {
    if (FSet && FOld) FSet(FOld);
  }
  TSystemDpiScope(const TSystemDpiScope&) = delete;
  TSystemDpiScope& operator=(const TSystemDpiScope&) = delete;

 private:
  using TSetContext = void*(WINAPI*)(void*);
  TSetContext FSet = nullptr;
  void* FOld = nullptr;
};

INT_PTR CALLBACK ConfigDialogProc(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message == WM_INITDIALOG) SetWindowLongPtrW(Window, DWLP_USER, LParam);
  auto* Dialog = reinterpret_cast<TConfigDialogWin*>(GetWindowLongPtrW(Window, DWLP_USER));
  if (!Dialog) return FALSE;
  return Dialog->HandleMessage(Window, Message, WParam, LParam);
}

// ---- The dialog ----------------------------------------------------------------------------

TConfigDialogWin::TConfigDialogWin(const std::string& ProgramPath)
    : FForm(*this, ProgramPath),
      // The message box carries the program's name, as the dialog's application has no title.
      FAppName(Utf8ToWide(ChangeFileExt(ExtractFileName(ProgramPath), ""))),
      FFaceBrush(CreateSolidBrush(Face)),
      FWhiteBrush(CreateSolidBrush(White)) {}

TConfigDialogWin::~TConfigDialogWin() {
  if (FBoldFont) DeleteObject(FBoldFont);
  if (FFaceBrush) DeleteObject(FFaceBrush);
  if (FWhiteBrush) DeleteObject(FWhiteBrush);
}

int TConfigDialogWin::Run(HWND Owner) {
  FOwner = Owner && IsWindow(Owner) ? Owner : nullptr;
  INITCOMMONCONTROLSEX Controls{sizeof(Controls), ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&Controls);
  if (!RegisterDialogClasses()) {
    std::fprintf(stderr, "quillmere: cannot register the dialog's window classes (error %lu)\n", GetLastError());
    return 1;
  }
  INT_PTR Result;
  {
    TSystemDpiScope Dpi;
    Result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_QM_CONFIG), FOwner, ConfigDialogProc,
                             reinterpret_cast<LPARAM>(this));
  }
  const DWORD Error = GetLastError();
  // Whatever ended the dialog, the form closes in order: preview stopped, scene removed.
  if (!FForm.Closed()) FForm.FormClose();
  if (Result == -1) {
    std::fprintf(stderr, "quillmere: cannot open the configuration dialog (error %lu)\n", Error);
    return 1;
  }
  return 0;
}

HWND TConfigDialogWin::Control(int Id) const {
  for (size_t I = 0; I < ControlCount; ++I)
    if (Placements[I].Id == Id) return FControls[I];
  return nullptr;
}

void TConfigDialogWin::InitDialog(HWND Window) {
  FDialog = Window;
  for (size_t I = 0; I < ControlCount; ++I) FControls[I] = GetDlgItem(Window, Placements[I].Id);
  FPanel1 = Control(IDC_QM_PANEL1);
  FPanel3 = Control(IDC_QM_PANEL3);
  FPreview = Control(IDC_QM_PREVIEW);
  FSpeed = Control(IDC_QM_SPEED);
  for (HWND Panel : {FPanel1, FPanel3})
    if (Panel) SetWindowLongPtrW(Panel, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

  if (HDC Screen = GetDC(Window)) {
    FDpi = GetDeviceCaps(Screen, LOGPIXELSY);
    ReleaseDC(Window, Screen);
  }
  if (FDpi <= 0) FDpi = LayoutDpi;

  // The title in the bold face of the dialog's font.
  const auto DialogFont = reinterpret_cast<HFONT>(SendMessageW(Window, WM_GETFONT, 0, 0));
  LOGFONTW Font{};
  if (DialogFont && GetObjectW(DialogFont, sizeof(Font), &Font) == sizeof(Font)) {
    Font.lfWeight = FW_BOLD;
    FBoldFont = CreateFontIndirectW(&Font);
    if (FBoldFont && Control(IDC_QM_TITLE))
      SendMessageW(Control(IDC_QM_TITLE), WM_SETFONT, reinterpret_cast<WPARAM>(FBoldFont), FALSE);
  }

  if (FSpeed) {
    SendMessageW(FSpeed, TBM_SETRANGEMIN, FALSE, TfmCOnfig::SpeedMin);
    SendMessageW(FSpeed, TBM_SETRANGEMAX, FALSE, TfmCOnfig::SpeedMax);
    SendMessageW(FSpeed, TBM_SETTICFREQ, 5, 0);
    SendMessageW(FSpeed, TBM_SETLINESIZE, 0, 1);
    SendMessageW(FSpeed, TBM_SETPAGESIZE, 0, 2);
    SendMessageW(FSpeed, TBM_SETTHUMBLENGTH, static_cast<WPARAM>(Scale(15)), 0);
    SendMessageW(FSpeed, TBM_SETPOS, TRUE, FForm.tbSpeedPosition);
  }
  PlaceControls();
  // The text starts where a label's would, inside the description's frame.
  if (HWND Description = Control(IDC_QM_DESC))
    SendMessageW(Description, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(Scale(3), Scale(3)));
  SyncControls();
}

void TConfigDialogWin::PlaceControls() {
  HWND Previous[3] = {HWND_TOP, HWND_TOP, HWND_TOP};
  for (size_t I = 0; I < ControlCount; ++I) {
    const TPlacement& P = Placements[I];
    HWND Window = FControls[I];
    if (!Window) continue;
    HWND Parent = P.Parent == TParent::Panel1 ? FPanel1 : P.Parent == TParent::Panel3 ? FPanel3 : FDialog;
    if (!Parent) continue;
    if (GetParent(Window) != Parent) SetParent(Window, Parent);
    int Width = Scale(P.Width), Height = Scale(P.Height);
    if (P.Width == 0) {
      // An auto-sized label: as large as its text.
      wchar_t Text[64] = {};
      GetWindowTextW(Window, Text, 64);
      SIZE Extent{};
      if (HDC Dc = GetDC(Window)) {
        const HGDIOBJ Old = SelectObject(Dc, reinterpret_cast<HFONT>(SendMessageW(Window, WM_GETFONT, 0, 0)));
        GetTextExtentPoint32W(Dc, Text, static_cast<int>(wcslen(Text)), &Extent);
        SelectObject(Dc, Old);
        ReleaseDC(Window, Dc);
      }
      // A tenth to spare: a label drawn in a slightly wider font than the one measured (another
      // system's Tahoma) is not cut.
      Width = Extent.cx + (Extent.cx + 9) / 10;
      Height = Extent.cy;
    }
    HWND& After = Previous[static_cast<int>(P.Parent)];
    SetWindowPos(Window, After, Scale(P.X), Scale(P.Y), Width, Height, SWP_NOACTIVATE);
    After = Window;
  }

  // The client area the layout needs, centred on the dialog's monitor.
  RECT Frame{0, 0, Scale(ClientWidth), Scale(ClientHeight)};
  AdjustWindowRectEx(&Frame, static_cast<DWORD>(GetWindowLongPtrW(FDialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(FDialog, GWL_EXSTYLE)));
  const int Width = Frame.right - Frame.left, Height = Frame.bottom - Frame.top;
  MONITORINFO Monitor{};
  Monitor.cbSize = sizeof(Monitor);
  int Left = 0, Top = 0;
  if (GetMonitorInfoW(MonitorFromWindow(FDialog, MONITOR_DEFAULTTOPRIMARY), &Monitor)) {
    const RECT& M = Monitor.rcMonitor;
    Left = M.left + (M.right - M.left - Width) / 2;
    Top = M.top + (M.bottom - M.top - Height) / 2;
  }
  SetWindowPos(FDialog, nullptr, Left, Top, Width, Height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TConfigDialogWin::SyncLabel(HWND Label, const std::string& Text, std::wstring& Shown) {
  std::wstring Wide = Utf8ToWide(Text);
  if (!Label || Wide == Shown) return;
  Shown = std::move(Wide);
  SetWindowTextW(Label, Shown.c_str());
  // A transparent label repaints what lies behind it itself (see ControlColour).
  InvalidateRect(Label, nullptr, TRUE);
}

void TConfigDialogWin::SyncControls() {
  if (!FDialog) return;
  for (const TCheckLink& Link : CheckLinks) {
    HWND Box = Control(Link.Id);
    if (!Box) continue;
    const TConfigCheckBox& State = FForm.*Link.Box;
    const LRESULT Want = State.Checked ? BST_CHECKED : BST_UNCHECKED;
    if (SendMessageW(Box, BM_GETCHECK, 0, 0) != Want) SendMessageW(Box, BM_SETCHECK, static_cast<WPARAM>(Want), 0);
    if ((IsWindowEnabled(Box) != 0) != State.Enabled) EnableWindow(Box, State.Enabled);
  }
  if (FSpeed && SendMessageW(FSpeed, TBM_GETPOS, 0, 0) != FForm.tbSpeedPosition)
    SendMessageW(FSpeed, TBM_SETPOS, TRUE, FForm.tbSpeedPosition);
  SyncLabel(Control(IDC_QM_TITLE), FForm.lblTitleCaption, FShownTitle);
  SyncDescription();
}

// The description shows in a read-only edit, which wraps at word boundaries. An edit with
// WS_VSCROLL always shows its scroll bar, greyed when there is nothing to scroll, so the
// box is made again, with the bar or without, when the text's need of it changes.
void TConfigDialogWin::SyncDescription() {
  HWND Description = Control(IDC_QM_DESC);
  std::wstring Wide = Utf8ToWide(FForm.lblDescCaption);
  if (!Description || Wide == FShownDesc) return;
  FShownDesc = std::move(Wide);
  // An edit breaks lines only at CR LF.
  std::wstring Text;
  for (size_t I = 0; I < FShownDesc.size(); ++I) {
    if (FShownDesc[I] == L'\n' && (I == 0 || FShownDesc[I - 1] != L'\r')) Text += L'\r';
    Text += FShownDesc[I];
  }
  // Measured without the bar first: text that fits keeps the box's whole width.
  if (GetWindowLongPtrW(Description, GWL_STYLE) & WS_VSCROLL) Description = RemakeDescription(Description, false);
  if (!Description) return;
  SetWindowTextW(Description, Text.c_str());
  if (DescriptionRunsLonger(Description)) {
    Description = RemakeDescription(Description, true);
    if (Description) SetWindowTextW(Description, Text.c_str());
  }
}

HWND TConfigDialogWin::RemakeDescription(HWND Old, bool ScrollBar) {
  HWND Parent = GetParent(Old);
  RECT Box{};
  GetWindowRect(Old, &Box);
  MapWindowPoints(nullptr, Parent, reinterpret_cast<POINT*>(&Box), 2);
  DWORD Style = static_cast<DWORD>(GetWindowLongPtrW(Old, GWL_STYLE)) & ~static_cast<DWORD>(WS_VSCROLL);
  if (ScrollBar) Style |= WS_VSCROLL;
  HWND New = CreateWindowExW(0, L"EDIT", L"", Style, Box.left, Box.top, Box.right - Box.left, Box.bottom - Box.top,
                             Parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_QM_DESC)),
                             GetModuleHandleW(nullptr), nullptr);
  if (!New) return Old;
  SendMessageW(New, WM_SETFONT, static_cast<WPARAM>(SendMessageW(Old, WM_GETFONT, 0, 0)), FALSE);
  SendMessageW(New, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(Scale(3), Scale(3)));
  // Its place in the stack and in the tab order is the old one's.
  SetWindowPos(New, Old, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  DestroyWindow(Old);
  for (size_t I = 0; I < ControlCount; ++I)
    if (Placements[I].Id == IDC_QM_DESC) FControls[I] = New;
  return New;
}

bool TConfigDialogWin::DescriptionRunsLonger(HWND Description) const {
  RECT Format{};
  SendMessageW(Description, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&Format));
  TEXTMETRICW Metrics{};
  if (HDC Dc = GetDC(Description)) {
    const HGDIOBJ Old = SelectObject(Dc, reinterpret_cast<HFONT>(SendMessageW(Description, WM_GETFONT, 0, 0)));
    GetTextMetricsW(Dc, &Metrics);
    SelectObject(Dc, Old);
    ReleaseDC(Description, Dc);
  }
  const LRESULT Lines = SendMessageW(Description, EM_GETLINECOUNT, 0, 0);
  return Metrics.tmHeight > 0 && Lines * Metrics.tmHeight > Format.bottom - Format.top;
}

void TConfigDialogWin::PaintPanel(HWND Panel, HDC Dc) const {
  const TShape* Begin = Panel1Shapes;
  const TShape* End = Panel1Shapes + sizeof(Panel1Shapes) / sizeof(Panel1Shapes[0]);
  if (Panel == FPanel3) {
    Begin = Panel3Shapes;
    End = Panel3Shapes + sizeof(Panel3Shapes) / sizeof(Panel3Shapes[0]);
  }
  const int Pen = Scale(1) > 0 ? Scale(1) : 1;
  const HGDIOBJ Brush = GetStockObject(DC_BRUSH);
  for (const TShape* S = Begin; S != End; ++S) {
    RECT Outer{Scale(S->X), Scale(S->Y), Scale(S->X + S->Width), Scale(S->Y + S->Height)};
    if (S->Height == 1) Outer.bottom = Outer.top + Pen;
    SetDCBrushColor(Dc, S->Border);
    FillRect(Dc, &Outer, static_cast<HBRUSH>(Brush));
    RECT Inner{Outer.left + Pen, Outer.top + Pen, Outer.right - Pen, Outer.bottom - Pen};
    if (Inner.right > Inner.left && Inner.bottom > Inner.top) {
      SetDCBrushColor(Dc, S->Fill);
      FillRect(Dc, &Inner, static_cast<HBRUSH>(Brush));
    }
  }
}

HBRUSH TConfigDialogWin::ControlColour(HDC Dc, HWND Window) {
  const int Id = GetDlgCtrlID(Window);
  if (Id == IDC_QM_DESC) {
    // The description scrolls, so it paints its own white rather than lying transparent.
    SetBkMode(Dc, OPAQUE);
    SetBkColor(Dc, White);
    SetTextColor(Dc, RGB(0, 0, 0));
    return FWhiteBrush;
  }
  if (Id == IDC_QM_TITLE || Id == IDC_QM_SPEEDLABEL) {
    // Transparent labels: the panel's shapes are painted under the text first. The title's
    // right edge lies on its frame's border, which must stay visible.
    HWND Panel = GetParent(Window);
    POINT Origin{0, 0};
    MapWindowPoints(Window, Panel, &Origin, 1);
    POINT Old;
    OffsetViewportOrgEx(Dc, -Origin.x, -Origin.y, &Old);
    PaintPanel(Panel, Dc);
    SetViewportOrgEx(Dc, Old.x, Old.y, nullptr);
    SetBkMode(Dc, TRANSPARENT);
    SetTextColor(Dc, RGB(0, 0, 0));
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  }
  // Panel3 is white, and so is Panel2 under the preview (what the preview erases to).
  const bool OnWhite = GetParent(Window) == FPanel3 || Window == FPreview;
  SetBkColor(Dc, OnWhite ? White : Face);
  SetTextColor(Dc, GetSysColor(COLOR_WINDOWTEXT));
  return OnWhite ? FWhiteBrush : FFaceBrush;
}

void TConfigDialogWin::DrawPreview(const DRAWITEMSTRUCT& Item) const {
  const RECT& Box = Item.rcItem;
  const int Width = Box.right - Box.left, Height = Box.bottom - Box.top;
  const TBitmap32& Picture = FForm.imgPreview;
  if (Picture.Empty()) {
    // Panel2's white shows until the form has a picture.
    FillRect(Item.hDC, &Box, FWhiteBrush);
    return;
  }
  if (Picture.Width() != Width || Picture.Height() != Height) {
    BlitScaled(Item.hDC, Picture, Box.left, Box.top, Width, Height);
    return;
  }
  // Only what needs repainting: the part of the picture under the clipping box.
  RECT Clip;
  const int Region = GetClipBox(Item.hDC, &Clip);
  if (Region == NULLREGION || Region == ERROR) return;
  RECT Part;
  if (!IntersectRect(&Part, &Clip, &Box)) return;
  const TRect Source{Part.left - Box.left, Part.top - Box.top, Part.right - Box.left, Part.bottom - Box.top};
  BlitPart(Item.hDC, Picture.Bits(), Width, Height, Source, Part.left, Part.top);
}

void TConfigDialogWin::OnCommand(int Id, int Code, HWND Sender) {
  if (Code != BN_CLICKED) return;
  switch (Id) {
    case IDC_QM_OK:
      Dispatch([this] { FForm.MyButton21Click(); });
      return;
    case IDC_QM_CANCEL:
      Dispatch([this] { FForm.btnCancelClick(); });
      return;
    case IDC_QM_RESET:
      Dispatch([this] { FForm.SpeedButton6Click(); });
      return;
    default:
      break;
  }
  for (const TCheckLink& Link : CheckLinks) {
    if (Link.Id != Id || !Sender) continue;
    const bool Checked = SendMessageW(Sender, BM_GETCHECK, 0, 0) == BST_CHECKED;
    Dispatch([this, &Link, Checked] { FForm.SetChecked(FForm.*Link.Box, Checked); });
    return;
  }
  // IDOK and IDCANCEL, from Enter and Escape: the dialog has no such buttons.
}

INT_PTR TConfigDialogWin::HandleMessage(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  switch (Message) {
    case WM_INITDIALOG:
      InitDialog(Window);
      PostMessageW(Window, MsgFormShow, 0, 0);
      return TRUE;  // the focus goes to the first tab stop, Panel1
    case MsgFormShow:
      if (!FForm.Closed()) Dispatch([this] { FForm.FormShow(); });
      return TRUE;
    case WM_COMMAND:
      OnCommand(LOWORD(WParam), HIWORD(WParam), reinterpret_cast<HWND>(LParam));
      return TRUE;
    case WM_HSCROLL:
      if (FSpeed && reinterpret_cast<HWND>(LParam) == FSpeed) {
        const int Position = static_cast<int>(SendMessageW(FSpeed, TBM_GETPOS, 0, 0));
        Dispatch([this, Position] { FForm.SetSpeedPosition(Position); });
      }
      return TRUE;
    case WM_TIMER:
      if (WParam != AnimTimer) return FALSE;
      // A failed frame is skipped; the form already swallows its own errors.
      try {
        FForm.tmrAnimTimer();
      } catch (...) {
      }
      return TRUE;
    case WM_CLOSE:  // the close button, Alt+F4 and the window manager's close request
      Dispatch([this] { FForm.Close(); });
      return TRUE;
    case WM_ENDSESSION:
      // The process may end right after this message: the scene goes now.
      if (WParam) {
        SetTimerEnabled(false);
        try {
          FForm.FormClose();
        } catch (...) {
        }
      }
      return TRUE;
    case WM_DRAWITEM: {
      const auto* Item = reinterpret_cast<const DRAWITEMSTRUCT*>(LParam);
      if (!Item || Item->hwndItem != FPreview) return FALSE;
      DrawPreview(*Item);
      SetWindowLongPtrW(Window, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    case WM_CTLCOLORDLG:
      return reinterpret_cast<INT_PTR>(FFaceBrush);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return reinterpret_cast<INT_PTR>(
          ControlColour(reinterpret_cast<HDC>(WParam), reinterpret_cast<HWND>(LParam)));
    case WM_DESTROY:
      KillTimer(Window, AnimTimer);
      return FALSE;
    case WM_NCDESTROY:
      FDialog = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

void TConfigDialogWin::InvalidatePreview() {
  if (FPreview) InvalidateRect(FPreview, nullptr, FALSE);
}

void TConfigDialogWin::CloseWindow() {
  SetTimerEnabled(false);
  if (FDialog) EndDialog(FDialog, 0);
}

void TConfigDialogWin::ShowMessage(const std::string& Text) {
  std::fprintf(stderr, "quillmere: %s\n", Text.c_str());
  std::fflush(stderr);
  const std::wstring Wide = Utf8ToWide(Text);
  MessageBoxW(FDialog ? FDialog : FOwner, Wide.c_str(), FAppName.c_str(), MB_OK | MB_ICONERROR);
}

void TConfigDialogWin::SetFocus(TConfigControl Control) {
  // Through the dialog manager, so that the buttons' default state follows the focus.
  if (Control == TConfigControl::Panel1 && FDialog && FPanel1)
    SendMessageW(FDialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(FPanel1), TRUE);
}

void TConfigDialogWin::SetTimerEnabled(bool Enabled) {
  if (!FDialog) return;
  KillTimer(FDialog, AnimTimer);
  if (Enabled) SetTimer(FDialog, AnimTimer, AnimTimerMs, nullptr);
}

}  // namespace

int RunConfigDialogWin(const std::string& ProgramPath, HWND Owner) {
  TConfigDialogWin Dialog(ProgramPath);
  return Dialog.Run(Owner);
}

}  // namespace qm
