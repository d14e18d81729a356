// The course review on the screen, in a real GL context with the generated interface data:
// building and releasing it (a missing button image fails it), the panels drawn where the
// dividers put them, the split table's rows, the route list dialog over the snapshot,
// dragging a divider, and leaving with Escape.
#include "race/review_display.h"

#include <filesystem>
#include <vector>

#include <cstring>

#include "app/game_app.h"
#include "app/options.h"
#include "race/course.h"
#include "race/course_review.h"
#include "race/review_widgets.h"
#include "race/loading_screen.h"
#include "race/race.h"
#include "race/route.h"
#include "screens/course_select.h"
#include "net/net_fixture.h"
#include "net/net_socket.h"
#include "net/net_state.h"
#include "../screens/screen_fixture.h"

namespace {

using screentest::Channel;

int g_points = 0;
int Points() { return g_points; }

bool Near(uint32_t argb, uint32_t rgb, int tolerance = 6) {
  for (int shift : {0, 8, 16})
    if (std::abs(Channel(argb, shift) - Channel(rgb, shift)) > tolerance) return false;
  return true;
}

class ReviewDisplayTest : public screentest::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    FillOptionsDefaults(&g_options);
    InitRoutes();
    g_points = 4;
    SetRouteCourseSource(Points);
    const CourseControl points[4] = {{0, 0, 0, {}}, {100, 0, 0, {}}, {100, 0, 300, {}}, {0, 0, 300, {}}};
    g_course = new Course(points, 4);
  }
  void TearDown() override {
    uninitCourseReview();
    FreeCourse();
    UninitRoutes();
    SetRouteCourseSource(nullptr);
    ScreenTest::TearDown();
  }
  int Add(std::vector<int32_t> splits, const char* name) {
    const int s = NewRoute(-1);
    Route* r = GetRoute(s);
    r->SetSplits(int(splits.size()), splits.data(), true);
    std::vector<glm::vec3> pos(size_t(splits.back()) + 1, glm::vec3(50, 0, 50));
    std::vector<uint8_t> heads(pos.size(), 0);
    r->SetSamples(int(pos.size()), pos.data(), heads.data());
    SetRouteInfo(s, name, 1, "Club", "Nowhere", 0);
    SetRouteColour(s, 0xFFFF0000u);
    return s;
  }
  void Open() {
    StartCommon();
    ASSERT_TRUE(InitCourseReview(&dev_));
    ResetCourseReview(&dev_, "", "", "", 0);
  }
  int Frame() { return FrameMoveCourseReview(&dev_, widgettest::kFrame); }
  std::vector<uint32_t> Draw() {
    RenderCourseReview(&dev_, widgettest::kFrame);
    return gl_.ReadBack();
  }
};

TEST_F(ReviewDisplayTest, BuildsReleasesTwiceAndFailsWithoutAButtonImage) {
  Open();
  EXPECT_TRUE(IsCourseReviewReady());
  EXPECT_NE(Log().find("done InitCourseReview2"), std::string::npos);
  uninitCourseReview();
  uninitCourseReview();
  EXPECT_FALSE(IsCourseReviewReady());
  EXPECT_EQ(Frame(), -1) << "a review that is not built has nothing to show";

  std::filesystem::remove(dir_.path() + "/misc/cr_rankcol.tga");
  EXPECT_FALSE(InitCourseReview(&dev_));
  EXPECT_FALSE(IsCourseReviewReady());
  EXPECT_NE(testutil::ReadText(dir_.path() + "/errors.txt").find("[misc/cr_rankcol.tga]"), std::string::npos);
}

TEST_F(ReviewDisplayTest, DrawsThePanelsWhereTheDividersAreAndARowPerShownRoute) {
  const int a = Add({0, 40, 100, 160}, "Ann");
  Add({0, 50, 120, 200}, "Bo");
  const int hidden = Add({0, 60, 130, 210}, "Cy");
  Open();
  SetRouteColour(hidden, 0);
  EXPECT_EQ(GetReviewState().selected, a);
  EXPECT_TRUE(GetReviewState().playing);
  Frame();
  const std::vector<uint32_t> px = Draw();
  // Dividers at x = 520 and y = 300, in their grey.
  EXPECT_TRUE(Near(gl_.Pixel(px, 520, 150), 0xCCCCCC, 30));
  EXPECT_TRUE(Near(gl_.Pixel(px, 400, 300), 0xCCCCCC, 30));
  // The control bar's fill right of its buttons.
  EXPECT_TRUE(Near(gl_.Pixel(px, 400, 290), 0xCCCCDD));
  // The map panel is cleared white outside the map images.
  EXPECT_TRUE(Near(gl_.Pixel(px, 5, 5), 0xFFFFFF, 20)) << std::hex << gl_.Pixel(px, 5, 5);
  // Two rows of bars below the header (the hidden route has none), then the table's grey.
  const ReviewTableGeometry& g = GetReviewTableGeometry();
  const int row = ReviewRowHeight(false);
  auto bar = [&](int k) { return gl_.Pixel(px, g.area.left + 200, g.area.top + k * row + row / 2); };
  EXPECT_FALSE(Near(bar(0), 0xDDDDDD, 3));
  EXPECT_FALSE(Near(bar(1), 0xDDDDDD, 3));
  EXPECT_TRUE(Near(bar(2), 0xDDDDDD, 3));
  // Names are written in the rows.
  EXPECT_GT(screentest::Ink(gl_, px, g.area.left + 30, g.area.top, g.area.left + 150, g.area.top + 2 * row), 20);

  // Moving the divider redraws the panels: the vertical bar follows the mouse.
  in_.At(520, 100).Down().Step();
  Frame();
  in_.At(400, 100).Step();
  Frame();
  in_.Up().Step();
  Frame();
  EXPECT_FLOAT_EQ(GetReviewState().splitX, 0.5f);
  EXPECT_FLOAT_EQ(g_options.reviewSplitX, 0.5f);
  const std::vector<uint32_t> moved = Draw();
  EXPECT_TRUE(Near(gl_.Pixel(moved, 400, 150), 0xCCCCCC, 30));
  EXPECT_FALSE(Near(gl_.Pixel(moved, 520, 150), 0xCCCCCC, 30));
}

TEST_F(ReviewDisplayTest, TheSelectedRunBringsItsRatingAndA3dButtonOnlyWithSamples) {
  const int a = Add({0, 40, 100, 160}, "Ann");
  const int bare = NewRoute(-1);
  const int32_t splits[] = {0, 50, 120, 200};
  GetRoute(bare)->SetSplits(4, splits, true);
  SetRouteColour(bare, 0xFF00FF00u);
  SetRouteRating(a, 2);
  SetRouteRating(bare, 200);  // a byte from a file
  SetRouteSelected(bare, true);
  Open();
  const ReviewWidgets& w = GetReviewWidgets();
  EXPECT_EQ(GetReviewState().selected, bare) << "the table's selected run";
  EXPECT_EQ(w.ratingList.selection, 1) << "clamped to five stars";
  Frame();
  EXPECT_FALSE(w.view3d.visible) << "no samples, nothing to follow in 3-D";
  // Up selects the run above, with its rating.
  in_.KeyDown(200).Step();
  Frame();
  in_.KeyUp(200).Step();
  Frame();
  EXPECT_EQ(GetReviewState().selected, a);
  EXPECT_EQ(w.ratingList.selection, 4);
  EXPECT_TRUE(w.view3d.visible);
  // Up on the first run keeps it.
  in_.KeyDown(200).Step();
  Frame();
  EXPECT_EQ(GetReviewState().selected, a);
}

TEST_F(ReviewDisplayTest, TheRouteListOpensOverTheSnapshotAndEscapeLeaves) {
  Add({0, 40, 100, 160}, "Ann");
  Open();
  Frame();
  Draw();
  const ReviewWidgets& w = GetReviewWidgets();
  const ScreenRect b = w.routeList.rect;
  in_.At((b.left + b.right) / 2, (b.top + b.bottom) / 2).Down().Step();
  Frame();
  in_.Up().Step();
  EXPECT_EQ(Frame(), 0);
  EXPECT_TRUE(GetReviewState().listOpenRequest);
  Draw();
  // The frame drawn is copied after it is presented.
  ASSERT_NE(g_grabSurface, nullptr);
  g_grabSurface = nullptr;
  const std::vector<uint32_t> frame = gl_.ReadBack();
  std::vector<uint8_t> rgb;
  for (uint32_t p : frame) rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
  ASSERT_TRUE(MakeReviewSnapshot(&dev_, rgb, 800, 600));
  ASSERT_NE(w.snapshot, nullptr);
  Frame();
  EXPECT_TRUE(GetReviewState().listOpen);
  const std::vector<uint32_t> dialog = Draw();
  // The snapshot is drawn the right way up: the map panel's white stays at the top left.
  EXPECT_TRUE(Near(gl_.Pixel(dialog, 5, 5), 0xFFFFFF, 20));
  EXPECT_TRUE(Near(gl_.Pixel(dialog, 5, 590), 0xDDDDDD, 12));
  // "None" hides every route; Escape closes the dialog without undoing it.
  const ScreenRect n = w.none.rect;
  in_.At((n.left + n.right) / 2, (n.top + n.bottom) / 2).Down().Step();
  Frame();
  in_.Up().Step();
  Frame();
  EXPECT_EQ(GetRouteColour(0), 0u);
  in_.KeyDown(screentest::kEscape).Step();
  Frame();
  in_.KeyUp(screentest::kEscape).Step();
  EXPECT_FALSE(GetReviewState().listOpen);
  EXPECT_EQ(Frame(), 0);
  in_.KeyDown(screentest::kEscape).Step();
  EXPECT_EQ(Frame(), -1);
}

// In a network game the done button tells the host that this player has finished looking.
TEST_F(ReviewDisplayTest, DoneInANetworkGameMarksThePlayer) {
  ASSERT_TRUE(OpenUdpSocket(nettest::FreePort()));
  ServerInfo settings;
  std::strcpy(settings.name, "Forest cup");
  settings.maxPlayers = 4;
  ASSERT_TRUE(HostNetGame(settings));
  Add({0, 40, 100, 160}, "Ann");
  Open();
  Frame();
  const ReviewWidgets& w = GetReviewWidgets();
  ASSERT_TRUE(w.done.visible);
  EXPECT_FALSE(NetIsLocalMapMismatch());
  const ScreenRect b = w.done.rect;
  in_.At((b.left + b.right) / 2, (b.top + b.bottom) / 2).Down().Step();
  Frame();
  in_.Up().Step();
  EXPECT_EQ(Frame(), 0);
  EXPECT_TRUE(NetIsLocalMapMismatch());
  StopNetGame();
  FlushReliableQueue();
  CloseNetSockets();
}

// Course select opens the review of the stored runs; the 3-D view loads the day's scenery
// behind it, draws it in its panel, and leaving releases that world but not the course.
class ReviewOfStoredRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!worlddata::CopyAllData(dir_.path()) ||
        !std::filesystem::exists(dir_.path() + "/maps/intro/events/Intro/day1/Course00.course"))
      GTEST_SKIP() << "no generated intro map";
    ASSERT_TRUE(gl_.Create(800, 600));
    ASSERT_TRUE(dev_.Init(800, 600));
    g_pd3dDevice = &dev_;
    g_screenWidth = 800;
    g_screenHeight = 600;
    g_placeholderTextures = 0;
    FillOptionsDefaults(&g_options);
    ResetInputState();
    ClearFocusAndCapture();
    SetLoadingScreenPresent(NoPresent);
    InitRoutes();
    InstallCourseSelectScreen();
  }
  void TearDown() override {
    if (!g_pd3dDevice) return;
    UninitCourseSelect();
    FreeCourse();
    UninitRoutes();
    SetLoadingScreenPresent(nullptr);
    UnloadLanguage();
    Common::Uninit();
    UninitTextureCache();
    g_pd3dDevice = nullptr;
    dev_.Shutdown();
    ResetInputState();
  }
  static void NoPresent() {}
  int Frame() { return FrameMoveCourseSelect(&dev_, widgettest::kFrame); }
  void Click(const ScreenRect& r) {
    in_.Step(0.5f);
    in_.At((r.left + r.right) / 2, (r.top + r.bottom) / 2).Down().Step();
    Frame();
    in_.Up().Step();
    Frame();
  }
  testutil::TempDir dir_;
  testutil::ScopedCurrentDir cwd_{dir_.path()};
  testgl::GlContext gl_;
  gfx::Device dev_;
  widgettest::Frames in_;
};

TEST_F(ReviewOfStoredRuns, TheThreeDViewLoadsTheDaysWorldAndLeavingReleasesIt) {
  // One stored run of Course00 that walks away from its start.
  const std::string day = "maps/intro/events/Intro/day1";
  ASSERT_TRUE(LoadCourse((day + "/Course00.course").c_str(), 0));
  const CourseControl start = g_course->GetControl(0);
  FreeCourse();
  const int slot = NewRoute(-1);
  for (int t = 0; t <= 60; ++t)
    RecordRouteSample(slot, float(t), false, t == 60, glm::vec3(start.x + float(t), start.height + 2, start.z), 0, 0);
  SetRouteInfo(slot, "Tamsel", 1, "", "", 0);
  SaveRoute(slot, (day + "/results/Course00_00000abc").c_str());
  ClearRoutes();

  InitTextureCache(&dev_);
  ASSERT_TRUE(Common::Init(&dev_));
  LoadLanguage("English");
  ASSERT_TRUE(InitCourseSelect(&dev_, "Tamsel", "maps/intro/events/Intro"));
  Frame();
  ASSERT_TRUE(CourseSelectResultsEnabled());
  in_.Step(0.5f);
  in_.At(660, 62).Down().Step();
  Frame();
  in_.Up().Step();
  Frame();
  ASSERT_TRUE(CourseSelectReviewShown());
  ASSERT_EQ(CountRoutes(), 1);
  EXPECT_FALSE(IsTin3DReady());
  // Frame time 0: the scene's timers (water rings) stay as they were for the next test.
  RenderCourseSelect(&dev_, 800, 600, 0);
  const ReviewLayout l = ComputeReviewLayout(800, 600, 0.65f, 0.5f, 0.7f, false);
  const std::vector<uint32_t> before = gl_.ReadBack();
  const ReviewWidgets& w = GetReviewWidgets();
  ASSERT_TRUE(w.view3d.visible);

  Click(w.view3d.rect);
  ASSERT_TRUE(IsTin3DReady()) << testutil::ReadText(dir_.path() + "/initlog.txt");
  EXPECT_TRUE(GetReviewState().worldLoaded);
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_FALSE(w.view3d.visible);
  RenderCourseSelect(&dev_, 800, 600, 0);
  const std::vector<uint32_t> after = gl_.ReadBack();
  // The panel now shows the world where the desktop picture was.
  int changed = 0;
  for (int y = l.view3d.top + 10; y < l.view3d.bottom - 10; y += 7)
    for (int x = l.view3d.left + 10; x < l.view3d.right - 10; x += 7)
      changed += gl_.Pixel(after, x, y) != gl_.Pixel(before, x, y);
  EXPECT_GT(changed, 500);

  in_.KeyDown(screentest::kEscape).Step();
  Frame();
  in_.KeyUp(screentest::kEscape).Step();
  EXPECT_FALSE(CourseSelectReviewShown());
  EXPECT_FALSE(IsTin3DReady());
  EXPECT_FALSE(IsCourseReviewReady());
  EXPECT_EQ(g_course, nullptr) << "course select freed it once";
}

}  // namespace
