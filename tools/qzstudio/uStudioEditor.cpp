/*
 * Holds the scene, its object list, the undo history and the preview, and routes pointer events
 * and commands to the mask tools. A tool's mask edit starts with History.BeginMaskEdit and ends in
 * FinishMaskEdit, which records the step and, when pixels changed, marks the scene modified and
 * the cached area shapes stale and updates the preview's water. Settings changes go through
 * ChangeSettings, which compares snapshots taken before and after, pushes an undo step that
 * restores one or the other, and folds repeated changes under one label into a single step.
 * Loading, opening and turning reset the pointer state and reload the preview.
 */
#include "uStudioEditor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qzstudio {

// Areas and Weather are compared byte for byte, and the first eight sounds by their file, play
// mode and two second counts.
bool TSceneSettings::operator==(const TSceneSettings& O) const {
  auto sameSounds = [&] {
    for (size_t i = 0; i < 8; ++i)
      if (Sounds[i].File != O.Sounds[i].File || Sounds[i].PlayMode != O.Sounds[i].PlayMode ||
          Sounds[i].MinSeconds != O.Sounds[i].MinSeconds || Sounds[i].MaxSeconds != O.Sounds[i].MaxSeconds)
        return false;
    return true;
  };
  return std::memcmp(Areas.data(), O.Areas.data(), sizeof(Areas)) == 0 && AreaCount == O.AreaCount &&
         std::memcmp(&Weather, &O.Weather, sizeof(Weather)) == 0 && Title == O.Title && Description == O.Description &&
         ThumbnailFile == O.ThumbnailFile && sameSounds() && HeadSound == O.HeadSound && MusicFile == O.MusicFile &&
         ObjectsText == O.ObjectsText && BuildText == O.BuildText;
}

// Each entry gives a key, a label, the allowed range, a flag that is true exactly for the 0 to 1
// fields, and a getter and setter. The table is static, so the returned reference stays valid. The
// Direction getter reads any non-zero value as 1.
const std::vector<TRecordField<qm::TWaveParam>>& WaveFields() {
  using W = qm::TWaveParam;
  static const std::vector<TRecordField<W>> Fields = {
      {"Amplitude", "Amplitude (pixels)", 0, 40, false, [](const W& r) { return r.Amplitude; },
       [](W& r, int32_t v) { r.Amplitude = v; }},
      {"WaveCount", "Waves over the height", 0, 400, false, [](const W& r) { return r.WaveCount; },
       [](W& r, int32_t v) { r.WaveCount = v; }},
      {"PhaseSpeed", "Phase speed (deg/50 ms)", 0, 90, false, [](const W& r) { return r.PhaseSpeed; },
       [](W& r, int32_t v) { r.PhaseSpeed = v; }},
      {"WaveAngle", "Wave angle (deg)", 0, 720, false, [](const W& r) { return r.WaveAngle; },
       [](W& r, int32_t v) { r.WaveAngle = v; }},
      {"JitterRange", "Jitter (rows)", 0, 20, false, [](const W& r) { return r.JitterRange; },
       [](W& r, int32_t v) { r.JitterRange = v; }},
      {"Direction", "Waves travel down", 0, 1, true, [](const W& r) { return r.Direction != 0 ? 1 : 0; },
       [](W& r, int32_t v) { r.Direction = v; }},
      {"HorzWave", "Sway sideways", 0, 1, true, [](const W& r) { return int32_t(r.HorzWave); },
       [](W& r, int32_t v) { r.HorzWave = static_cast<uint8_t>(v); }},
      {"VertWave", "Sway up and down", 0, 1, true, [](const W& r) { return int32_t(r.VertWave); },
       [](W& r, int32_t v) { r.VertWave = static_cast<uint8_t>(v); }},
      {"Perspective", "Perspective", 0, 1, true, [](const W& r) { return int32_t(r.Perspective); },
       [](W& r, int32_t v) { r.Perspective = static_cast<uint8_t>(v); }},
      {"Mirror", "Mirror the picture above", 0, 1, true, [](const W& r) { return int32_t(r.Mirror); },
       [](W& r, int32_t v) { r.Mirror = static_cast<uint8_t>(v); }},
  };
  return Fields;
}

// The same kind of table for the weather record. It has only range fields, so every flag is false.
const std::vector<TRecordField<qm::TWeatherParam>>& WeatherFields() {
  using W = qm::TWeatherParam;
  static const std::vector<TRecordField<W>> Fields = {
      {"Count", "Count", 0, 1000, false, [](const W& r) { return r.Count; }, [](W& r, int32_t v) { r.Count = v; }},
      {"SpeedIndex", "Fall speed", 0, 20, false, [](const W& r) { return r.SpeedIndex; },
       [](W& r, int32_t v) { r.SpeedIndex = v; }},
      {"Opacity", "Opacity (tenths, 0 default)", 0, 10, false, [](const W& r) { return r.Opacity; },
       [](W& r, int32_t v) { r.Opacity = v; }},
      {"Angle", "Rain angle (deg)", 0, 180, false, [](const W& r) { return r.Angle; },
       [](W& r, int32_t v) { r.Angle = v; }},
      {"Length", "Rain length (tenths)", 0, 40, false, [](const W& r) { return r.Length; },
       [](W& r, int32_t v) { r.Length = v; }},
  };
  return Fields;
}

TStudioEditor::TStudioEditor() = default;

// The wave record a newly painted area gets, so that it waves at once.
qm::TWaveParam TStudioEditor::NewAreaWave() {
  qm::TWaveParam w;
  w.Amplitude = 2;
  w.WaveCount = 40;
  w.PhaseSpeed = 8;
  w.Direction = 1;
  w.HorzWave = 1;
  w.VertWave = 1;
  w.WaveAngle = 360;
  return w;
}

// Clearing FMergeLabel keeps the first settings change of the new scene from folding into a step
// of the old one. The first object is selected, or -1 when there are none.
void TStudioEditor::AfterLoad() {
  History.Clear();
  Objects.SetText(Scene.ObjectsText);
  SelectedObject = Objects.Count() > 0 ? 0 : -1;
  FPolygon.clear();
  FDown = false;
  FMergeLabel.clear();
  FShapesStale = true;
  Preview.Load(Scene);
}

void TStudioEditor::NewFromPicture(const std::string& PictureFile, TPictureSize Screen,
                                   const TStudioScene::TProgress& Progress) {
  TStudioScene fresh;
  fresh.NewFromPicture(PictureFile, Screen, Progress);
  // The old scene and its preview go first: the new one is not made beside them.
  if (Progress) Progress(0.85, "Starting the preview...");
  Preview.Clear();
  History.Clear();
  Scene = std::move(fresh);
  AfterLoad();
}

void TStudioEditor::Open(const std::string& Path) {
  TStudioScene fresh;
  // The scene is opened into a separate object, so the current scene is replaced only once the new
  // one exists.
  fresh.Open(Path);
  Scene = std::move(fresh);
  AfterLoad();
}

// Area 0 is never set here; the eraser passes 0 directly.
void TStudioEditor::SetArea(int Area) { FArea = std::clamp(Area, 1, 4); }

// The history always gets the step. The modified flag, stale shapes and preview update follow only
// when some pixel changed.
qm::TRect TStudioEditor::FinishMaskEdit(const qm::TRect& Changed, const char* Label) {
  History.EndMaskEdit(Scene.Mask, Changed, Label);
  if (IsEmptyRect(Changed)) return Changed;
  FShapesStale = true;
  Scene.Modified = true;
  Preview.WaterChanged(Scene);
  return Changed;
}

qm::TRect TStudioEditor::PointerDown(TPoint At, bool Double) {
  if (!HasScene()) return {};
  FMergeLabel.clear();
  // The eraser paints area 0, no area.
  const int paintArea = Tool == TTool::Eraser ? 0 : FArea;
  // A newly painted area gets a record, so that it waves at once.
  if (paintArea > Scene.AreaCount && (Tool == TTool::Brush || Tool == TTool::Rectangle || Tool == TTool::Polygon ||
                                      Tool == TTool::Fill || Tool == TTool::SelectColour)) {
    // Fills every missing record up to the painted area. With AreaCount 1 and area 3, indexes 1
    // and 2 get NewAreaWave and the count becomes 3. The merge label is cleared after this, so the
    // step never absorbs a later change.
    ChangeSettings("Add area " + std::to_string(paintArea), [&](TStudioScene& S) {
      for (int a = S.AreaCount; a < paintArea; ++a) S.Areas[static_cast<size_t>(a)] = NewAreaWave();
      S.AreaCount = paintArea;
    });
    FMergeLabel.clear();
  }
  // Fill, select-by-colour and polygon clear FDown again because they act on the click alone.
  FDown = true;
  FStart = FLast = At;
  switch (Tool) {
    case TTool::Brush:
    case TTool::Eraser:
      // A stroke's edit begins here and is closed in PointerUp with FStroke, the union of every
      // dab and line in the stroke.
      History.BeginMaskEdit(Scene.Mask);
      FStroke = PaintDab(Scene.Mask, At, BrushSize, paintArea);
      Preview.WaterChanged(Scene);
      return FStroke;
    case TTool::Fill: {
      FDown = false;
      History.BeginMaskEdit(Scene.Mask);
      return FinishMaskEdit(FillClosingHoles(Scene.Mask, Scene.Picture, At, Tolerance, HoleSize, paintArea), "Fill");
    }
    case TTool::SelectColour: {
      FDown = false;
      History.BeginMaskEdit(Scene.Mask);
      return FinishMaskEdit(SelectByColour(Scene.Mask, Scene.Picture, At, Tolerance, HoleSize, paintArea),
                            "Select by colour");
    }
    case TTool::Polygon:
      FDown = false;
      // The double-click's own point is not added before closing.
      if (Double) return ClosePolygon();
      FPolygon.push_back(At);
      return {};
    case TTool::PlaceObject:
      if (SelectedObject >= 0 && SelectedObject < Objects.Count()) {
        const TStudioObject& o = Objects.Item(SelectedObject);
        // Keeps the offset between the pointer and the object's position, so that dragging does
        // not make the object jump.
        FGrabDX = At.X - o.Get("PosLeft");
        FGrabDY = At.Y - o.Get("PosTop");
        // Grabbing far from the object puts it where the pointer is.
        if (std::abs(FGrabDX) > 400 || std::abs(FGrabDY) > 400) FGrabDX = FGrabDY = 0;
      }
      // FDown is already set, so this places the object at once.
      return PointerMove(At);
    default:
      return {};
  }
}

qm::TRect TStudioEditor::PointerMove(TPoint At) {
  if (!FDown || !HasScene()) return {};
  const TPoint from = FLast;
  FLast = At;
  switch (Tool) {
    case TTool::Brush:
    case TTool::Eraser: {
      // Paints from the previous pointer position, so fast moves leave no gaps.
      const qm::TRect r = PaintLine(Scene.Mask, from, At, BrushSize, Tool == TTool::Eraser ? 0 : FArea);
      FStroke = UnionRect(FStroke, r);
      if (!IsEmptyRect(r)) {
        FShapesStale = true;
        Preview.WaterChanged(Scene);
      }
      return r;
    }
    case TTool::PlaceObject:
      if (SelectedObject >= 0 && SelectedObject < Objects.Count()) {
        TStudioObject& o = Objects.Item(SelectedObject);
        // While a drag lasts, every move goes through ObjectsEdited under the same label, so
        // ChangeSettings folds the whole drag into one "Place object" step.
        o.Set("PosLeftType", 0);
        o.Set("PosTopType", 0);
        o.Set("PosLeft", At.X - FGrabDX);
        o.Set("PosTop", At.Y - FGrabDY);
        Objects.Touch();
        ObjectsEdited("Place object");
      }
      return {};
    default:
      return {};
  }
}

qm::TRect TStudioEditor::PointerUp(TPoint At) {
  if (!FDown || !HasScene()) return {};
  // Applies the last move first, so the stroke or placement ends exactly at At.
  qm::TRect r = PointerMove(At);
  FDown = false;
  switch (Tool) {
    case TTool::Brush:
    case TTool::Eraser:
      // Returns only the last segment's rectangle; the history gets the whole stroke.
      FinishMaskEdit(FStroke, Tool == TTool::Eraser ? "Eraser" : "Brush");
      return r;
    case TTool::Rectangle: {
      History.BeginMaskEdit(Scene.Mask);
      // The +1 turns the inclusive end pixel into an exclusive right and bottom edge.
      return FinishMaskEdit(PaintRect(Scene.Mask, qm::TRect{FStart.X, FStart.Y, At.X + 1, At.Y + 1}, FArea), "Rectangle");
    }
    case TTool::MoveArea:
      if (SelectedObject >= 0 && SelectedObject < Objects.Count()) {
        TStudioObject& o = Objects.Item(SelectedObject);
        // The rectangle is ordered with min and max, so dragging in any direction gives the same
        // rectangle.
        o.Set("MotionAreaType", 1);
        o.Set("MoveAreaRectleft", std::min(FStart.X, At.X));
        o.Set("MoveAreaRecttop", std::min(FStart.Y, At.Y));
        o.Set("MoveAreaRectright", std::max(FStart.X, At.X) + 1);
        o.Set("MoveAreaRectbottom", std::max(FStart.Y, At.Y) + 1);
        Objects.Touch();
        ObjectsEdited("Move area");
      }
      // Cleared so that the next drag starts a step of its own.
      FMergeLabel.clear();
      return {};
    case TTool::PlaceObject:
      FMergeLabel.clear();
      return {};
    default:
      return r;
  }
}

qm::TRect TStudioEditor::ClosePolygon() {
  std::vector<TPoint> points;
  // The swap empties FPolygon even when fewer than three points were given, so such clicks are
  // dropped.
  points.swap(FPolygon);
  if (points.size() < 3 || !HasScene()) return {};
  History.BeginMaskEdit(Scene.Mask);
  return FinishMaskEdit(PaintPolygon(Scene.Mask, points, FArea), "Polygon");
}

qm::TRect TStudioEditor::DragRect() const {
  // Start (10, 5) and last (4, 8) give {4, 5, 11, 9}.
  if (!FDown || (Tool != TTool::Rectangle && Tool != TTool::MoveArea)) return {};
  return qm::TRect{std::min(FStart.X, FLast.X), std::min(FStart.Y, FLast.Y), std::max(FStart.X, FLast.X) + 1,
                   std::max(FStart.Y, FLast.Y) + 1};
}

// Copies only settings: the mask and picture have undo steps of their own.
TSceneSettings TStudioEditor::Snapshot() const {
  TSceneSettings s;
  s.Areas = Scene.Areas;
  s.AreaCount = Scene.AreaCount;
  s.Weather = Scene.Weather;
  s.Title = Scene.Title;
  s.Description = Scene.Description;
  s.ThumbnailFile = Scene.ThumbnailFile;
  s.Sounds = Scene.Sounds;
  s.HeadSound = Scene.HeadSound;
  s.MusicFile = Scene.MusicFile;
  s.ObjectsText = Scene.ObjectsText;
  s.BuildText = Scene.BuildText;
  return s;
}

// The snapshot taken first lets Refresh tell the preview only what changed.
void TStudioEditor::Restore(const TSceneSettings& S) {
  const TSceneSettings before = Snapshot();
  Scene.Areas = S.Areas;
  Scene.AreaCount = S.AreaCount;
  Scene.Weather = S.Weather;
  Scene.Title = S.Title;
  Scene.Description = S.Description;
  Scene.ThumbnailFile = S.ThumbnailFile;
  Scene.Sounds = S.Sounds;
  Scene.HeadSound = S.HeadSound;
  Scene.MusicFile = S.MusicFile;
  Scene.BuildText = S.BuildText;
  if (Scene.ObjectsText != S.ObjectsText) {
    Scene.ObjectsText = S.ObjectsText;
    Objects.SetText(S.ObjectsText);
    // The selection moves to the last object when the list got shorter, and becomes -1 when it is
    // empty.
    SelectedObject = std::min(SelectedObject, Objects.Count() - 1);
  }
  Scene.Modified = true;
  Refresh(before, S);
}

void TStudioEditor::Refresh(const TSceneSettings& Before, const TSceneSettings& After) {
  if (Before.ObjectsText != After.ObjectsText) Preview.ObjectsChanged(Scene);
  if (std::memcmp(Before.Areas.data(), After.Areas.data(), sizeof(Before.Areas)) != 0 ||
      Before.AreaCount != After.AreaCount)
    Preview.WaterChanged(Scene);
  if (std::memcmp(&Before.Weather, &After.Weather, sizeof(Before.Weather)) != 0) Preview.WeatherChanged(Scene);
}

// Change may touch any part of the scene. Only what Snapshot copies is compared and undone.
void TStudioEditor::ChangeSettings(const std::string& Label, const std::function<void(TStudioScene&)>& Change) {
  const TSceneSettings before = Snapshot();
  Change(Scene);
  auto after = std::make_shared<TSceneSettings>(Snapshot());
  // A change that alters nothing records no step.
  if (*after == before) return;
  Scene.Modified = true;
  Refresh(before, *after);
  // A slider drag: the step already recorded for it now ends where the drag is.
  if (!FMergeLabel.empty() && FMergeLabel == Label && History.Count() == FMergeCount && History.UndoLabel() == Label &&
      !History.CanRedo()) {
    *FMergeAfter = *after;
    return;
  }
  auto saved = std::make_shared<TSceneSettings>(before);
  History.PushSettings(Label, [this, saved, after](bool Redo) { Restore(Redo ? *after : *saved); });
  FMergeLabel = Label;
  // FMergeCount is the history count right after the push. Any other step pushed later changes
  // that count and ends the merging.
  FMergeCount = History.Count();
  FMergeAfter = after;
}

void TStudioEditor::ObjectsEdited(const std::string& Label) {
  // The text is read once, before the change runs.
  const std::string text = Objects.Text();
  ChangeSettings(Label, [&](TStudioScene& S) { S.ObjectsText = text; });
}

void TStudioEditor::ApplyTurn(qm::TTurn T) {
  // The sizes are read before the turn because the objects are turned against the old width and
  // height.
  const int32_t w = Scene.Picture.Width(), h = Scene.Picture.Height();
  Scene.Turn(T);
  Objects.Turn(T, w, h);
  if (Objects.Edited()) Scene.ObjectsText = Objects.Text();
  FPolygon.clear();
  FShapesStale = true;
  Preview.Load(Scene);
}

void TStudioEditor::Turn(qm::TTurn T) {
  if (!HasScene() || FDown) return;
  FMergeLabel.clear();
  ApplyTurn(T);
  static const char* const Labels[] = {"Rotate left", "Rotate right", "Flip horizontally"};
  // Labels are indexed by the turn's value, three of them. Undo applies the inverse turn through
  // the same ApplyTurn.
  History.PushSettings(Labels[static_cast<int>(T)], [this, T](bool Redo) { ApplyTurn(Redo ? T : qm::InverseTurn(T)); });
}

qm::TRect TStudioEditor::MaskCommand(const char* Label, const std::function<qm::TRect(qm::TBitmap32&)>& Change) {
  // Refused during a drag, so it cannot cut into a stroke's open mask edit.
  if (!HasScene() || FDown) return {};
  FMergeLabel.clear();
  History.BeginMaskEdit(Scene.Mask);
  return FinishMaskEdit(Change(Scene.Mask), Label);
}

qm::TRect TStudioEditor::GrowArea() {
  // EdgePixels serves as By for grow and shrink and as the radius for smoothing.
  return MaskCommand("Grow", [&](qm::TBitmap32& M) { return qzstudio::GrowArea(M, FArea, EdgePixels); });
}

qm::TRect TStudioEditor::ShrinkArea() {
  return MaskCommand("Shrink", [&](qm::TBitmap32& M) { return qzstudio::ShrinkArea(M, FArea, EdgePixels); });
}

qm::TRect TStudioEditor::SmoothEdge() {
  return MaskCommand("Smooth edge", [&](qm::TBitmap32& M) { return qzstudio::SmoothEdge(M, FArea, EdgePixels); });
}

qm::TRect TStudioEditor::RemoveSpecks(int Area) {
  return MaskCommand("Remove specks", [&](qm::TBitmap32& M) { return qzstudio::RemoveSpecks(M, Area); });
}

// Recomputed only after a mask change has marked the cache stale.
const std::array<TAreaShape, 4>& TStudioEditor::Shapes() {
  if (FShapesStale) {
    FShapes = AreaShapes(Scene.Mask);
    FShapesStale = false;
  }
  return FShapes;
}

qm::TRect TStudioEditor::Undo() {
  FMergeLabel.clear();
  // A non-empty rectangle means mask pixels changed, so the same updates as a finished mask edit
  // follow.
  const qm::TRect r = History.Undo(Scene.Mask);
  if (!IsEmptyRect(r)) {
    FShapesStale = true;
    Scene.Modified = true;
    Preview.WaterChanged(Scene);
  }
  return r;
}

qm::TRect TStudioEditor::Redo() {
  FMergeLabel.clear();
  const qm::TRect r = History.Redo(Scene.Mask);
  if (!IsEmptyRect(r)) {
    FShapesStale = true;
    Scene.Modified = true;
    Preview.WaterChanged(Scene);
  }
  return r;
}

void TStudioEditor::SetPreviewOutput(const TPreviewOutput& Output) {
  Preview.SetOutput(Output);
  // A new output needs the scene loaded into the preview again.
  if (HasScene()) Preview.Load(Scene);
}

void TStudioEditor::SetPreviewSpeed(int32_t Percent) { Preview.SetSpeed(Percent); }

TPictureSize TStudioEditor::PreviewOutputSize() const {
  const TPreviewOutput& o = Preview.Output();
  // Without a positive output size, the picture's own size is reported.
  if (o.Width > 0 && o.Height > 0) return {o.Width, o.Height};
  return {Scene.Picture.Width(), Scene.Picture.Height()};
}

}  // namespace qzstudio
