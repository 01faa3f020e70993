#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/uClock.h"
#include "object_helpers.h"
#include "picture_fixtures.h"

using namespace qm;
using namespace qmtest;

namespace {

struct TKind {
  bool Gif;
  int32_t Index;
  int32_t MotionSpeed;
};

std::vector<TKind> Kinds(const TAnimObjects& List) {
  std::vector<TKind> out;
  for (int32_t i = 0; i < List.Count(); ++i)
    out.push_back({dynamic_cast<TGifObject*>(List.Items(i)) != nullptr, List.Items(i)->FIndex,
                   List.Items(i)->FMotionSpeed});
  return out;
}

// Waits, without a time assertion, until Cond holds; a generous bound keeps a fault from hanging.
template <typename F>
bool Eventually(F Cond) {
  for (int i = 0; i < 5000; ++i) {
    if (Cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return Cond();
}

int32_t StepsOf(TAnimObject& O) {
  std::lock_guard<std::mutex> lock(O.Lock());
  return O.FStepCount;
}

}  // namespace

TEST(ObjectList, SectionsBecomeObjects) {
  struct Case {
    const char* Name;
    const char* Text;
    std::vector<bool> Gifs;             // kinds in list order
    std::vector<int32_t> MotionSpeeds;  // read from the section of each object's own index
  };
  const Case cases[] = {
      {"Obj1 before Obj0 in the text", "[Obj1]\nObjType=GIF\nMotionSpeed=1\n[Obj0]\nObjType=IMG\nMotionSpeed=0\n",
       {false, true}, {0, 1}},
      {"letter case of the type counts", "[Obj0]\nObjType=gif\n[Obj1]\nObjType=Img\n", {}, {}},
      {"a third section of another name visits Obj2",
       "[Obj0]\nObjType=IMG\n[Obj1]\nObjType=GIF\n[Scene]\nObjType=IMG\n", {false, true}, {10, 10}},
      {"numbers from the section count on are never visited", "[Obj0]\nObjType=IMG\n[Obj2]\nObjType=IMG\n",
       {false}, {10}},
      // A gap: the object is the first in the list and reads section Obj0.
      {"objects read the section of their position", "[Obj0]\nObjType=none\n[Obj1]\nObjType=IMG\nMotionSpeed=9\n",
       {false}, {10}},
      {"empty text", "", {}, {}},
      {"no sections", "ObjType=IMG\nMotion=2\n", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TAnimObjects list;
    list.LoadFromIni("[Obj0]\nObjType=IMG\n");  // replaced by the next load
    list.LoadFromIni(c.Text);
    const auto kinds = Kinds(list);
    ASSERT_EQ(kinds.size(), c.Gifs.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
      EXPECT_EQ(kinds[i].Gif, c.Gifs[i]) << i;
      EXPECT_EQ(kinds[i].Index, int32_t(i));
      EXPECT_EQ(kinds[i].MotionSpeed, c.MotionSpeeds[i]) << i;
      EXPECT_FALSE(list.Items(int32_t(i))->FRunning);
      EXPECT_FALSE(list.Items(int32_t(i))->FThread->Started());
    }
  }
}

TEST(ObjectWorkers, DisabledWorkersNeverRun) {
  TNoWorkers noWorkers;
  auto o = NewObject<TBareObject>();
  Prepare(*o, "Motion=2");
  o->StartObject();
  EXPECT_TRUE(o->FRunning);
  EXPECT_FALSE(o->FThread->Started());
  o->StopObject();
  EXPECT_FALSE(o->FRunning);
}

TEST(ObjectWorkers, StartTwiceLeavesOneRunningWorker) {
  auto o = NewObject<TBareObject>();
  Prepare(*o, "Motion=2");
  o->StartObject();
  TObjectThread* worker = o->FThread.get();
  ASSERT_TRUE(Eventually([&] { return StepsOf(*o) > 3; }));
  o->StartObject();  // restarts: the step count begins again on the same worker
  EXPECT_EQ(o->FThread.get(), worker);
  EXPECT_TRUE(o->FRunning);
  EXPECT_FALSE(worker->Paused());
  EXPECT_TRUE(Eventually([&] { return StepsOf(*o) > 3; }));

  o->StopObject();
  EXPECT_FALSE(o->FRunning);
  EXPECT_TRUE(worker->Paused());
  // Paused means no step runs: the count stays where the stop left it.
  const int32_t stopped = StepsOf(*o);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(StepsOf(*o), stopped);
  EXPECT_FALSE(worker->Finished());
}

namespace {

// Fails on its third step, as a step that raises an error would.
class TFailingObject : public TBareObject {
 public:
  using TBareObject::TBareObject;
  void WorkerTick() override {
    std::lock_guard<std::mutex> lock(Lock());
    if (++FTicks == 3) throw std::runtime_error("step failed");
    StepObject();
  }
  int FTicks = 0;
};

}  // namespace

TEST(ObjectWorkers, AnErrorInAStepEndsThatWorker) {
  auto o = NewObject<TFailingObject>();
  Prepare(*o, "Motion=2");
  o->StartObject();
  ASSERT_TRUE(Eventually([&] { return o->FThread->Finished(); }));
  std::lock_guard<std::mutex> lock(o->Lock());
  EXPECT_EQ(o->FTicks, 3);
  EXPECT_EQ(o->FStepCount, 2);
}

namespace {

// Rests a minute after every step, as a hidden object with nothing due rests, only far
// longer: a worker that waited out such a rest after a restart would never step in time.
class TSleepyObject : public TBareObject {
 public:
  using TBareObject::TBareObject;
  void WorkerTick() override {
    std::lock_guard<std::mutex> lock(Lock());
    ++FTicks;
    StepObject();
  }
  uint32_t WakeDelay() override { return 60000; }
  int32_t Ticks() {
    std::lock_guard<std::mutex> lock(Lock());
    return FTicks;
  }

 private:
  int32_t FTicks = 0;
};

}  // namespace

// Unticking and ticking "Auto Preview" pauses and restarts every object; one caught in a long
// rest must step again at once, not when its rest runs out.
TEST(ObjectWorkers, RestartCutsALongRestShort) {
  struct Case {
    const char* Name;
    void (*Restart)(TAnimObject&);
  };
  const Case cases[] = {
      {"StartObject", [](TAnimObject& O) { O.StartObject(); }},
      {"StopObject then StartObject",
       [](TAnimObject& O) {
         O.StopObject();
         O.StartObject();
       }},
      {"Pause then Resume",
       [](TAnimObject& O) {
         O.FThread->Pause();
         O.FThread->Resume();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto o = NewObject<TSleepyObject>();
    Prepare(*o, "Motion=2\nDisplaySec=3600");  // hidden for an hour: nothing is due
    o->StartObject();
    ASSERT_TRUE(Eventually([&] { return o->Ticks() == 1; }));
    // Lets the worker settle into its rest; the outcome does not depend on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(o->Ticks(), 1);  // resting, not stepping
    c.Restart(*o);
    // The bound only keeps a fault from hanging: the old worker slept the full minute.
    EXPECT_TRUE(Eventually([&] { return o->Ticks() >= 2; }));
    EXPECT_FALSE(o->FThread->Paused());
  }
}

TEST(ObjectWorkers, ClearingRunningObjectsEndsEveryWorker) {
  TScratchDir dir("objlist");
  TFixtureFrame f;
  f.Width = 2, f.Height = 2, f.Indices = {0, 1, 1, 0}, f.DelayCs = 1;
  const std::string gif = dir.Write("a.gif", MakeGif(2, 2, {{0, 0, 0}, {9, 9, 9}}, {f, f, f}, 0));
  const std::string bmp = dir.Write("a.bmp", MakeBmp(2, 2, 24, {1, 2, 3, 4}));
  std::string text;
  for (int i = 0; i < 8; ++i)
    text += Section(std::string("ObjType=") + (i % 2 ? "GIF" : "IMG") + "\nFilename=" + (i % 2 ? gif : bmp) +
                        "\nMotion=" + std::to_string(i) + (i % 4 == 0 ? "\nDisplayDurationType=1\nDisplayDurationSec=0\n" : ""),
                    i);
  TAnimObjects list;
  list.LoadFromIni(text);
  ASSERT_EQ(list.Count(), 8);
  for (int32_t i = 0; i < list.Count(); ++i) {
    TAnimObject* o = list.Items(i);
    o->FSceneWidth = 100, o->FSceneHeight = 100, o->FFrameRect = {0, 0, 100, 100};
    o->StartObject();
  }
  ASSERT_TRUE(Eventually([&] { return StepsOf(*list.Items(7)) > 2; }));
  list.Clear();  // workers (some reloading their pictures every step) end before anything is freed
  EXPECT_EQ(list.Count(), 0);
}

namespace {

// Records, as its own destructor begins, how many of the given workers have ended; it then
// leaves the list, so that no later record looks at a worker already freed.
class TWitnessObject : public TBareObject {
 public:
  TWitnessObject(TNewObjectKey Key, std::vector<TObjectThread*>& Running, std::vector<size_t>& Ended)
      : TBareObject(Key), FRunning(Running), FEnded(Ended) {}
  ~TWitnessObject() override {
    size_t ended = 0;
    for (TObjectThread* w : FRunning) ended += w->Finished() ? 1 : 0;
    FEnded.push_back(ended);
    std::erase(FRunning, FThread.get());
  }

 private:
  std::vector<TObjectThread*>& FRunning;
  std::vector<size_t>& FEnded;
};

// Objects come only from NewObject and go only through their handle's deleter.
static_assert(!std::is_default_constructible_v<TNewObjectKey>);
static_assert(!std::is_default_constructible_v<TImgObject>);
static_assert(!std::is_default_constructible_v<TBareObject>);
static_assert(!std::is_destructible_v<TAnimObject>);

}  // namespace

// A subclass that knows nothing of its worker still never has a step run while any part of it
// is being destroyed: the owner ends every worker first.
TEST(ObjectWorkers, EveryWorkerEndsBeforeAnyPartOfItsObjectGoes) {
  struct Case {
    const char* Name;
    int Objects;
    bool InList;
  };
  for (const Case& c : {Case{"a handle alone", 1, false}, Case{"a list of three", 3, true}}) {
    SCOPED_TRACE(c.Name);
    std::vector<TObjectThread*> running;
    std::vector<size_t> ended;
    {
      TAnimObjects list;
      TObjectPtr<TWitnessObject> alone;
      for (int i = 0; i < c.Objects; ++i) {
        auto o = NewObject<TWitnessObject>(running, ended);
        Prepare(*o, "Motion=2");
        o->StartObject();
        running.push_back(o->FThread.get());
        ASSERT_TRUE(Eventually([&] { return StepsOf(*o) > 1; }));
        if (c.InList) list.Add(std::move(o));
        else alone = std::move(o);
      }
    }
    // Each destructor saw every worker still listed already ended: 1 for the one alone, and
    // 3, 2, 1 for the list, whose workers all end before its first object goes.
    std::vector<size_t> expected;
    for (int i = c.Objects; i > 0; --i) expected.push_back(size_t(i));
    EXPECT_EQ(ended, expected);
  }
}
