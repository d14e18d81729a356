// Frames for the widget tests, fed through UpdateInput as journal playback feeds them: the
// mouse is moved by the raw difference to a target (1:1 at 800 x 600), buttons and keys
// stay down until released, and each frame advances the game clock.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include <cstdlib>
#include <vector>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "framework/input.h"
#include "services/sound.h"
#include "support/temp_dir.h"
#include "ui/common.h"
#include "ui/widget.h"

namespace widgettest {

constexpr float kFrame = 1.0f / 64;  // exact in binary, so sums of frames compare exactly

class Frames {
 public:
  Frames& At(int x, int y) {
    x_ = x;
    y_ = y;
    return *this;
  }
  Frames& Down(int button = 0) {
    buttons_[button] = 0x80;
    return *this;
  }
  Frames& Up(int button = 0) {
    buttons_[button] = 0;
    return *this;
  }
  Frames& KeyDown(int key) {
    keys_[key] = 0x80;
    return *this;
  }
  Frames& KeyUp(int key) {
    keys_[key] = 0;
    return *this;
  }
  Frames& Wheel(int notches) {
    wheel_ = notches * 120;
    return *this;
  }
  // One frame with the state built so far.
  void Step(float dt = kFrame) {
    plat::RawMouse m{};
    m.dx = x_ - g_mouseX;
    m.dy = y_ - g_mouseY;
    m.dz = wheel_;
    wheel_ = 0;
    std::memcpy(m.buttons, buttons_, sizeof buttons_);
    uint8_t keys[256];
    std::memcpy(keys, keys_, sizeof keys);
    AdvanceGameTime(dt);
    UpdateInput(&m, keys);
  }
  // Press and release one key over two frames.
  void Tap(int key) {
    KeyDown(key).Step();
    KeyUp(key).Step();
  }
  void Type(std::initializer_list<int> keys) {
    for (int k : keys) Tap(k);
  }
  // A left click at a point: down for one frame, then up.
  void Click(int x, int y) {
    At(x, y).Down().Step();
    Up().Step();
  }

 private:
  int x_ = 0, y_ = 0;
  int wheel_ = 0;
  uint8_t buttons_[8] = {};
  uint8_t keys_[256] = {};
};

// Every widget test starts at 800 x 600 with the tables, the mouse and the globals cleared,
// in a folder of its own (the log goes there).
class WidgetTest : public ::testing::Test {
 protected:
  std::string Log() const { return testutil::ReadText(dir_ / "initlog.txt"); }
  void SetUp() override {
    g_screenWidth = 800;
    g_screenHeight = 600;
    g_leftHanded = 0;
    ResetInputState();
    ClearFocusAndCapture();
  }
  void TearDown() override {
    ClearFocusAndCapture();
    ResetInputState();
  }
  testutil::TempDir dir_;
  testutil::ScopedCurrentDir cwd_{dir_.path()};
  Frames in;
};

// The click sound loaded from a second of silence on the dummy audio driver (written into
// the current folder), so a test can count the clicks that are playing.
class ClickSound {
 public:
  ClickSound() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const uint32_t rate = 22050, bytes = rate * 2;
    std::vector<uint8_t> w = {'R', 'I', 'F', 'F'};
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(uint8_t(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { w.push_back(uint8_t(v)); w.push_back(uint8_t(v >> 8)); };
    u32(36 + bytes);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    u32(bytes);
    w.resize(w.size() + bytes, 0);
    testutil::WriteFile("sounds/click.wav", w);
    ok_ = InitSound(nullptr) && LoadSound(&g_clickSound, "sounds/click.wav") >= 0;
  }
  ~ClickSound() {
    delete g_clickSound;
    g_clickSound = nullptr;
    UninitSound();
  }
  bool Ready() const { return ok_ && g_clickSound; }
  // Clicks playing now; Reset stops them.
  int Playing() const { return g_clickSound ? g_clickSound->Voices() : 0; }
  void Reset() {
    if (g_clickSound) g_clickSound->Stop(0);
  }

 private:
  bool ok_ = false;
};

}  // namespace widgettest
