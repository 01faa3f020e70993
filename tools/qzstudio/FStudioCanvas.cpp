// The canvas: the picture with the mask over it, zoom and pan, the mirror axes, the selected
// object's place and move area; pointer input goes to the editor as picture pixels.
#include "FStudioWidgets.h"

#include <FL/fl_draw.H>

#include <chrono>
#include <cstdio>

#include "FStudioBusy.h"

namespace qzstudio {

// About what a fill over the whole picture costs per pixel (the region, the mask, the undo
// step, the preview's water), to tell whether it takes long enough to say so.
constexpr double FillNanosPerPixel = 15;

TPoint TCanvas::ToPicture(int Sx, int Sy) const {
  return TPoint{static_cast<int32_t>(std::floor(FOx + (Sx - x()) / FZoom)),
                static_cast<int32_t>(std::floor(FOy + (Sy - y()) / FZoom))};
}

void TCanvas::SceneLoaded() {
  FShownW = FShownH = 0;
  MaskChanged({});
  Fit();
}

void TCanvas::Fit() {
  const qm::TBitmap32& p = FOwner.Editor.Scene.Picture;
  if (p.Empty()) return;
  FZoom = std::min(static_cast<double>(w()) / p.Width(), static_cast<double>(h()) / p.Height());
  FOx = -(w() / FZoom - p.Width()) / 2;
  FOy = -(h() / FZoom - p.Height()) / 2;
  FFitted = true;
  redraw();
}

void TCanvas::ZoomBy(double Factor, int AtX, int AtY) {
  const double px = FOx + (AtX - x()) / FZoom, py = FOy + (AtY - y()) / FZoom;
  FZoom = std::clamp(FZoom * Factor, 0.05, 32.0);
  FFitted = false;
  FOx = px - (AtX - x()) / FZoom;
  FOy = py - (AtY - y()) / FZoom;
  redraw();
}

void TCanvas::MaskChanged(const qm::TRect&) {
  const TStudioScene& s = FOwner.Editor.Scene;
  if (s.Picture.Empty()) return;
  FindAxes();
  if (FShownW != s.Picture.Width() || FShownH != s.Picture.Height()) {
    // A new or turned picture: shown whole again.
    FShownW = s.Picture.Width();
    FShownH = s.Picture.Height();
    Fit();
    return;
  }
  redraw();
}

// The picture's pixel P with the mask's pixel M over it at opacity A (0..256).
static inline uint32_t Overlay(uint32_t P, uint32_t M, uint32_t A) {
  if (!A || !qm::AreaOfColor(M)) return P;
  auto mix = [&](int Shift) {
    const uint32_t pc = (P >> Shift) & 0xFF, mc = (M >> Shift) & 0xFF;
    return ((pc * (256 - A) + mc * A) >> 8) << Shift;
  };
  return mix(16) | mix(8) | mix(0);
}

void TCanvas::FindAxes() {
  // The mirror axis of an area is the top row of that area: the picture above it is mirrored.
  const TStudioScene& s = FOwner.Editor.Scene;
  FAxes = {};
  if (s.Mask.Empty()) return;
  for (int32_t y = 0; y < s.Mask.Height(); ++y) {
    const uint32_t* row = s.Mask.ScanLine(y);
    for (int32_t x = 0; x < s.Mask.Width(); ++x) {
      const int k = qm::AreaOfColor(row[x]);
      if (!k) continue;
      TAxis& ax = FAxes[static_cast<size_t>(k - 1)];
      if (ax.Row < 0) {
        ax.Row = y;
        ax.X0 = x;
        ax.X1 = x + 1;
      } else if (ax.Row == y) {
        ax.X1 = x + 1;
      }
    }
  }
}

void TCanvas::draw() {
  fl_push_clip(x(), y(), w(), h());
  fl_color(fl_rgb_color(60, 60, 64));
  fl_rectf(x(), y(), w(), h());
  const TStudioScene& s = FOwner.Editor.Scene;
  if (s.Picture.Empty()) {
    fl_color(FL_WHITE);
    fl_font(FL_HELVETICA, 16);
    fl_draw("File > New from picture... (Ctrl+N) or File > Open... (Ctrl+O)", x(), y(), w(), h(), FL_ALIGN_CENTER);
    fl_pop_clip();
    return;
  }
  // Only the part of the canvas the picture covers is drawn through the buffer, and only the
  // pixels shown are blended with the mask: no copy of a whole (maybe 48-megapixel) picture.
  const int32_t pw = s.Picture.Width(), ph = s.Picture.Height();
  const bool maskOk = s.Mask.Width() == pw && s.Mask.Height() == ph;
  const uint32_t alpha = ShowMask && maskOk ? static_cast<uint32_t>(Opacity * 256 / 100) : 0;
  const int sx0 = std::max(x(), static_cast<int>(std::ceil(x() - FOx * FZoom)));
  const int sy0 = std::max(y(), static_cast<int>(std::ceil(y() - FOy * FZoom)));
  const int sx1 = std::min(x() + w(), static_cast<int>(std::ceil(x() + (pw - FOx) * FZoom)));
  const int sy1 = std::min(y() + h(), static_cast<int>(std::ceil(y() + (ph - FOy) * FZoom)));
  if (sx1 > sx0 && sy1 > sy0) {
    const int bw = sx1 - sx0, bh = sy1 - sy0;
    FRgb.resize(static_cast<size_t>(bw) * bh * 3);
    std::vector<int32_t> cols(static_cast<size_t>(bw));
    for (int i = 0; i < bw; ++i)
      cols[static_cast<size_t>(i)] = std::clamp(static_cast<int32_t>(std::floor(FOx + (sx0 + i - x()) / FZoom)), 0, pw - 1);
    unsigned char* out = FRgb.data();
    for (int j = 0; j < bh; ++j) {
      const int32_t py = std::clamp(static_cast<int32_t>(std::floor(FOy + (sy0 + j - y()) / FZoom)), 0, ph - 1);
      const uint32_t* row = s.Picture.ScanLine(py);
      const uint32_t* mask = alpha ? s.Mask.ScanLine(py) : nullptr;
      for (int i = 0; i < bw; ++i) {
        const int32_t px = cols[static_cast<size_t>(i)];
        const uint32_t c = alpha ? Overlay(row[px], mask[px], alpha) : row[px];
        *out++ = static_cast<unsigned char>(c >> 16);
        *out++ = static_cast<unsigned char>(c >> 8);
        *out++ = static_cast<unsigned char>(c);
      }
    }
    fl_draw_image(FRgb.data(), sx0, sy0, bw, bh, 3);
  }
  auto sxOf = [&](double px) { return static_cast<int>(std::lround(x() + (px - FOx) * FZoom)); };
  auto syOf = [&](double py) { return static_cast<int>(std::lround(y() + (py - FOy) * FZoom)); };
  // Mirror axes of the areas that mirror.
  for (int a = 0; a < 4; ++a) {
    const TAxis& ax = FAxes[static_cast<size_t>(a)];
    if (ax.Row < 0 || a >= s.AreaCount || !s.Areas[static_cast<size_t>(a)].Mirror) continue;
    // White under the area's colour, so that the axis shows over the area itself too.
    fl_color(FL_WHITE);
    fl_line_style(FL_SOLID, 3);
    fl_line(sxOf(ax.X0), syOf(ax.Row), sxOf(ax.X1), syOf(ax.Row));
    fl_color(AreaColor(a + 1));
    fl_line_style(FL_DASH, 1);
    fl_line(sxOf(0), syOf(ax.Row), sxOf(pw), syOf(ax.Row));
    fl_line_style(0);
    fl_font(FL_HELVETICA_BOLD, 12);
    const std::string text = "mirror axis " + std::to_string(a + 1);
    const int tx = std::max(x() + 4, sxOf(ax.X0) + 4), ty = syOf(ax.Row) - 5;
    fl_color(FL_BLACK);
    fl_draw(text.c_str(), tx + 1, ty + 1);
    fl_color(FL_WHITE);
    fl_draw(text.c_str(), tx, ty);
  }
  // The selected object: its start point and its move area.
  const TStudioEditor& ed = FOwner.Editor;
  if (ed.SelectedObject >= 0 && ed.SelectedObject < ed.Objects.Count()) {
    const TStudioObject& o = ed.Objects.Item(ed.SelectedObject);
    fl_color(FL_GREEN);
    if (o.Get("MotionAreaType") != 0) {
      fl_line_style(FL_DOT, 1);
      const int l = sxOf(o.Get("MoveAreaRectleft")), t = syOf(o.Get("MoveAreaRecttop"));
      fl_rect(l, t, sxOf(o.Get("MoveAreaRectright")) - l, syOf(o.Get("MoveAreaRectbottom")) - t);
      fl_line_style(0);
    }
    if (o.Get("PosLeftType") == 0 && o.Get("PosTopType") == 0) {
      const int px = sxOf(o.Get("PosLeft")), py = syOf(o.Get("PosTop"));
      fl_line(px - 8, py, px + 8, py);
      fl_line(px, py - 8, px, py + 8);
    }
  }
  // What is being drawn: the rectangle dragged, the polygon's points.
  const qm::TRect d = ed.DragRect();
  if (!IsEmptyRect(d)) {
    fl_color(ed.Tool == TTool::MoveArea ? FL_GREEN : AreaColor(ed.Area()));
    fl_rect(sxOf(d.Left), syOf(d.Top), sxOf(d.Right) - sxOf(d.Left), syOf(d.Bottom) - syOf(d.Top));
  }
  const auto& poly = ed.PolygonPoints();
  if (!poly.empty()) {
    fl_color(AreaColor(ed.Area()));
    fl_line_style(FL_SOLID, 2);
    for (size_t i = 1; i < poly.size(); ++i)
      fl_line(sxOf(poly[i - 1].X + 0.5), syOf(poly[i - 1].Y + 0.5), sxOf(poly[i].X + 0.5), syOf(poly[i].Y + 0.5));
    for (const TPoint& p : poly) fl_rectf(sxOf(p.X + 0.5) - 2, syOf(p.Y + 0.5) - 2, 5, 5);
    fl_line_style(0);
  }
  fl_pop_clip();
}

int TCanvas::handle(int Event) {
  TStudioEditor& ed = FOwner.Editor;
  switch (Event) {
    case FL_ENTER:
      fl_cursor(FL_CURSOR_CROSS);
      return 1;
    case FL_LEAVE:
      fl_cursor(FL_CURSOR_DEFAULT);
      return 1;
    case FL_MOVE:
      return 1;
    case FL_PUSH:
      take_focus();
      if (Fl::event_button() != FL_LEFT_MOUSE) {
        FPanning = true;
        FPanX = Fl::event_x();
        FPanY = Fl::event_y();
        FPanOx = FOx;
        FPanOy = FOy;
        FFitted = false;
        return 1;
      }
      if (ed.Tool == TTool::Fill || ed.Tool == TTool::SelectColour) {
        // A fill or a selection by colour may run over the whole picture: said so when that
        // takes a while.
        const auto started = std::chrono::steady_clock::now();
        {
          TBusyWindow busy(FOwner, ed.Tool == TTool::Fill ? "Filling..." : "Selecting by colour...",
                           FOwner.ScenePixels(), FillNanosPerPixel);
          FOwner.MaskChanged(ed.PointerDown(ToPicture(Fl::event_x(), Fl::event_y())));
        }
        if (FOwner.Timing())
          std::fprintf(stderr, "fill in %.0f ms\n",
                       std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
      } else {
        FOwner.MaskChanged(ed.PointerDown(ToPicture(Fl::event_x(), Fl::event_y()), Fl::event_clicks() > 0));
      }
      FOwner.SyncControls();
      redraw();
      return 1;
    case FL_DRAG:
      if (FPanning) {
        FOx = FPanOx - (Fl::event_x() - FPanX) / FZoom;
        FOy = FPanOy - (Fl::event_y() - FPanY) / FZoom;
        redraw();
        return 1;
      }
      FOwner.MaskChanged(ed.PointerMove(ToPicture(Fl::event_x(), Fl::event_y())));
      // The object's start fields follow it as it is dragged.
      if (ed.Tool == TTool::PlaceObject) FOwner.SyncControls();
      redraw();
      return 1;
    case FL_RELEASE:
      if (FPanning) {
        FPanning = false;
        return 1;
      }
      FOwner.MaskChanged(ed.PointerUp(ToPicture(Fl::event_x(), Fl::event_y())));
      FOwner.SyncControls();
      redraw();
      return 1;
    case FL_MOUSEWHEEL:
      ZoomBy(Fl::event_dy() < 0 ? 1.25 : 0.8, Fl::event_x(), Fl::event_y());
      FOwner.SyncControls();
      return 1;
    case FL_FOCUS:
    case FL_UNFOCUS:
      return 1;
    case FL_KEYDOWN:
      if (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) {
        FOwner.MaskChanged(ed.ClosePolygon());
        FOwner.SyncControls();
        redraw();
        return 1;
      }
      if (Fl::event_key() == FL_Escape && !ed.PolygonPoints().empty()) {
        ed.CancelPolygon();
        redraw();
        return 1;
      }
      return 0;
    default:
      return Fl_Widget::handle(Event);
  }
}

}  // namespace qzstudio
