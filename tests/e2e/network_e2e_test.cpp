// Two real programs on one X server play a network game over loopback, driven through their
// windows as players would: one hosts from its menus, the other finds it in its list of the
// games on the local network and joins it by address, both lobbies list both players, chat
// lines cross both ways, and the host's start of the race loads the race world in both, with
// the guest's runner reaching the host once it is running.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/process.h"
#include "net/net_socket.h"
#include "e2e/x_fixture.h"
#include "test_support.h"
#include "tools/world_data.h"

// Last: Xlib's macros (None, Bool, Status) would clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int kWidth = 512, kHeight = 384;  // two windows side by side on the 1024 x 768 screen

int ScaleX(int x) { return x * kWidth / 800; }
int ScaleY(int y) { return y * kHeight / 600; }

bool WaitUntil(const std::function<bool()>& done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

bool PortFree(uint16_t port) {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  const bool free = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return free;
}

// A host listens on the game's one fixed port, so two runs of this test on one machine (other
// builds of the suite) take turns; the turn lasts as long as this object.
class PortTurn {
 public:
  ~PortTurn() {
    if (fd_ >= 0) close(fd_);
  }
  bool Take(int seconds) {
    fd_ = open("/tmp/ravelmoor-game-port.lock", O_RDONLY | O_CREAT, 0666);  // read is enough to lock
    if (fd_ < 0) return false;
    return WaitUntil([&] { return flock(fd_, LOCK_EX | LOCK_NB) == 0; }, seconds) &&
           WaitUntil([] { return PortFree(GAME_PORT); }, 30);
  }

 private:
  int fd_ = -1;
};

// One program's window: found by its process, given the focus, clicked and typed into,
// and read back pixel by pixel.
class GameWindow {
 public:
  GameWindow(const std::string& display, pid_t pid) : display_(display), pid_(pid), d_(XOpenDisplay(display.c_str())) {}
  ~GameWindow() {
    if (d_) XCloseDisplay(d_);
  }
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  bool Find() {
    if (!d_) return false;
    const std::string cmd = "DISPLAY=" + display_ + " timeout 60 xdotool search --sync --pid " + std::to_string(pid_) + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    char line[64];
    while (std::fgets(line, sizeof line, p)) {
      const ::Window w = ::Window(std::strtoul(line, nullptr, 10));
      XWindowAttributes a;
      if (w && XGetWindowAttributes(d_, w, &a) && a.width == kWidth && a.height == kHeight) window_ = w;
    }
    pclose(p);
    return window_ != 0;
  }
  // With no window manager nothing else moves the focus. The program takes the mouse on its
  // next frames, and motion before that is dropped, so it gets a moment.
  void Focus() {
    EXPECT_TRUE(Xdotool("windowfocus --sync " + std::to_string(window_)));
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  // The game moves its own pointer by the mouse's counts, width / 800 pixels a count, and
  // keeps it inside the window: a long move up and left puts it at the corner, from where
  // the counts to a point are its 800 x 600 layout coordinates.
  void Click(int x, int y) {
    EXPECT_TRUE(Xdotool("mousemove_relative -- -4000 -4000"));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_TRUE(Xdotool("mousemove_relative -- " + std::to_string(x) + " " + std::to_string(y)));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_TRUE(Xdotool("click 1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  // A click at a window pixel: the smallest count that reaches it.
  void ClickPixel(int px, int py) { Click((px * 800 + kWidth - 1) / kWidth, (py * 600 + kHeight - 1) / kHeight); }
  // Into the field that has the keyboard, emptied first, then Enter. A frame takes one press
  // of a key, so the texts have no letter twice in a row.
  void Type(const std::string& text) {
    EXPECT_TRUE(Xdotool("key --repeat 24 --delay 40 BackSpace"));
    EXPECT_TRUE(Xdotool("type --delay 120 '" + text + "'"));
    EXPECT_TRUE(Xdotool("key Return"));
  }
  // Pixels of a layout rectangle that pass the test.
  int Count(int left, int top, int right, int bottom, const std::function<bool(int, int, int)>& test) {
    const int x0 = ScaleX(left), y0 = ScaleY(top), x1 = ScaleX(right), y1 = ScaleY(bottom);
    XImage* im = XGetImage(d_, window_, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0), AllPlanes, ZPixmap);
    if (!im) return -1;
    int n = 0;
    for (int y = 0; y < y1 - y0; ++y)
      for (int x = 0; x < x1 - x0; ++x) {
        const unsigned long p = XGetPixel(im, x, y);
        if (test(int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255))) ++n;
      }
    XDestroyImage(im);
    return n;
  }

 private:
  bool Xdotool(const std::string& args) {
    const std::string cmd = "DISPLAY=" + display_ + " timeout 20 xdotool " + args + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
  }

  std::string display_;
  pid_t pid_;
  Display* d_;
  ::Window window_ = 0;
};

bool Ink(int r, int g, int b) { return r < 80 && g < 80 && b < 80; }
bool Green(int r, int g, int b) { return g > 128 && r < 80 && b < 80; }

// Black name text in the lobby's player list, row by row (16 layout units apart from 408).
int PlayerRowInk(GameWindow& w, int row) { return w.Count(549, 408 + 16 * row, 760, 420 + 16 * row, Ink); }

class NetworkEndToEnd : public test::PrivateXDataTest {
 protected:
  void SetUp() override {
    PrivateXDataTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(turn.Take(240)) << "port " << GAME_PORT << " stayed in use";
  }
  void TearDown() override {
    for (pid_t pid : pids)
      if (pid > 0) {
        kill(pid, SIGKILL);
        test::WaitProgram(pid, 10);
      }
  }
  // Starts the program under a client name, which names its log.
  pid_t Start(const std::string& name, int left) {
    pid_t pid = test::StartProgram(data,
                                   {RAVELMOOR_BINARY, "--window", std::to_string(kWidth), std::to_string(kHeight),
                                    "--window-pos", std::to_string(left), "0", "--client-name", name},
                                   name, x.display());
    pids.push_back(pid);
    return pid;
  }
  std::string Log(const std::string& name) const { return data + "/initlog." + name + ".txt"; }
  // Ends the program by signal, as closing it would: the exit code.
  int Stop(pid_t pid) {
    kill(pid, SIGTERM);
    const int code = test::WaitProgram(pid, 60);
    for (pid_t& p : pids)
      if (p == pid) p = -1;
    return code;
  }
  // Repeats the input until its effect shows: input lost to a slow frame (the mouse is taken
  // a few frames after the focus comes) is given again. Only for input that does no harm twice.
  static bool Retry(const std::function<void()>& input, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      input();
      if (WaitUntil(done, 10)) return true;
    }
    return false;
  }
  static bool Logged(const std::string& log, const std::string& text) {
    return test::ReadText(log).find(text) != std::string::npos;
  }
  // The last lines of both logs but the one line of each datagram sent or received.
  std::string Tails() const {
    std::string out;
    for (const char* name : {"host", "guest"}) {
      std::vector<std::string> lines;
      for (const std::string& m : test::LogMessages(Log(name)))
        if (!m.empty() && m[0] != ' ' && !(m[0] == 'r' && m.size() > 1 && std::isdigit(static_cast<unsigned char>(m[1]))))
          lines.push_back(m);
      out += std::string("---- ") + name + "\n";
      for (size_t i = lines.size() > 30 ? lines.size() - 30 : 0; i < lines.size(); ++i) out += lines[i] + "\n";
    }
    return out;
  }

  PortTurn turn;
  std::vector<pid_t> pids;
};

TEST_F(NetworkEndToEnd, AHostAndAGuestJoinChatAndRaceTogether) {
  const std::string hostLog = Log("host"), guestLog = Log("guest");

  // The host: main menu, Multiplayer, the host tab, Host; its lobby lists its own player.
  const pid_t hostPid = Start("host", 0);
  ASSERT_TRUE(test::WaitForText(hostLog, "calling app.Run()", 120)) << Tails();
  GameWindow host(x.display(), hostPid);
  ASSERT_TRUE(host.Find());
  host.Focus();
  ASSERT_TRUE(Retry([&] { host.Click(200, 212); }, [&] { return Logged(hostLog, "done InitMultiplayer"); })) << Tails();
  // The tabs are as wide as their captions (both 11 letters), side by side from the bar's left.
  const int tabBarHeight = ScaleY(62) - ScaleY(35);
  const int tabWidth = 11 * (ScaleX(9) + 4) + tabBarHeight;
  ASSERT_TRUE(Retry(
      [&] {
        host.ClickPixel(ScaleX(69) + tabBarHeight / 2 + tabWidth + tabWidth / 2, (ScaleY(35) + ScaleY(62)) / 2);
        host.Click(180, 340);
      },
      [&] { return PlayerRowInk(host, 0) > 20; }))
      << "no host lobby";

  // The guest: main menu, Multiplayer, the address typed into its field and Enter.
  const pid_t guestPid = Start("guest", kWidth);
  ASSERT_TRUE(test::WaitForText(guestLog, "calling app.Run()", 120)) << Tails();
  GameWindow guest(x.display(), guestPid);
  ASSERT_TRUE(guest.Find());
  guest.Focus();
  ASSERT_TRUE(Retry([&] { guest.Click(200, 212); }, [&] { return Logged(guestLog, "done InitMultiplayer"); }))
      << Tails();
  // The host's game shows in the guest's list of the games on the local network (Refresh asks
  // again): its player count in the players column of the first row, which the "no games"
  // line leaves empty, and nothing in the second row.
  auto listRowInk = [&](int row) { return guest.Count(110 + 28 * 8, 115 + 15 * row, 110 + 34 * 8, 127 + 15 * row, Ink); };
  EXPECT_TRUE(Retry([&] { guest.Click(140, 260); }, [&] { return listRowInk(0) > 5; }))
      << "the host's game is not in the guest's list";
  EXPECT_EQ(listRowInk(1), 0);
  ASSERT_TRUE(Retry(
      [&] {
        guest.Click(690, 232);
        guest.Type("127.0.0.1");
      },
      [&] { return Logged(guestLog, " t5 "); }))  // the join request went out
      << Tails();
  const std::string joined = ": guest has joined the game.";
  ASSERT_TRUE(test::WaitForText(hostLog, joined, 40)) << Tails();
  ASSERT_TRUE(test::WaitForText(guestLog, joined, 20)) << Tails();

  // Both lobbies list both players, and no third.
  for (GameWindow* w : {&host, &guest}) {
    EXPECT_TRUE(WaitUntil([&] { return PlayerRowInk(*w, 0) > 20 && PlayerRowInk(*w, 1) > 20; }, 20))
        << (w == &host ? "host" : "guest") << ": rows " << PlayerRowInk(*w, 0) << " " << PlayerRowInk(*w, 1);
    EXPECT_EQ(PlayerRowInk(*w, 2), 0);
  }

  // A chat line typed on each side shows on the other under its player's name.
  guest.Focus();
  EXPECT_TRUE(Retry(
      [&] {
        guest.Click(240, 538);
        guest.Type("hi from the guest");
      },
      [&] { return Logged(hostLog, ": guest: hi from the guest"); }))
      << Tails();
  host.Focus();
  ASSERT_TRUE(Retry(
      [&] {
        host.Click(240, 538);
        host.Type("hi from the host");
      },
      [&] { return Logged(hostLog, ": hi from the host"); }))
      << Tails();
  const std::vector<std::string> h = test::LogMessages(hostLog);
  const std::string hostLine = h[size_t(test::FindLine(h, ": hi from the host"))];
  EXPECT_TRUE(test::WaitForText(guestLog, hostLine, 20)) << hostLine << "\n" << Tails();

  // The host opens the first event and its first day, ticks the first course and sets it;
  // the picker's rows are as high as a text line with its spacing. The guest has the same
  // map, and once it has said so the host's "2/2 ready" is green.
  const int rowTop = ScaleY(103), rowHeight = ScaleY(12) + ScaleY(3);
  for (int row = 0; row < 3; ++row) host.ClickPixel(ScaleX(600), rowTop + row * rowHeight + rowHeight / 2);
  host.Click(595, 360);
  ASSERT_TRUE(WaitUntil([&] { return host.Count(515, 298, 600, 314, Green) > 10; }, 30)) << "no course set, or not ready";
  ASSERT_TRUE(Retry([&] { host.Click(595, 360); }, [&] { return Logged(hostLog, "entering InitTin3D"); })) << Tails();

  // Both load the race world; the host waits for the guest's runner before it hands out the
  // start times, and the two keep each other up to date in the race.
  ASSERT_TRUE(test::WaitForText(hostLog, "done InitTin3D", 120)) << Tails();
  ASSERT_TRUE(test::WaitForText(guestLog, "done InitTin3D", 120)) << Tails();
  ASSERT_TRUE(test::WaitForText(guestLog, " t16 ", 60)) << Tails();
  // Datagrams of a type in a log after its start times (type 16), sent or received.
  const auto after = [&](const std::string& log, const char* type) {
    const std::vector<std::string> m = test::LogMessages(log);
    int n = 0;
    for (int i = test::FindLine(m, " t16 "); i >= 0 && (i = test::FindLine(m, type, i + 1)) >= 0;) ++n;
    return n;
  };
  // The guest's runner (type 18) reaches the host, and the host's race (type 17) the guest.
  EXPECT_TRUE(WaitUntil([&] { return after(hostLog, " t18 ") >= 5 && after(guestLog, " t17 ") >= 5; }, 30))
      << after(hostLog, " t18 ") << " " << after(guestLog, " t17 ") << "\n" << Tails();

  EXPECT_EQ(Stop(guestPid), 0) << test::ReadText(data + "/guest.out");
  EXPECT_EQ(Stop(hostPid), 0) << test::ReadText(data + "/host.out");

  // The order on each side, and a clean end.
  const std::vector<std::string> hm = test::LogMessages(hostLog), gm = test::LogMessages(guestLog);
  const int hostLoaded = test::FindLine(hm, "done InitTin3D");
  EXPECT_GT(test::FindLine(hm, " t16 ", hostLoaded), hostLoaded) << "the start times left before the host loaded";
  const int guestLoaded = test::FindLine(gm, "done InitTin3D", test::FindLine(gm, "hi from the host"));
  EXPECT_GT(test::FindLine(gm, " t16 ", guestLoaded), guestLoaded);
  EXPECT_EQ(test::FindLine(hm, "network race failed"), -1);
  EXPECT_EQ(test::FindLine(gm, "network race failed"), -1);
  for (const auto* m : {&hm, &gm}) {
    ASSERT_FALSE(m->empty());
    EXPECT_EQ(m->back(), "exit clean.  uninitting Time.");
  }
}

}  // namespace
