// TStudioEditor: what the editor's window does, without the window. It holds the scene, the
// undo list and the live preview, turns pointer input on the picture into painting with the
// chosen tool, and records every change of the mask or the settings as one undo step. The
// FLTK window only forwards its events here and draws what this says changed.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "uMaskPainter.h"
#include "uMaskTools.h"
#include "uStudioObjects.h"
#include "uStudioPreview.h"
#include "uStudioScene.h"
#include "uUndoStack.h"

namespace qzstudio {

// A field of a record as the editor shows it: its key in scene.ini, a label, the range offered
// (a flag is 0..1) and how to read and write it.
template <class TRecord>
struct TRecordField {
  const char* Key;
  const char* Label;
  int32_t Min, Max;
  bool Flag;
  int32_t (*Get)(const TRecord&);
  void (*Set)(TRecord&, int32_t);
};
const std::vector<TRecordField<qm::TWaveParam>>& WaveFields();
// Count, speed, angle, length and opacity (the kind is chosen apart).
const std::vector<TRecordField<qm::TWeatherParam>>& WeatherFields();

// SelectColour takes the clicked colour over the whole picture, connected or not.
enum class TTool { Brush, Eraser, Rectangle, Polygon, Fill, PlaceObject, MoveArea, SelectColour };

// The scene's settings as one value: what a settings step saves and restores.
struct TSceneSettings {
  std::array<qm::TWaveParam, 4> Areas{};
  int32_t AreaCount = 0;
  qm::TWeatherParam Weather{};
  std::string Title, Description, ThumbnailFile;
  std::array<TSoundEntry, 8> Sounds{};
  std::string HeadSound, MusicFile, ObjectsText, BuildText;
  bool operator==(const TSceneSettings&) const;
};

class TStudioEditor {
 public:
  TStudioEditor();

  // Opening; on failure EStudioError and everything stays as it was.
  // Screen and Progress as TStudioScene::NewFromPicture takes them; the preview's start is the
  // last step reported.
  void NewFromPicture(const std::string& PictureFile, TPictureSize Screen = {},
                      const TStudioScene::TProgress& Progress = {});
  void Open(const std::string& Path);
  // Saving and building (EStudioError with the message to show).
  void Save() { Scene.Save(); }
  void SaveAs(const std::string& Folder) { Scene.SaveAs(Folder); }
  bool HasScene() const { return !Scene.Picture.Empty(); }

  // Pointer input on the picture, in picture pixels (they may lie outside it). Returns the
  // part of the mask that changed (empty when none). Double-clicking closes a polygon.
  qm::TRect PointerDown(TPoint At, bool Double = false);
  qm::TRect PointerMove(TPoint At);
  qm::TRect PointerUp(TPoint At);
  // Closes the polygon being drawn (paints it) or drops it when it has under three points.
  qm::TRect ClosePolygon();
  void CancelPolygon() { FPolygon.clear(); }
  const std::vector<TPoint>& PolygonPoints() const { return FPolygon; }
  // The rectangle being dragged by the rectangle or move-area tool; empty when none.
  qm::TRect DragRect() const;

  // The area a paint tool paints with (1 to 4); painting an area beyond the scene's records
  // gives it a record with gentle waves.
  void SetArea(int Area);
  int Area() const { return FArea; }

  // One settings change: Change edits the scene; the change is recorded as one undo step
  // under Label (changes of the same label in a row, as a slider drag gives, make one step)
  // and the preview takes it over.
  void ChangeSettings(const std::string& Label, const std::function<void(TStudioScene&)>& Change);
  // The objects list was edited through Objects: the text and the preview follow.
  void ObjectsEdited(const std::string& Label);
  // Stops merging settings changes into the last step (a slider was let go).
  void EndSettingsGesture() { FMergeLabel.clear(); }

  // Edit > Rotate left, Rotate right, Flip horizontally: the picture, the mask (and with it the
  // mirror axes) and the objects turn together, as one undo step.
  void Turn(qm::TTurn T);

  // Grow, shrink or smooth the edge of the paint area by EdgePixels; remove the specks of an
  // area (1 to 4). Each is one undo step; they return the part of the mask that changed.
  qm::TRect GrowArea();
  qm::TRect ShrinkArea();
  qm::TRect SmoothEdge();
  qm::TRect RemoveSpecks(int Area);
  // The shape of every area (index 0 to 3) as the mask is now: axis rows and specks.
  const std::array<TAreaShape, 4>& Shapes();

  qm::TRect Undo();
  qm::TRect Redo();

  // Preview output or speed changed: the preview starts again.
  void SetPreviewOutput(const TPreviewOutput& Output);
  void SetPreviewSpeed(int32_t Percent);
  // The size of the output the preview fits the scene into, as the Output fields show it:
  // the size chosen, or the scene's own; 0 x 0 without a scene to size it.
  TPictureSize PreviewOutputSize() const;

  TStudioScene Scene;
  TUndoStack History;
  TStudioPreview Preview;
  TStudioObjects Objects;
  TTool Tool = TTool::Brush;
  int32_t BrushSize = 24;
  int32_t Tolerance = 24;
  // Fill and Select by colour also take the holes they leave that are smaller than this many
  // pixels (0: none), such as the glints of the sun on a lake.
  int32_t HoleSize = 64;
  // How far Grow and Shrink move the edge, and the reach of Smooth edge, in pixels.
  int32_t EdgePixels = 2;
  int32_t SelectedObject = -1;
  // Wave values an area gets when it is first painted.
  static qm::TWaveParam NewAreaWave();

 private:
  TSceneSettings Snapshot() const;
  void Restore(const TSceneSettings& S);
  void AfterLoad();
  // Tells the preview what differs between two settings.
  void Refresh(const TSceneSettings& Before, const TSceneSettings& After);
  void ApplyTurn(qm::TTurn T);
  qm::TRect FinishMaskEdit(const qm::TRect& Changed, const char* Label);

  qm::TRect MaskCommand(const char* Label, const std::function<qm::TRect(qm::TBitmap32&)>& Change);

  int FArea = 1;
  // AreaShapes of the mask, worked out again once the mask has changed.
  std::array<TAreaShape, 4> FShapes{};
  bool FShapesStale = true;
  bool FDown = false;
  TPoint FStart, FLast;
  qm::TRect FStroke;
  std::vector<TPoint> FPolygon;
  // Merging of settings changes: the step last recorded and what it restores.
  std::string FMergeLabel;
  size_t FMergeCount = 0;
  std::shared_ptr<TSceneSettings> FMergeAfter;
  // Where the object being placed was grabbed, relative to its position.
  int32_t FGrabDX = 0, FGrabDY = 0;
};

}  // namespace qzstudio
