// The editor without its window: pointer input becomes one undo step per stroke or shape, a
// slider drag becomes one settings step, newly painted areas get waves, objects are placed by
// dragging, and the live preview shows a change in the very next frame.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gfx/uPng.h"
#include "project/uCommonConst.h"
#include "uStudioEditor.h"
#include "uTestSupport.h"

using namespace qzstudio;

namespace {

constexpr int32_t W = 64, H = 48;
constexpr int32_t LakeTop = 30;

// Sky above LakeTop, a lake below whose columns vary a little in colour (so that waves show),
// and a red sun in the sky that the lake can mirror.
qm::TBitmap32 MakePicture() {
  qm::TBitmap32 b(W, H);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      uint32_t c = y < LakeTop ? qm::Color32(200, 180, uint8_t(120 + y), 0) : qm::Color32(20, 40, uint8_t(120 + x % 6), 0);
      if (y < LakeTop && (x - 32) * (x - 32) + (y - 15) * (y - 15) < 25) c = qm::Color32(250, 10, 10, 0);
      b.SetPixel(x, y, c);
    }
  return b;
}

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Picture = Dir.File("lake.png");
    qm::SavePng(MakePicture(), Picture, false);
    Editor.NewFromPicture(Picture);
  }
  int CountArea(int Area) const {
    int n = 0;
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) n += Editor.Scene.Mask.Pixel(x, y) == qm::ColorOfArea(Area);
    return n;
  }
  std::vector<uint32_t> MaskCopy() const {
    return std::vector<uint32_t>(Editor.Scene.Mask.Bits(), Editor.Scene.Mask.Bits() + W * H);
  }
  qmtest::TTempDir Dir;
  std::string Picture;
  TStudioEditor Editor;
};

TEST_F(EditorTest, AStrokeIsOneStepThatUndoAndRedoTakeBackAndForth) {
  const auto blank = MaskCopy();
  Editor.Tool = TTool::Brush;
  Editor.BrushSize = 3;
  Editor.SetArea(2);
  Editor.PointerDown({5, 5});
  for (int i = 1; i <= 5; ++i) Editor.PointerMove({5 + 4 * i, 5});
  Editor.PointerUp({25, 5});
  const auto painted = MaskCopy();
  // The stroke is joined from end to end, three pixels wide.
  for (int32_t x = 5; x <= 25; ++x) EXPECT_EQ(Editor.Scene.Mask.Pixel(x, 5), qm::ColorOfArea(2)) << x;
  EXPECT_EQ(CountArea(2), 21 * 3 + 2);
  EXPECT_TRUE(Editor.Scene.Modified);

  // Area 2 was new: one step gave it a record, one step is the stroke.
  ASSERT_EQ(Editor.History.Count(), 2u);
  EXPECT_EQ(Editor.History.UndoLabel(), "Brush");
  Editor.Undo();
  EXPECT_EQ(MaskCopy(), blank);
  EXPECT_EQ(Editor.Scene.AreaCount, 2);
  Editor.Undo();
  EXPECT_EQ(Editor.Scene.AreaCount, 0);
  Editor.Redo();
  Editor.Redo();
  EXPECT_EQ(MaskCopy(), painted);
  EXPECT_EQ(Editor.Scene.AreaCount, 2);
}

TEST_F(EditorTest, PaintingANewAreaGivesEveryAreaUpToItWaves) {
  Editor.Tool = TTool::Rectangle;
  Editor.SetArea(3);
  Editor.PointerDown({40, 40});
  Editor.PointerMove({50, 44});
  EXPECT_EQ(Editor.DragRect(), (qm::TRect{40, 40, 51, 45}));
  Editor.PointerUp({50, 44});
  EXPECT_EQ(CountArea(3), 11 * 5);
  ASSERT_EQ(Editor.Scene.AreaCount, 3);
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(Editor.Scene.Areas[a].WaveAngle, 360) << a;
    EXPECT_GT(Editor.Scene.Areas[a].Amplitude, 0) << a;
  }
  // The eraser never adds an area.
  Editor.Tool = TTool::Eraser;
  Editor.SetArea(4);
  Editor.PointerDown({45, 42});
  Editor.PointerUp({45, 42});
  EXPECT_EQ(Editor.Scene.AreaCount, 3);
  EXPECT_LT(CountArea(3), 11 * 5);
}

TEST_F(EditorTest, ASliderDragIsOneStepAndANewDragIsAnother) {
  auto drag = [&](std::vector<int32_t> Values) {
    for (int32_t v : Values)
      Editor.ChangeSettings("Amplitude of area 1", [&](TStudioScene& S) {
        S.AreaCount = std::max(S.AreaCount, 1);
        S.Areas[0].Amplitude = v;
      });
    Editor.EndSettingsGesture();
  };
  drag({1, 2, 3, 4, 5});
  drag({9, 12});
  ASSERT_EQ(Editor.History.Count(), 2u);
  Editor.Undo();
  EXPECT_EQ(Editor.Scene.Areas[0].Amplitude, 5);
  Editor.Undo();
  EXPECT_EQ(Editor.Scene.Areas[0].Amplitude, 0);
  EXPECT_EQ(Editor.Scene.AreaCount, 0);
  Editor.Redo();
  EXPECT_EQ(Editor.Scene.Areas[0].Amplitude, 5);
  // A change to the same value records nothing.
  Editor.ChangeSettings("Amplitude of area 1", [](TStudioScene& S) { S.Areas[0].Amplitude = 5; });
  EXPECT_EQ(Editor.History.Count(), 1u);
  EXPECT_TRUE(Editor.History.CanRedo());
}

TEST_F(EditorTest, PolygonNeedsThreeCornersAndPaintsOnClose) {
  Editor.Tool = TTool::Polygon;
  Editor.SetArea(1);
  Editor.PointerDown({2, 2});
  Editor.PointerDown({20, 2});
  EXPECT_EQ(Editor.PolygonPoints().size(), 2u);
  EXPECT_TRUE(IsEmptyRect(Editor.ClosePolygon()));
  EXPECT_EQ(CountArea(1), 0);
  for (TPoint p : {TPoint{2, 2}, TPoint{20, 2}, TPoint{20, 20}}) Editor.PointerDown(p);
  // The double click of the last corner closes it.
  const qm::TRect r = Editor.PointerDown({2, 20}, true);
  EXPECT_FALSE(IsEmptyRect(r));
  EXPECT_TRUE(Editor.PolygonPoints().empty());
  EXPECT_GT(CountArea(1), 18 * 18 / 2);
  EXPECT_EQ(Editor.History.UndoLabel(), "Polygon");
}

TEST_F(EditorTest, FillTakesTheLakeAndThePreviewShowsItsWaterInTheNextFrame) {
  const qm::TBitmap32* before = Editor.Preview.RenderFrame();
  ASSERT_NE(before, nullptr);
  Editor.Tool = TTool::Fill;
  Editor.Tolerance = 10;
  Editor.SetArea(1);
  Editor.PointerDown({10, 40});
  EXPECT_EQ(CountArea(1), W * (H - LakeTop));
  Editor.ChangeSettings("Mirror of area 1", [](TStudioScene& S) { S.Areas[0].Mirror = 1; });

  const qm::TBitmap32* frame = Editor.Preview.RenderFrame();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->Width(), W);
  // The sun is mirrored under the lake's top row: red where the lake was blue.
  int red = 0, changedInSky = 0;
  for (int32_t y = LakeTop; y < H; ++y)
    for (int32_t x = 24; x < 40; ++x) red += ((frame->Pixel(x, y) >> 16) & 0xFF) > 200;
  for (int32_t y = 0; y < LakeTop; ++y)
    for (int32_t x = 0; x < W; ++x) changedInSky += frame->Pixel(x, y) != Editor.Scene.Picture.Pixel(x, y);
  EXPECT_GT(red, 20);
  EXPECT_EQ(changedInSky, 0);
}

TEST_F(EditorTest, DraggingAnObjectPlacesItAndDrawingItsAreaBoundsIt) {
  qm::TBitmap32 sprite(4, 4);
  sprite.Clear(qm::Color32(255, 255, 255, 0));
  const std::string spriteFile = Dir.File("boat.png");
  qm::SavePng(sprite, spriteFile, false);
  Editor.SelectedObject = Editor.Objects.Add(spriteFile, 10, 10, W, H);
  Editor.ObjectsEdited("Add object");
  Editor.EndSettingsGesture();

  Editor.Tool = TTool::PlaceObject;
  Editor.PointerDown({11, 11});  // grabbed one pixel right of and below its corner
  Editor.PointerMove({30, 20});
  Editor.PointerUp({41, 31});
  const TStudioObject& o = Editor.Objects.Item(0);
  EXPECT_EQ(o.Get("PosLeftType"), 0);
  EXPECT_EQ(o.Get("PosLeft"), 40);
  EXPECT_EQ(o.Get("PosTop"), 30);

  Editor.Tool = TTool::MoveArea;
  Editor.PointerDown({50, 40});
  Editor.PointerUp({5, 8});
  EXPECT_EQ(o.Get("MotionAreaType"), 1);
  EXPECT_EQ(o.Get("MoveAreaRectleft"), 5);
  EXPECT_EQ(o.Get("MoveAreaRecttop"), 8);
  EXPECT_EQ(o.Get("MoveAreaRectright"), 51);
  EXPECT_EQ(o.Get("MoveAreaRectbottom"), 41);
  // The text the player reads says the same, and one drag is one step.
  EXPECT_NE(Editor.Scene.ObjectsText.find("PosLeft=40"), std::string::npos) << Editor.Scene.ObjectsText;
  EXPECT_NE(Editor.Scene.ObjectsText.find("MoveAreaRectright=51"), std::string::npos);
  EXPECT_EQ(Editor.History.UndoLabel(), "Move area");
  Editor.Undo();
  Editor.Undo();
  EXPECT_EQ(Editor.Objects.Item(0).Get("PosLeft"), 10);
}

// Rotating and flipping turn the picture, the mask and the objects together, as one step that
// undo and redo take back and forth, after the mask's own steps.
TEST_F(EditorTest, TurnsCarryTheMaskAndTheObjectsAlongAndUndoAsOneStep) {
  // Area 2 as a rectangle (5,32)-(20,40); an object at (10, 12) bouncing left and right, setting
  // off right and up, its start by the move area's right side and top, its area (4,6)-(30,20).
  Editor.SetArea(2);
  Editor.Tool = TTool::Rectangle;
  Editor.PointerDown({5, 32});
  Editor.PointerUp({19, 39});
  const qm::TBitmap32 picture = Editor.Scene.Picture;
  const qm::TBitmap32 mask = Editor.Scene.Mask;
  const std::string spriteFile = Dir.File("boat.png");
  qm::SavePng(qm::TBitmap32(2, 2), spriteFile, false);
  Editor.Objects.Add(spriteFile, 10, 12, W, H);
  TStudioObject& o = Editor.Objects.Item(0);
  for (const auto& [k, v] : std::vector<std::pair<const char*, int32_t>>{
           {"Motion", 3}, {"InitialDir", 6}, {"PosLeftType", 2}, {"PosTopType", 1}, {"MoveAreaRectleft", 4},
           {"MoveAreaRecttop", 6}, {"MoveAreaRectright", 30}, {"MoveAreaRectbottom", 20}})
    o.Set(k, v);
  Editor.ObjectsEdited("Object settings");
  Editor.EndSettingsGesture();
  const size_t steps = Editor.History.Count();

  struct TWant {
    qm::TTurn Turn;
    int32_t X, Y;            // where the object's start goes
    qm::TRect Area;          // its move area
    int32_t LeftType, TopType, Dir, Motion;
    int32_t (*MaskX)(int32_t, int32_t), (*MaskY)(int32_t, int32_t);  // where mask pixel (x, y) goes
  };
  const TWant cases[] = {
      {qm::TTurn::Right, H - 1 - 12, 10, {H - 20, 4, H - 6, 30}, 2, 2, 8, 4,
       [](int32_t, int32_t y) { return H - 1 - y; }, [](int32_t x, int32_t) { return x; }},
      {qm::TTurn::Left, 12, W - 1 - 10, {6, W - 30, 20, W - 4}, 1, 1, 5, 4,
       [](int32_t, int32_t y) { return y; }, [](int32_t x, int32_t) { return W - 1 - x; }},
      {qm::TTurn::FlipHorizontal, W - 1 - 10, 12, {W - 30, 6, W - 4, 20}, 1, 1, 5, 3,
       [](int32_t x, int32_t) { return W - 1 - x; }, [](int32_t, int32_t y) { return y; }},
  };
  for (const TWant& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Turn));
    Editor.Turn(c.Turn);
    const bool sideways = c.Turn != qm::TTurn::FlipHorizontal;
    ASSERT_EQ(Editor.Scene.Picture.Width(), sideways ? H : W);
    ASSERT_EQ(Editor.Scene.Mask.Width(), sideways ? H : W);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        ASSERT_EQ(Editor.Scene.Picture.Pixel(c.MaskX(x, y), c.MaskY(x, y)), picture.Pixel(x, y)) << x << "," << y;
        ASSERT_EQ(Editor.Scene.Mask.Pixel(c.MaskX(x, y), c.MaskY(x, y)), mask.Pixel(x, y)) << x << "," << y;
      }
    const TStudioObject& t = Editor.Objects.Item(0);
    EXPECT_EQ(t.Get("PosLeft"), c.X);
    EXPECT_EQ(t.Get("PosTop"), c.Y);
    EXPECT_EQ((qm::TRect{t.Get("MoveAreaRectleft"), t.Get("MoveAreaRecttop"), t.Get("MoveAreaRectright"),
                         t.Get("MoveAreaRectbottom")}),
              c.Area);
    EXPECT_EQ(t.Get("PosLeftType"), c.LeftType);
    EXPECT_EQ(t.Get("PosTopType"), c.TopType);
    EXPECT_EQ(t.Get("InitialDir"), c.Dir);
    EXPECT_EQ(t.Get("Motion"), c.Motion);
    // The player reads the turned objects, and the scene is to be saved.
    EXPECT_NE(Editor.Scene.ObjectsText.find("PosLeft=" + std::to_string(c.X)), std::string::npos);
    EXPECT_TRUE(Editor.Scene.Modified);
    EXPECT_TRUE(Editor.Scene.PictureTurned);
    EXPECT_EQ(Editor.History.Count(), steps + 1);

    Editor.Undo();
    ASSERT_EQ(Editor.Scene.Mask.Width(), W);
    EXPECT_EQ(MaskCopy(), std::vector<uint32_t>(mask.Bits(), mask.Bits() + W * H));
    EXPECT_TRUE(std::equal(picture.Bits(), picture.Bits() + W * H, Editor.Scene.Picture.Bits()));
    EXPECT_EQ(Editor.Objects.Item(0).Get("PosLeft"), 10);
    EXPECT_EQ(Editor.Objects.Item(0).Get("Motion"), 3);
    Editor.Redo();
    EXPECT_EQ(Editor.Objects.Item(0).Get("PosLeft"), c.X);
    Editor.Undo();
  }
  // Past the turns, the rectangle's own step still undoes on the upright mask.
  Editor.Undo();
  Editor.Undo();
  EXPECT_EQ(CountArea(2), 0);
  EXPECT_EQ(Editor.Objects.Count(), 0);
}

// The Output fields show the size the preview fits the scene into: the scene's own until
// another is chosen, and again once "Scene size" is chosen back; a new picture brings its size.
TEST_F(EditorTest, ThePreviewOutputSizeIsTheScenesOwnUntilAnotherIsChosen) {
  EXPECT_EQ(TStudioEditor().PreviewOutputSize(), (TPictureSize{0, 0})) << "no scene, no size";
  const struct {
    const char* Name;
    TPreviewOutput Output;
    TPictureSize Shown;
  } Steps[] = {
      {"the scene's size at first", {}, {W, H}},
      {"a screen size chosen", {1920, 1080, true, false}, {1920, 1080}},
      {"a custom size", {100, 30, false, false}, {100, 30}},
      {"the scene's size again", {0, 0, true, true}, {W, H}},
  };
  for (const auto& S : Steps) {
    SCOPED_TRACE(S.Name);
    Editor.SetPreviewOutput(S.Output);
    EXPECT_EQ(Editor.PreviewOutputSize(), S.Shown);
    ASSERT_NE(Editor.Preview.RenderFrame(), nullptr);
    EXPECT_EQ(Editor.Preview.OutputWidth(), S.Shown.Width) << "the fields say what the preview uses";
    EXPECT_EQ(Editor.Preview.OutputHeight(), S.Shown.Height);
  }
  const std::string wide = Dir.File("wide.png");
  qm::SavePng(qm::TBitmap32(96, 20), wide, false);
  Editor.NewFromPicture(wide);
  EXPECT_EQ(Editor.PreviewOutputSize(), (TPictureSize{96, 20}));
}

TEST_F(EditorTest, AFailedOpenKeepsTheSceneAndItsHistory) {
  Editor.Tool = TTool::Rectangle;
  Editor.PointerDown({1, 1});
  Editor.PointerUp({5, 5});
  const auto painted = MaskCopy();
  const size_t steps = Editor.History.Count();
  qmtest::WriteFileText(Dir.File("broken.png"), "not a picture");
  EXPECT_THROW(Editor.NewFromPicture(Dir.File("broken.png")), EStudioError);
  EXPECT_THROW(Editor.Open(Dir.File("missing-folder")), EStudioError);
  EXPECT_EQ(MaskCopy(), painted);
  EXPECT_EQ(Editor.History.Count(), steps);
  EXPECT_TRUE(Editor.Preview.Loaded());
}

}  // namespace

// The mask tools each make one undo step, and the shapes the Water tab shows follow the mask
// through them and through undo.
TEST_F(EditorTest, MaskToolsAreOneStepEachAndTheAxisFollows) {
  // The lake as area 1, and a stray dot of it in the sky at (5, 5).
  Editor.SetArea(1);
  Editor.Tool = TTool::Rectangle;
  Editor.PointerDown({0, LakeTop});
  Editor.PointerUp({W - 1, H - 1});
  Editor.Tool = TTool::Brush;
  Editor.BrushSize = 1;
  Editor.PointerDown({5, 5});
  Editor.PointerUp({5, 5});
  EXPECT_EQ(Editor.Shapes()[0], (TAreaShape{int64_t(W) * (H - LakeTop) + 1, 2, 1, 1, 5, LakeTop}));

  Editor.EdgePixels = 2;
  const struct {
    const char* Label;
    std::function<qm::TRect()> Run;
  } tools[] = {
      {"Grow", [&] { return Editor.GrowArea(); }},
      {"Shrink", [&] { return Editor.ShrinkArea(); }},
      {"Smooth edge", [&] { return Editor.SmoothEdge(); }},
      {"Remove specks", [&] { return Editor.RemoveSpecks(1); }},
      {"Select by colour", [&] {
         Editor.Tool = TTool::SelectColour;
         return Editor.PointerDown({40, 5});
       }},
  };
  for (const auto& t : tools) {
    SCOPED_TRACE(t.Label);
    const auto before = MaskCopy();
    const size_t steps = Editor.History.Count();
    EXPECT_FALSE(IsEmptyRect(t.Run()));
    const auto after = MaskCopy();
    EXPECT_NE(after, before);
    EXPECT_EQ(Editor.History.Count(), steps + 1);
    EXPECT_EQ(Editor.History.UndoLabel(), t.Label);
    Editor.Undo();
    EXPECT_EQ(MaskCopy(), before);
    EXPECT_EQ(Editor.Shapes()[0].AxisRow, 5);
    Editor.Redo();
    EXPECT_EQ(MaskCopy(), after);
    Editor.Undo();
  }
  // Removing the speck brings the axis down to the lake; a second time there is nothing to do.
  Editor.RemoveSpecks(1);
  EXPECT_EQ(Editor.Shapes()[0].AxisRow, LakeTop);
  EXPECT_EQ(Editor.Shapes()[0].Specks, 0);
  const size_t steps = Editor.History.Count();
  EXPECT_TRUE(IsEmptyRect(Editor.RemoveSpecks(1)));
  EXPECT_EQ(Editor.History.Count(), steps);
}

// The fill and the selection by colour close holes smaller than the size set: the sun (69
// pixels) in the sky is one.
TEST_F(EditorTest, HolesSmallerThanTheSizeAreTaken) {
  Editor.Tolerance = 40;
  int sun = 0;
  for (int32_t y = 0; y < LakeTop; ++y)
    for (int32_t x = 0; x < W; ++x) sun += (x - 32) * (x - 32) + (y - 15) * (y - 15) < 25;
  ASSERT_EQ(sun, 69);
  for (const TTool tool : {TTool::Fill, TTool::SelectColour})
    for (const int32_t holes : {0, 69, 70}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(tool)) + " holes " + std::to_string(holes));
      Editor.Tool = tool;
      Editor.HoleSize = holes;
      Editor.SetArea(2);
      Editor.PointerDown({3, 3});
      EXPECT_EQ(CountArea(2), W * LakeTop - (holes > sun ? 0 : sun));
      Editor.Undo();
      EXPECT_EQ(CountArea(2), 0);
    }
}
