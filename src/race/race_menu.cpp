/*
 * Keeps one menu's state (mode, highlight, pending result and quit question) and turns input into
 * race flags or a result code. OpenInGameMenu has to run first, since captions, wrapping and row
 * tests all depend on the item count it sets. FrameMoveInGameMenu moves the highlight and passes a
 * confirmed item to Perform, which either changes the race's globals or returns a code for the
 * race step. The solo quit takes a detour: Perform opens the question, InGameMenuConfirm stores
 * the answer, and a later frame returns it. Rendering reads the same highlight and captions.
 */
#include "race/race_menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/app_globals.h"
#include "framework/input.h"
#include "net/net_state.h"
#include "race/quick_leg.h"
#include "race/race.h"
#include "race/race_step.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "services/texture_cache.h"
#include "ui/message_box.h"
#include "ui/text2d.h"
#include "ui/widget.h"

namespace {

constexpr int kKeyEscape = 1, kKeyEnter = 28, kKeySpace = 57;
constexpr int kKeyUp = 200, kKeyLeft = 203, kKeyRight = 205, kKeyDown = 208;
constexpr uint32_t kGrey = 0xFF888888u;
constexpr int kMaxLegs = 10;

int32_t g_mode = kMenuSolo;
int g_itemCount = 2;
int g_highlight = 0;
int g_pendingResult = 0;
MessageBox g_question;

// The caption of an item before any band name or count is added.
uint32_t CaptionKey(int item) {
  static const uint32_t kSolo[] = {kStrMenuContinue, kStrMenuQuit};
  static const uint32_t kQuickLeg[] = {kStrMenuNewCourse, kStrMenuShowRoute, kStrMenuRestart,
                                       kStrMenuLegLength, kStrMenuLegCount,  kStrMenuLeaveQuickLeg};
  // g_itemCount is also the bound for both tables below: 2 solo and 6 quick-leg entries. A new
  // item needs its key here and a larger count in OpenInGameMenu.
  if (item < 0 || item >= g_itemCount) return 0;
  if (g_mode == kMenuSolo) return kSolo[item];
  if (g_mode == kMenuQuickLeg) return kQuickLeg[item];
  if (item == 0) return kStrMenuNetContinue;
  if (item == 1) return kStrMenuNetReview;
  return NetIsServer() ? kStrMenuNetEndGame : kStrMenuNetLeave;
}

const char* Lang(uint32_t key) {
  // A missing string becomes empty, because the callers hand the result to strlen and snprintf.
  const char* s = GetLangString(key);
  return s ? s : "";
}

// The show-path item is spent once the route is on the map; a new or restarted leg
// clears the flag again.
bool PathItemSpent() { return g_mode == kMenuQuickLeg && g_showPath; }

bool MouseOnRow(int item, int top, int bottom) {
  // Rows lie 40 layout units apart. Item 2 with top 250 and bottom 290 covers 330 to 370 before
  // scaling.
  return MouseInXYRect(float(ScaleX(300)), float(ScaleY(top + 40 * item)), float(ScaleX(500)),
                       float(ScaleY(bottom + 40 * item)));
}

void OpenQuestion() {
  // The yes button must stay first: InGameMenuConfirm takes button 0 as quit.
  g_question.Setup(8, 12, 3, true, InGameMenuConfirm);
  g_question.SetText(Lang(kStrMenuQuitQuestion));
  g_question.SetTwoButtons(Lang(kStrMenuQuitYes), Lang(kStrMenuQuitNo));
}

int Perform(int item) {
  if (g_mode == kMenuSolo) {
    if (item == 0) g_raceMenuActive = 0;
    else OpenQuestion();
    return 0;
  }
  if (g_mode == kMenuQuickLeg) {
    switch (item) {
      case 0:
        MakeRandomQLCourse();
        return 0;
      case 1:
        // Choosing the spent item does nothing and leaves the menu open.
        if (PathItemSpent()) return 0;
        g_raceMenuActive = 0;
        g_showPath = 1;
        g_mapInHand = 1;
        g_mapMode = 1;
        return 0;
      case 2:
        StartQuickLeg();
        return 0;
      case 3:
        // Steps through 0, 1 and 2: from 2, (2 + 1) % 3 gives 0 again.
        SetQuickLegLength((GetQuickLegLength() + 1) % 3);
        return 0;
      case 4: {
        const int n = GetQuickLegCount();
        SetQuickLegCount(n >= kMaxLegs ? 1 : n + 1);
        return 0;
      }
      default:
        return -1;
    }
  }
  if (item == 0) {
    g_raceMenuActive = 0;
    return 0;
  }
  if (item == 1) {
    SetRaceStateLeaving();
    return 2;
  }
  return -1;
}

}  // namespace

bool OpenInGameMenu(gfx::Device*, int mode) {
  // A mode other than solo or network falls back to the quick leg.
  g_mode = mode == kMenuSolo ? kMenuSolo : mode == kMenuNetwork ? kMenuNetwork : kMenuQuickLeg;
  g_highlight = 0;
  g_itemCount = g_mode == kMenuSolo ? 2 : g_mode == kMenuNetwork ? 3 : 6;
  // Dropped so that an answer left from an earlier menu cannot end this one.
  g_pendingResult = 0;
  g_question.SetText(nullptr);
  return true;
}

void InGameMenuConfirm(int button) {
  if (button == 0) g_pendingResult = -1;
}

int FrameMoveInGameMenu(float dt) {
  // 1. The answer waits one frame, so the click that gave it is not read again.
  if (g_pendingResult) {
    const int r = g_pendingResult;
    g_pendingResult = 0;
    return r;
  }
  // 2.
  if (g_question.IsOpen()) {
    // The open question takes the whole frame, so its clicks and keys neither move the highlight
    // nor confirm an item.
    g_question.Update(dt);
    return 0;
  }
  // 3.
  if (g_mouseDX != 0 || g_mouseDY != 0) {
    // Runs only on frames in which the mouse moved; a resting pointer would otherwise undo a
    // choice made with the keys.
    for (int i = 0; i < g_itemCount; ++i)
      if (MouseOnRow(i, 250, 290)) g_highlight = i;
  }
  // 4.
  if (g_keyPressed[kKeyUp] || g_keyPressed[kKeyLeft]) {
    PlayClickSound();
    g_highlight = g_highlight > 0 ? g_highlight - 1 : g_itemCount - 1;
  } else if (g_keyPressed[kKeyDown] || g_keyPressed[kKeyRight]) {
    PlayClickSound();
    g_highlight = g_highlight + 1 < g_itemCount ? g_highlight + 1 : 0;
  }
  // 5.
  if (g_keyReleased[kKeyEscape]) g_raceMenuActive = 0;
  // 6.
  const bool click = g_mousePressed[0] != 0;
  if (!click && !g_keyPressed[kKeyEnter] && !g_keyPressed[kKeySpace]) return 0;
  // A click must lie on the highlighted row, so one beside the items does nothing. Enter and Space
  // need no pointer position.
  if (click && !MouseOnRow(g_highlight, 245, 280)) return 0;
  // 7.
  PlayClickSound();
  return Perform(g_highlight);
}

void GetInGameMenuCaption(int item, char* out, int size) {
  if (!out || size <= 0) return;
  const char* caption = Lang(CaptionKey(item));
  if (g_mode == kMenuQuickLeg && item == 3) {
    static const uint32_t kBands[3] = {kStrMenuLengthShort, kStrMenuLengthMedium, kStrMenuLengthLong};
    // The clamp keeps the index inside kBands whatever length is stored.
    const int band = std::clamp(GetQuickLegLength(), 0, 2);
    std::snprintf(out, size_t(size), "%s%s", caption, Lang(kBands[band]));
  } else if (g_mode == kMenuQuickLeg && item == 4) {
    std::snprintf(out, size_t(size), "%s%d", caption, GetQuickLegCount());
  } else {
    std::snprintf(out, size_t(size), "%s", caption);
  }
}

// Draws back to front: dimmed scene, highlight box, captions, question, cursor.
void RenderInGameMenu(gfx::Device* device, float, int width, int height) {
  // 1.
  blit2DTextureFull(device, nullptr, ScreenRect{0, 0, width, height}, 0x7F000000u, 0, nullptr);
  // 2. - 4.
  const float cw = float(ScaleX(20)), ch = float(ScaleY(26));
  int longest = 0;
  for (int i = 0; i < g_itemCount; ++i) longest = std::max(longest, int(std::strlen(Lang(CaptionKey(i)))));
  // Room for the band name or count, which the bare captions measured above lack.
  if (g_mode == kMenuQuickLeg) longest += 10;
  const int row = 250 + 40 * g_highlight;
  ScreenRect box;
  // Text starts at 250 in cells 20 wide. With a longest caption of 12 the box runs from 230 to
  // 530, and it keeps that width on each row.
  ScaleRect(&box, 250 - 20, row - 6, 250 + 20 * (longest + 2), row + 26 + 6);
  CachedTexture* corner = GetTexture("misc/edge_round_alpha.tga", TextureKey("misc/edge_round_alpha.tga"), 0, 0, 0);
  drawRoundBox(device, corner ? corner->GetTexture() : nullptr, box, 100, 0x7FFFFFFFu);
  // 5.
  for (int i = 0; i < g_itemCount; ++i) {
    char caption[160];
    GetInGameMenuCaption(i, caption, sizeof caption);
    drawString(device, caption, float(ScaleX(250)), float(ScaleY(250 + 40 * i)), cw, ch, GetInGameMenuItemColour(i),
               kAlignLeft, 0);
  }
  g_question.Draw(device);
  // 6.
  DrawMouseCursor(nullptr, 24, 24, 0, 0, 0xFFFFFFFFu, nullptr);
}

uint32_t GetInGameMenuItemColour(int item) { return item == 1 && PathItemSpent() ? kGrey : 0xFFFFFFFFu; }

int GetInGameMenuHighlight() { return g_highlight; }
int GetInGameMenuItemCount() { return g_itemCount; }
MessageBox& GetInGameMenuQuestion() { return g_question; }
