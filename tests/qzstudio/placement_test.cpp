// The Studio's message boxes stand centred on its window and never off the screen.
#include <gtest/gtest.h>

#include "uBoxPlacement.h"

namespace qzstudio {
namespace {

struct TPlacementCase {
  const char* Name;
  qm::TRect Owner;
  int32_t Width, Height;
  qm::TRect Expected;
};

TEST(BoxPlacement, CentredOnTheWindowAndKeptOnTheScreen) {
  const qm::TRect Screen{0, 0, 1920, 1080};
  const TPlacementCase Cases[] = {
      {"centred", {100, 50, 1100, 850}, 400, 120, {400, 390, 800, 510}},
      {"odd difference rounds down", {0, 0, 101, 101}, 40, 40, {30, 30, 70, 70}},
      {"box wider than the window", {500, 400, 700, 500}, 400, 120, {400, 390, 800, 510}},
      {"window past the right edge", {1700, 100, 2300, 700}, 400, 120, {1520, 340, 1920, 460}},
      {"window above the top", {100, -600, 900, 100}, 400, 120, {300, 0, 700, 120}},
      {"window past the bottom-left", {-800, 900, 200, 1500}, 400, 120, {0, 960, 400, 1080}},
      {"no window: the screen's centre", {0, 0, 0, 0}, 400, 120, {760, 480, 1160, 600}},
      {"box larger than the screen", {0, 0, 1920, 1080}, 2000, 1200, {0, 0, 2000, 1200}},
  };
  for (const TPlacementCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(CentreBoxOn(C.Owner, C.Width, C.Height, Screen), C.Expected);
  }
}

TEST(BoxPlacement, SecondScreenAndFarCoordinates) {
  const qm::TRect Right{1920, 0, 3840, 1080};
  EXPECT_EQ(CentreBoxOn({2000, 100, 3000, 900}, 200, 100, Right), (qm::TRect{2400, 450, 2600, 550}));
  // Coordinates near the ends of the range come out on the screen, not wrapped around.
  EXPECT_EQ(CentreBoxOn({INT32_MAX - 10, INT32_MAX - 10, INT32_MAX, INT32_MAX}, 200, 100, Right),
            (qm::TRect{3640, 980, 3840, 1080}));
}

}  // namespace
}  // namespace qzstudio
