// Records a run of the real program with keys typed into its window, plays the journal back
// and compares the two initialisation logs; also the options file written at exit. The
// program runs on an X server of its own, so that no other test's window takes its focus.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "app/options.h"
#include "framework/input.h"
#include "framework/key_bindings.h"
#include "e2e/x_fixture.h"
#include "platform/gfx_device.h"
#include "race/camera.h"
#include "race/course.h"
#include "race/race.h"
#include "race/race_step.h"
#include "race/route.h"
#include "race/race_display.h"
#include "race/runner_motion.h"
#include "race/scene.h"
#include "race/world_loading.h"
#include "services/texture_cache.h"
#include "support/gl_context.h"
#include "services/zip_load.h"
#include "world/boundary.h"
#include "world/t3d_loader.h"
#include "world/terrain.h"
#include "world/terrain_draw.h"
#include "world/terrain_query.h"
#include "world/forest.h"
#include "world/tree_grid.h"
#include "world/trees.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "e2e/process.h"
#include "tools/world_data.h"
#include "test_support.h"

namespace {

class JournalEndToEnd : public test::PrivateXDataTest {
 protected:
  // Starts the game, waits for its main loop, runs `during`, then closes it with SIGTERM.
  template <class F>
  void Run(const std::vector<std::string>& switches, const std::string& stem, F during) {
    std::vector<std::string> args{RAVELMOOR_BINARY};
    args.insert(args.end(), switches.begin(), switches.end());
    std::filesystem::remove(data + "/initlog.txt");
    pid_t pid = test::StartProgram(data, args, stem, x.display());
    bool running = test::WaitForText(data + "/initlog.txt", "calling app.Run()", 120);
    if (running) during();
    kill(pid, SIGTERM);
    ASSERT_EQ(test::WaitProgram(pid, 120), 0) << test::ReadText(data + "/" + stem + ".out");
    ASSERT_TRUE(running) << test::ReadText(data + "/initlog.txt");
    std::filesystem::copy_file(data + "/initlog.txt", data + "/" + stem + ".log",
                               std::filesystem::copy_options::overwrite_existing);
  }
  // Gives the game's window the focus first: with no window manager nothing else does, and
  // keys typed before the window is mapped go nowhere.
  void Keys(const std::string& xdotoolArgs) {
    std::string env = "DISPLAY=" + x.display() + " timeout 20 xdotool ";
    std::string focus = env + "search --sync --classname ravelmoor windowfocus --sync >/dev/null 2>&1";
    EXPECT_EQ(std::system(focus.c_str()), 0) << focus;
    std::string cmd = env + xdotoolArgs + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }

  // Six seconds after the finish the results board and then the course review come up; each
  // waits for Escape (a recording keeps the presses for its playback).
  void LeaveTheReview() {
    const std::string log = data + "/initlog.txt";
    ASSERT_TRUE(test::WaitForText(log, ": afps: ", 180));
    std::this_thread::sleep_for(std::chrono::seconds(7));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(150);
    while (std::chrono::steady_clock::now() < until) {
      Keys("keydown Escape sleep 0.3 keyup Escape");
      if (test::WaitForText(log, "changestate(3->", 2)) return;
    }
    ADD_FAILURE() << "the review was not left";
  }
};

}  // namespace

TEST_F(JournalEndToEnd, PlaybackRepeatsTheRecordedRun) {
  const std::string options = data + "/misc/options.cfg";
  const std::vector<uint8_t> startOptions = test::ReadBytes(options);
  ASSERT_EQ(startOptions.size(), 1672u);

  // Recording: F12 held for a while logs lines with journalled time stamps in many frames.
  Run({"--journal", "record"}, "record", [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Keys("keydown F12 sleep 0.2 keyup F12 sleep 0.2 key --delay 150 F12 F12");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  });
  // An unchanged options file is not written again.
  EXPECT_EQ(test::ReadBytes(options), startOptions);

  // Playback: the journal runs out once (after the recorded frames), then the run is live.
  Run({"--journal", "playback"}, "playback", [&] {
    EXPECT_TRUE(test::WaitForText(data + "/playback.out", "Journal Done?", 60));
  });
  std::string out = test::ReadText(data + "/playback.out");
  size_t box = out.find("Journal Done?: ERROR: Read an unexpected number of bytes from Journal.  Wanted ");
  EXPECT_NE(box, std::string::npos) << out;
  EXPECT_EQ(out.find("Journal Done?", box + 1), std::string::npos) << out;

  std::vector<std::string> rec = test::Lines(test::ReadText(data + "/record.log"));
  std::vector<std::string> play = test::Lines(test::ReadText(data + "/playback.log"));
  int recOpen = test::FindLine(rec, ": Journal Record enabled: journal.j");
  int playOpen = test::FindLine(play, ": Journal Playback enabled: journal.j");
  ASSERT_GE(recOpen, 0);
  ASSERT_EQ(playOpen, recOpen);  // the lines before the journal opened are live in both runs
  // The recorded run ends where its window closed; the playback reads on from there.
  int recRun = test::FindLine(rec, "calling app.Run()", recOpen);
  // The close starts with the device objects going (the 2-D text is invalidated first).
  int recEnd = test::FindLine(rec, "enter InvalidateText2D()", recRun);
  if (recEnd < 0) recEnd = test::FindLine(rec, "DeleteDeviceObjects(6)", recRun);
  ASSERT_GT(recRun, recOpen);
  ASSERT_GT(recEnd, recRun);
  int flushes = 0;
  for (int i = recOpen + 1; i < recEnd; ++i) {
    ASSERT_LT(size_t(i), play.size());
    EXPECT_EQ(play[size_t(i)], rec[size_t(i)]) << "line " << i;  // time stamps included
    if (rec[size_t(i)].find("flushing texture memory...") != std::string::npos) ++flushes;
  }
  EXPECT_GE(flushes, 3) << "the typed keys did not reach the game";
  EXPECT_EQ(test::ReadBytes(options), startOptions);
}

TEST_F(JournalEndToEnd, OptionsFileIsWrittenAtExitWhenThereWasNone) {
  const std::string options = data + "/misc/options.cfg";
  ASSERT_TRUE(std::filesystem::remove(options));
  Run({}, "game", [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
  ASSERT_TRUE(std::filesystem::exists(options));
  EXPECT_EQ(std::filesystem::file_size(options), 1672u);
  std::vector<uint8_t> written = test::ReadBytes(options);
  EXPECT_EQ(written[28], 0x24);   // the default flags: full screen
  EXPECT_EQ(written[116], 200);   // the live layout 1 bindings went in

  // A file of another size is left as it is.
  std::vector<uint8_t> shortFile(1671, 7);
  {
    FILE* f = std::fopen(options.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(shortFile.data(), 1, shortFile.size(), f);
    std::fclose(f);
  }
  Run({}, "game2", [] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
  EXPECT_EQ(test::ReadBytes(options), shortFile);
}

namespace {

const char* const kRaceCourse = "maps/intro/events/Intro/day1/Course00.course";
const char* const kResults = "/maps/intro/events/Intro/day1/results";

// The route files of a course in the results folder.
std::vector<std::string> CourseRoutes(const std::string& data, const std::string& course = "Course00") {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(data + kResults)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(course + "_", 0) == 0 && name.size() == course.size() + 9) out.push_back(e.path().string());
  }
  return out;
}

// A route file without its date line (the sixth), which comes from the calendar.
std::string WithoutDate(const std::string& text) {
  std::string out;
  size_t pos = 0;
  for (int line = 1; pos < text.size(); ++line) {
    size_t end = text.find('\n', pos);
    end = end == std::string::npos ? text.size() : end + 1;
    if (line != 6 || text.compare(pos, 2, "sd") == 0) out.append(text, pos, end - pos);
    if (text.compare(pos, 2, "sd") == 0) {  // the samples follow as binary
      out.append(text, end, std::string::npos);
      break;
    }
    pos = end;
  }
  return out;
}

}  // namespace

// A race with keys typed during it is recorded; its playback runs the same race and writes
// the same route file.
TEST_F(JournalEndToEnd, APlayedBackRaceWritesTheSameRouteFile) {
  if (!std::filesystem::exists(data + "/" + kRaceCourse)) GTEST_SKIP() << "no intro map";
  std::filesystem::remove_all(data + kResults);
  auto race = [&](const char* mode, const std::string& stem, bool typeKeys) {
    std::filesystem::remove(data + "/initlog.txt");
    pid_t pid = test::StartProgram(
        data, {RAVELMOOR_BINARY, "--window", "400", "300", "--journal", mode, "--race", kRaceCourse}, stem,
        x.display());
    if (typeKeys && test::WaitForText(data + "/initlog.txt", "calling app.Run()", 120)) {
      Keys("keydown Left sleep 0.6 keyup Left sleep 0.3 keydown Right sleep 0.4 keyup Right");
      LeaveTheReview();
    }
    // The race finishes by itself and the program ends at the menus once the review is left
    // (the playback repeats the recorded Escapes).
    EXPECT_EQ(test::WaitProgram(pid, 180), 0) << test::ReadText(data + "/" + stem + ".out");
  };
  race("record", "record", true);
  std::vector<std::string> recorded = CourseRoutes(data);
  ASSERT_EQ(recorded.size(), 1u) << test::ReadText(data + "/initlog.txt");
  const std::string first = test::ReadText(recorded[0]);
  std::filesystem::remove(recorded[0]);

  race("playback", "playback", false);
  std::vector<std::string> played = CourseRoutes(data);
  ASSERT_EQ(played.size(), 1u) << test::ReadText(data + "/initlog.txt");
  const std::string second = test::ReadText(played[0]);
  ASSERT_GT(first.size(), 40u);
  EXPECT_EQ(WithoutDate(second), WithoutDate(first));
  EXPECT_EQ(test::ReadText(data + "/playback.out").find("Journal Done?"), std::string::npos)
      << "the playback ran out before the race ended";
}

// ---- A whole course run by keys and the mouse

namespace {

const char* const kLongCourse = "maps/intro/events/Intro/day1/Course01.course";
constexpr int kUpKey = 200;      // the run key of the default layout
constexpr float kPlanDt = 1.0f / 60;
constexpr float kSensitivity = 0.0f;  // the finest mouse turn: 1/362 radian a count

// Makes a folder the current and the base folder for a while.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : old_(std::filesystem::current_path()) {
    std::memcpy(base_, g_baseDir, sizeof base_);
    std::filesystem::current_path(folder);
    CopyText(g_baseDir, kPathSize, folder.c_str());
  }
  ~InFolder() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    std::memcpy(g_baseDir, base_, sizeof base_);
  }

 private:
  std::filesystem::path old_;
  char base_[kPathSize];
};

bool PlannerTextureExists(const char* path, uint32_t, int slot, int, int) { return ZipLoad::FileExists(slot, path, 0); }

// Each world also has its own count of frames between a punch and the run key's release, in
// which the runner, stopped by the punch, sets off again along the old heading: the frame
// after the punch has mostly read its input before the test sees the message.
struct LegTrial {
  float dt;
  uint32_t seed;
  int runOn;
};
const LegTrial kTrials[] = {{kPlanDt, 1, 1}, {1.0f / 40, 2, 2}, {1.0f / 25, 3, 1}};
// A pass this near the control in every trial punches in the game too (its radius is 1).
constexpr float kSurePass = 0.7f;
constexpr float kSlowFrameDt = 0.08f;

float MouseTurnPerCount() { return 1.0f / ((1.0f - kSensitivity) * 350.0f + 12.0f); }

// Runs the runner from where it stands with the run key held and its heading left to the
// ground, as the race would: true when it punches `control`. *closest is its nearest pass on
// the ground plane, whether it punched or not.
// A trunk in the way pushes the runner sideways (by up to a unit a frame) or knocks it down;
// RunLeg counts such steps here.
int g_trunkSteps = 0;

// One frame of the runner, then the frame's eye and visible-tree list, which the next
// frame's tree collision reads.
void Step(float dt) {
  UpdatePlayer(dt);
  UpdateCamera(dt);
  SetViewWedge(g_viewerPos, g_viewHeading, float(g_plantDistance));
  RefreshVisibleTrees(g_viewerPos, g_viewHeading);
  SortVisibleTrees(g_viewerPos);
}

bool RunLeg(int control, bool stopAtPunch, float* closest, float dt = kPlanDt) {
  const CourseControl& c = g_course->GetControl(control);
  const bool finish = control + 1 == g_course->Count();
  const float length = std::hypot(c.x - g_playerMotion.x, c.z - g_playerMotion.z);
  float travelled = 0;
  bool punched = false;
  *closest = 1e9f;
  g_fps = 1 / dt;  // the chase camera's lag follows the frame rate
  for (int step = 0; step < int(120 / dt) && travelled < length + 20; ++step) {
    const float x0 = g_playerMotion.x, z0 = g_playerMotion.z;
    Step(dt);
    travelled += std::hypot(g_playerMotion.x - x0, g_playerMotion.z - z0);
    const float h = g_playerMotion.heading;
    const float sideways = -std::sin(h) * (g_playerMotion.x - x0) + std::cos(h) * (g_playerMotion.z - z0);
    if (std::fabs(sideways) > 0.02f || g_playerMotion.state == kFootKnockedDown) ++g_trunkSteps;
    *closest = std::min(*closest, std::hypot(c.x - g_playerMotion.x, c.z - g_playerMotion.z));
    if (!punched && WithinPunchRadius(g_playerMotion, c, finish)) {
      punched = true;
      if (stopAtPunch) {
        g_playerMotion.speed = 0;  // a punch stops the runner
        return true;
      }
    }
  }
  return punched;
}

// The mouse turn (in counts) before each leg of the course that takes the runner through
// every control over the real ground, found by running each leg in this process; empty when
// a leg cannot be made. Side slopes pull a runner off a straight line, so the aim is not
// simply the bearing.
// Where a leg begins: the runner at its control with the eye settled behind it, as while it
// waits there for the centre message to clear; the mouse turn comes after that.
struct LegStart {
  RunnerMotion motion;
  float eye[3], heading, pitch;
};

// The run key is held for `runOn` frames after the punch, then released until the runner
// stands again.
LegStart Settle(const RunnerMotion& m, int runOn, float dt) {
  g_playerMotion = m;
  g_fps = 1 / dt;
  for (int i = 0; i < runOn; ++i) Step(dt);
  g_keyDown[kUpKey] = 0;
  for (int i = 0; i < int(3 / dt) && g_playerMotion.speed != 0; ++i) Step(dt);
  g_keyDown[kUpKey] = 1;
  for (int i = 0; i < 100; ++i) UpdateCamera(kPlanDt);
  LegStart s;
  s.motion = g_playerMotion;
  for (int i = 0; i < 3; ++i) s.eye[i] = g_viewerPos[i];
  s.heading = g_viewHeading;
  s.pitch = g_viewPitch;
  return s;
}

void StartLeg(const LegStart& s, float headingChange) {
  g_playerMotion = s.motion;
  g_playerMotion.heading -= headingChange;
  for (int i = 0; i < 3; ++i) g_viewerPos[i] = s.eye[i];
  g_viewHeading = s.heading;
  g_viewPitch = s.pitch;
  ResetScene();  // the tree list is collected afresh at the first step
  ClearTreeList();
}

constexpr int kTrialCount = int(sizeof kTrials / sizeof kTrials[0]);

// The game's frames are not the planner's, and a trunk that stops a runner turns it by a
// random amount. So the course is planned in a few worlds at once, each with its own frame
// rate and random sequence, each leg starting where that world's runner punched the last
// control (with the heading the ground left it): an aim counts by its worst pass over them.
float WorstPass(const LegStart* starts, int control, float headingChange, float bound, bool* touched) {
  float worst = 0;
  g_trunkSteps = 0;
  for (int i = 0; i < kTrialCount; ++i) {
    StartLeg(starts[i], headingChange);
    SetRandomState(kTrials[i].seed);
    float pass = 0;
    RunLeg(control, false, &pass, kTrials[i].dt);
    worst = std::max(worst, pass);
    if (worst >= bound) break;
  }
  // A slow frame's long step reaches trunks further off the line (the box round a move is
  // square to the map): the aim should keep clear of those too.
  if (worst < bound) {
    StartLeg(starts[0], headingChange);
    SetRandomState(4);
    float pass = 0;
    RunLeg(control, false, &pass, kSlowFrameDt);
  }
  *touched = g_trunkSteps > 0;
  return worst;
}

// Plans the legs from `control` on: for each, the aims that pass the control in every world,
// best first; an aim whose later legs cannot be made gives way to the next.
bool PlanLegs(const RunnerMotion* from, int control, std::vector<int>* turns, int* budget) {
  if (control >= g_course->Count()) return true;
  if (--*budget < 0) return false;
  LegStart starts[kTrialCount];
  for (int i = 0; i < kTrialCount; ++i) starts[i] = Settle(from[i], kTrials[i].runOn, kTrials[i].dt);
  const float k = MouseTurnPerCount();
  const CourseControl& c = g_course->GetControl(control);
  float off = from[0].heading - std::atan2(c.z - from[0].z, c.x - from[0].x);
  off = std::remainder(off, 2 * float(M_PI));
  const int nominal = int(std::lround(off / k));
  // Aims that touch no trunk in any world come first: the push past a trunk depends on the
  // frame rate, so the live run may not take it the same way.
  struct Aim {
    bool touched;
    float worst;
    int dx;
    bool operator<(const Aim& o) const { return touched != o.touched ? !touched : worst < o.worst; }
  };
  std::vector<Aim> aims;
  for (int dx = nominal - 40; dx <= nominal + 40; ++dx) {
    bool touched = false;
    const float worst = WorstPass(starts, control, float(dx) * k, kSurePass, &touched);
    if (worst < kSurePass) aims.push_back({touched, worst, dx});
  }
  std::sort(aims.begin(), aims.end());
  for (const Aim& aim : aims) {
    RunnerMotion next[kTrialCount];
    bool punched = true;
    for (int i = 0; i < kTrialCount && punched; ++i) {
      StartLeg(starts[i], float(aim.dx) * k);
      SetRandomState(kTrials[i].seed);
      float pass = 0;
      punched = RunLeg(control, true, &pass, kTrials[i].dt);
      next[i] = g_playerMotion;
    }
    if (!punched) continue;
    std::fprintf(stderr, "control %d: aim %d, worst pass %.2f%s\n", control, aim.dx, aim.worst,
                 aim.touched ? ", past a trunk" : "");
    turns->push_back(aim.dx);
    if (PlanLegs(next, control + 1, turns, budget)) return true;
    turns->pop_back();
  }
  std::fprintf(stderr, "control %d: %zu sure aims, none leads on\n", control, aims.size());
  return false;
}

std::vector<int> PlanMouseTurns(const std::string& data, const char* course) {
  InFolder in(data);
  SetTerrainTextureLoader(PlannerTextureExists);
  std::vector<int> turns;
  // The forest as the world loading grows it: the tree file needs a device for its textures.
  testgl::GlContext gl;
  gfx::Device device;
  bool ok = gl.Create(64, 64) && device.Init(64, 64);
  FillOptionsDefaults(&g_options);
  const ViewDistances distances = ComputeViewDistances(g_options.viewRange, false);
  g_treeDistance = distances.trees;
  g_plantDistance = distances.plants;
  const int textureSize = g_textureSize;
  g_textureSize = 8;  // the trees' pictures do not matter here
  ok = ok && initforest(&device, "maps/intro/map.tree", 0) && LoadT3D("maps/intro", "maps/intro/map.t3d", false, 0);
  if (ok) {
    BuildTriQuadtree();
    BuildForest("maps/intro", 0);
  }
  ok = ok && LoadBarriers("maps/intro", 0) && LoadCourse(course, 0) && g_course && g_course->Count() >= 3;
  if (ok) {
    g_options.mouseSensitivity = kSensitivity;
    for (KeyBinding& b : g_keyBindings) b = KeyBinding{0, 0};
    g_keyBindings[ACTION_RUN] = {kUpKey, 0};
    ResetInputState();
    g_keyDown[kUpKey] = 1;
    g_raceState = kRaceRunning;
    g_course->UpdateHeights();
    const CourseControl& start = g_course->GetControl(0);
    RunnerMotion m;
    std::memset(&m, 0, sizeof m);
    m.x = start.x;
    m.y = start.height;
    m.z = start.z;
    m.heading = g_course->startHeading;
    g_fps = 1 / kPlanDt;
    g_viewHeading = m.heading;
    int budget = 60;  // legs planned, at about half a second each
    RunnerMotion from[kTrialCount];
    for (RunnerMotion& f : from) f = m;
    ok = PlanLegs(from, 1, &turns, &budget);
  }
  ResetInputState();
  g_raceState = 0;
  FreeCourse();
  FreeBarriers();
  FreeTriQuadtree();
  FreeTreeGrid();
  FreeTrees();
  ReleaseTexList();
  ResetScene();
  g_textureSize = textureSize;
  SetTerrainTextureLoader(nullptr);
  return ok ? turns : std::vector<int>{};
}

// The nearest point of the segment a-b to a control, on the ground plane.
float DistanceToSegment(const CourseControl& c, const glm::vec3& a, const glm::vec3& b) {
  const float dx = b.x - a.x, dz = b.z - a.z, len2 = dx * dx + dz * dz;
  float u = len2 > 0 ? ((c.x - a.x) * dx + (c.z - a.z) * dz) / len2 : 0;
  u = std::clamp(u, 0.0f, 1.0f);
  return std::hypot(a.x + u * dx - c.x, a.z + u * dz - c.z);
}

// Reads the game's window on the private X server: the pure white pixels of the band where
// the race prints its centre message ("Control %d", "Finished") and the countdown.
class CentreBand {
 public:
  explicit CentreBand(const std::string& display) : d_(XOpenDisplay(display.c_str())) {}
  ~CentreBand() {
    if (d_) XCloseDisplay(d_);
  }
  bool Find(const std::string& display) {
    if (!d_) return false;
    std::string cmd = "DISPLAY=" + display + " timeout 20 xdotool search --sync --classname ravelmoor 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    char line[64] = {};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    if (!got) return false;
    window_ = Window(std::strtoul(line, nullptr, 10));
    XWindowAttributes a;
    if (!XGetWindowAttributes(d_, window_, &a)) return false;
    width_ = a.width;
    height_ = a.height;
    return width_ > 0 && height_ > 0;
  }
  int WhitePixels() {
    // The message is drawn at y 280 of the 800 x 600 layout, 20 x 26 cells, centred.
    const int x0 = width_ * 3 / 10, x1 = width_ * 7 / 10, y0 = height_ * 270 / 600, y1 = height_ * 320 / 600;
    XImage* im = XGetImage(d_, window_, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes, ZPixmap);
    if (!im) return -1;
    int n = 0;
    for (int y = 0; y < y1 - y0; ++y)
      for (int x = 0; x < x1 - x0; ++x)
        if ((XGetPixel(im, x, y) & 0xFFFFFF) == 0xFFFFFF) ++n;
    XDestroyImage(im);
    return n;
  }
  // Presses or releases a key at once through the X server's test extension, as a keyboard
  // would: the run key must let go within a frame of the punch.
  void Key(KeySym sym, bool down) {
    XTestFakeKeyEvent(d_, XKeysymToKeycode(d_, sym), down ? True : False, CurrentTime);
    XFlush(d_);
  }
  // Waits until the band holds a message (or is clear); false after `seconds`.
  bool WaitFor(bool shown, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
      const int n = WhitePixels();
      if (n >= 0 && (shown ? n >= kShown : n == 0)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

 private:
  static constexpr int kShown = 10;  // at 640 x 480: the countdown about 30, "Control 1" about 220
  Display* d_;
  Window window_ = 0;
  int width_ = 0, height_ = 0;
};

}  // namespace

// Course01 run by the keys and the mouse through the window, control by control: the route
// file holds one split for each punch seen on the screen, each at its control, it loads back,
// and the journal's playback writes the same file.
TEST_F(JournalEndToEnd, ACourseRunByKeysKeepsItsSplitsThroughThePlayback) {
  if (!std::filesystem::exists(data + "/" + kLongCourse)) GTEST_SKIP() << "no intro map";
  const std::vector<int> turns = PlanMouseTurns(data, kLongCourse);
  ASSERT_FALSE(turns.empty()) << "no way round the course";
  std::filesystem::remove_all(data + kResults);

  // The finest mouse turn, so that an aim is within a tenth of a degree.
  const std::string options = data + "/misc/options.cfg";
  std::vector<uint8_t> bytes = test::ReadBytes(options);
  ASSERT_EQ(bytes.size(), sizeof(Options));
  float s = kSensitivity;
  std::memcpy(&bytes[offsetof(Options, mouseSensitivity)], &s, sizeof s);
  // Only the runner matters here: no animals and no tips to draw, and no computer runners
  // (below), so that a busy machine still runs the race at a frame rate the plan allows for.
  bytes[offsetof(Options, flags)] &= uint8_t(~(OPTION_ANIMALS | OPTION_HELP_TIPS));
  {
    FILE* f = std::fopen(options.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  auto start = [&](const char* mode, const std::string& stem) {
    std::filesystem::remove(data + "/initlog.txt");
    return test::StartProgram(
        data, {RAVELMOOR_BINARY, "--window", "640", "480", "--no-ai", "--journal", mode, "--race", kLongCourse}, stem,
        x.display());
  };

  pid_t pid = start("record", "record");
  int punches = 0;
  {
    ASSERT_TRUE(test::WaitForText(data + "/initlog.txt", "done InitTin3D", 120));
    CentreBand band(x.display());
    ASSERT_TRUE(band.Find(x.display()));
    // The countdown box comes and goes before the first leg.
    EXPECT_TRUE(band.WaitFor(true, 60));
    Keys("sleep 0.01");  // the window has the focus the run key goes to
    for (size_t leg = 0; leg < turns.size(); ++leg) {
      ASSERT_TRUE(band.WaitFor(false, 60)) << "leg " << leg + 1;
      // In small steps: one big move would take the pointer to the screen's edge before the
      // game brings it back to the window's middle, and the rest of the turn would be lost.
      for (int left = turns[leg]; left != 0;) {
        const int step = std::clamp(left, -40, 40);
        Keys("mousemove_relative -- " + std::to_string(step) + " 0 sleep 0.05");
        left -= step;
      }
      band.Key(XK_Up, true);
      const bool punched = band.WaitFor(true, 90);
      band.Key(XK_Up, false);
      if (!punched) break;
      ++punches;
    }
  }
  // The race ends by itself after the finish, and the program at the menus once the review
  // is left.
  if (punches == int(turns.size())) LeaveTheReview();
  EXPECT_EQ(test::WaitProgram(pid, 180), 0) << test::ReadText(data + "/record.out");
  ASSERT_EQ(punches, int(turns.size())) << "missed control " << punches + 1;

  std::vector<std::string> recorded = CourseRoutes(data, "Course01");
  ASSERT_EQ(recorded.size(), 1u) << test::ReadText(data + "/initlog.txt");
  {
    InFolder in(data);
    Route route;
    ASSERT_TRUE(route.Load(recorded[0].substr(data.size() + 1).c_str()));
    EXPECT_TRUE(route.finished);
    // The start, one split a punch (the finish last), then the end: the finish's second, or
    // the next when the finish frame's clock (four race seconds a second) reached it and took
    // its sample.
    ASSERT_EQ(route.SplitCount(), punches + 2);
    EXPECT_GE(route.GetSplit(punches + 1), route.GetSplit(punches));
    EXPECT_LE(route.GetSplit(punches + 1), route.GetSplit(punches) + 1);
    ASSERT_TRUE(LoadCourse(kLongCourse, 0));
    for (int n = 1; n <= punches; ++n) {
      EXPECT_GT(route.GetSplit(n), route.GetSplit(n - 1)) << n;
      // Samples are whole race seconds: the runner passed the control within its punch
      // radius in the second before or after the split.
      const CourseControl& c = g_course->GetControl(n);
      const int t = route.GetSplit(n);
      float pass = 1e9f;
      for (int a = t - 1; a <= t; ++a)
        pass = std::min(pass, DistanceToSegment(c, route.GetPosAt(float(a)), route.GetPosAt(float(a + 1))));
      // The route ends with the finish's second, so the finish punch may come up to a race
      // second and a frame after the last sample: as far again as the runner went in the
      // second before it (a fast path covers 4 m and more), with half again for the frame.
      const bool finish = n + 1 == g_course->Count();
      // The file keeps the samples before the finish's own, so the stride is that of the last
      // two it holds.
      const glm::vec3 last = route.GetPosAt(float(t - 1)), before = route.GetPosAt(float(t - 2));
      const float stride = std::hypot(last.x - before.x, last.z - before.z);
      EXPECT_LT(pass, finish ? 2.0f + std::max(4.5f, 1.5f * stride) : 1.5f)
          << "split " << n << " is not at its control";
    }
    FreeCourse();
  }
  const std::string first = test::ReadText(recorded[0]);
  std::filesystem::remove(recorded[0]);

  pid = start("playback", "playback");
  EXPECT_EQ(test::WaitProgram(pid, 240), 0) << test::ReadText(data + "/playback.out");
  std::vector<std::string> played = CourseRoutes(data, "Course01");
  ASSERT_EQ(played.size(), 1u) << test::ReadText(data + "/initlog.txt");
  EXPECT_EQ(WithoutDate(test::ReadText(played[0])), WithoutDate(first));
  EXPECT_EQ(test::ReadText(data + "/playback.out").find("Journal Done?"), std::string::npos)
      << "the playback ran out before the race ended";
}
