/*
 * Builds, animates and draws the board of results after a solo race, all from the single g_board.
 * InitResults2 loads the card texture and sets up the controls; BuildSoloResults then reads the
 * course and player files, credits any improvement, fills the board with drawn opponents, sorts it
 * and looks for unlocks the new credits have reached. While an unlock picture is loaded,
 * UpdateResults2 and DrawResults2 deal with it alone, and ShowNextUnlock moves on until none is
 * left and the board appears. uninitResults2 gives back the textures and the sound.
 */
#include "race/results_board.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/app_globals.h"
#include "app/game_time.h"
#include "app/log.h"
#include "framework/input.h"
#include "platform/files.h"
#include "platform/gfx_device.h"
#include "services/hash.h"
#include "services/section_file.h"
#include "services/sound.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "services/zip_load.h"
#include "ui/common.h"
#include "ui/gui_button.h"
#include "ui/gui_scroll_bar.h"
#include "ui/text2d.h"
#include "ui/widget.h"
#include "world/terrain.h"

namespace {

constexpr uint32_t kColourKey = 0xFF00FF00u;
// Cards are drawn 90 units high but only 75 apart, so each overlaps the one before by 15.
constexpr int kCardStep = 75;
constexpr int kUnlockCount = 5;
constexpr int kMaxNameTries = 1000;  // per opponent row; a short names.txt ends the draw

// The scroll values form a chain: the bar's position sets scrollTarget, scrollCurrent glides after
// it, and scrollOffset is the whole number that drawing adds to each card's y. sway grows with the
// scrolling speed and swings the cards sideways.
struct Board {
  std::vector<ResultEntry> rows;
  int selected = -1;
  GuiScrollBar scroll;
  int scrollOffset = 0;
  float scrollTarget = 0, scrollCurrent = 0, sway = 0;
  GuiButton continueButton;
  bool showAll = false;
  gfx::Texture* card = nullptr;
  gfx::Texture* splash = nullptr;
  gfx::Texture* unlockImage = nullptr;
  SoundSegment* goal = nullptr;
  bool playGoal = false;
  std::string eventName, day, course;
  // -1 means no result has been built, and the points line is then left out of the heading.
  int points = -1, previousBest = -1;
  int creditsBefore = 0, creditsAfter = 0;
  // Index into unlocks: -1 before the search, kUnlockCount once nothing is left to show.
  int unlock = -1;
  std::vector<UnlockRow> unlocks;
};

Board g_board;

void Release(gfx::Texture** t) {
  if (*t) (*t)->Release();
  *t = nullptr;
}

// A texture from a data file, or misc/disk.tga in its place while placeholders are on.
bool LoadBoardTexture(gfx::Device* device, const std::string& path, gfx::Texture** out) {
  // Giving back the old texture first lets a slot be loaded again without losing the one it held.
  Release(out);
  const std::string file = g_placeholderTextures ? "misc/disk.tga" : path;
  // A missing device is turned into an error code, so it takes the same logged failure path as a
  // missing file.
  const gfx::Result r = device ? device->CreateTextureFromFile(file, 0, 0, kColourKey, out) : gfx::kErrNoDevice;
  if (gfx::Failed(r)) {
    InitLog("[%s] %s\n", file.c_str(), gfx::ResultName(r));
    *out = nullptr;
    return false;
  }
  return true;
}

std::unique_ptr<SectionFile> ReadSectionFile(const std::string& path) {
  // A file that cannot be read becomes an empty SectionFile, so callers need no null test and get
  // their defaults.
  std::unique_ptr<SectionFile> f = ZipLoad::LoadSectionFile(0, path.c_str(), ZipLoad::kUseDisk);
  if (!f) f = std::make_unique<SectionFile>();
  return f;
}

int IntValue(const SectionFile& f, const char* section, const char* key) {
  char text[32];
  // A missing key and text that is not a number both give 0, so callers cannot tell either from a
  // stored 0.
  return f.GetString(section, key, text, sizeof text) ? std::atoi(text) : 0;
}

// Both "maps/a/events/night" and "maps/a/events/night/" give "night"; a path without a separator
// comes back whole.
std::string LastElement(const std::string& path) {
  std::string p = path;
  while (!p.empty() && (p.back() == '/' || p.back() == '\\')) p.pop_back();
  const size_t sep = p.find_last_of("/\\");
  return sep == std::string::npos ? p : p.substr(sep + 1);
}

// The four event announcements name the events that ask for exactly their threshold of
// credits; a threshold no event asks for has nothing to announce.
std::vector<UnlockRow> MakeUnlockRows() {
  static const int kThresholds[kUnlockCount] = {500, 600, 1000, 1100, 1500};
  std::vector<UnlockRow> rows(kUnlockCount);
  for (int i = 0; i < kUnlockCount; ++i) rows[size_t(i)].threshold = kThresholds[i];
  // Listing needs the base folder in front, while ReadSectionFile and the image paths take the
  // part relative to it.
  const std::string base = g_baseDir[0] ? g_baseDir : ".";
  for (const std::string& map : plat::ListDir(base + "/maps", "*", true)) {
    const std::string events = "maps/" + map + "/events";
    for (const std::string& file : plat::ListDir(base + "/" + events, "*.event")) {
      std::unique_ptr<SectionFile> f = ReadSectionFile(events + "/" + file);
      const int credits = IntValue(*f, "event", "credits");
      char name[100];
      if (!f->GetString("event", "name", name, sizeof name)) continue;
      // Only the four event rows are searched; the fifth is filled with fixed values after the
      // loops.
      for (int i = 0; i < 4; ++i) {
        UnlockRow& r = rows[size_t(i)];
        // The credits must match exactly, and the first event listed for a threshold keeps the
        // row.
        if (r.threshold != credits || !r.name.empty()) continue;
        r.title = "New Event Opened";
        r.name = name;
        // Cuts the six characters of ".event": "night.event" has 11, which leaves "night".
        // ShowNextUnlock takes off the leading slash before it opens the picture.
        r.image = "/" + events + "/" + file.substr(0, file.size() - 6) + "/day1/splash.jpg";
      }
    }
  }
  rows[4].title = "Special Player Unlocked";
  rows[4].name = "Quorrin";
  rows[4].image = "/misc/qr.jpg";
  return rows;
}

// Draws the opponents from misc/names.txt (three lines each: name, country, club). A file
// with too few distinct names leaves the board shorter.
void DrawOpponents(int winTime) {
  std::unique_ptr<SectionFile> names = ReadSectionFile("misc/names.txt");
  std::vector<uint8_t> bytes;
  ZipLoad::LoadFile(0, "misc/names.txt", ZipLoad::kUseDisk, &bytes);
  // Counts line ends, so a last line without one is not included, and leftover lines that make no
  // full group of three are not drawn.
  const int lines = int(std::count(bytes.begin(), bytes.end(), uint8_t('\n')));
  const int triples = lines / 3;
  // Row 0 is the player's and counts as filled from the start.
  size_t filled = 1;
  for (size_t i = 1; i < g_board.rows.size() && triples > 0; ++i) {
    ResultEntry& row = g_board.rows[i];
    bool ok = false;
    for (int attempt = 0; attempt < kMaxNameTries && !ok; ++attempt) {
      const int o = int(Rand() % uint32_t(triples)) * 3;
      if (!names->GetLine(o, row.name, sizeof row.name) || !names->GetLine(o + 1, row.country, sizeof row.country) ||
          !names->GetLine(o + 2, row.club, sizeof row.club))
        continue;
      ok = true;
      // Compares with the rows before this one, row 0 included, so the player's name has to be in
      // place before the draw.
      for (size_t j = 0; j < i && ok; ++j)
        if (SameNameNoCase(g_board.rows[j].name, row.name)) ok = false;
    }
    // The first row that finds no unused name ends the draw, which keeps the filled rows together
    // for the cut below.
    if (!ok) break;
    // Times run from winTime to just under three times that: 600 gives 600 to 1799. winTime must
    // be positive, because the remainder divides by it; WinningTime provides that.
    row.time = int32_t(winTime + int(Rand() % uint32_t(2 * winTime)));
    filled = i + 1;
  }
  if (filled < g_board.rows.size()) {
    InitLog("misc/names.txt gives %d opponents of %d\n", int(filled) - 1, int(g_board.rows.size()) - 1);
    g_board.rows.resize(filled);
  }
}

void ClearUnlockImage() { Release(&g_board.unlockImage); }

}  // namespace

int WinningTime(int wintime, float lengthKm) {
  if (wintime > 0) return wintime;
  // Written as a negated test so that a length that is not a number also becomes 0.1. The shortest
  // estimate is therefore 36 seconds, and 5 km gives 1800.
  if (!(lengthKm >= 0.1f)) lengthKm = 0.1f;
  return int(lengthKm * 360.0f);
}

int RankPoints(int t, int rankPoints, int winTime) {
  // No time means no points, and the test also keeps zero out of the division. With winTime 1000
  // and rankPoints 100, a time of 2000 earns 45, while 800 would earn 112 and is held at 100.
  if (t <= 0) return 0;
  const float p = float(double(winTime) * double(0.9f) * double(rankPoints) / double(t));
  return int(std::min(float(rankPoints), p));
}

bool CompareResultTimes(const ResultEntry& a, const ResultEntry& b) {
  // A time of 0 is a runner who did not finish and sorts last. Two such rows must compare false
  // both ways, or the order would not be valid for std::stable_sort.
  if (a.time == 0 || b.time == 0) return a.time != 0 && b.time == 0;
  return a.time < b.time;
}

const std::vector<ResultEntry>& GetResultRows() { return g_board.rows; }
int GetResultSelectedRow() { return g_board.selected; }
int GetResultPoints() { return g_board.points; }
int GetResultPreviousBest() { return g_board.previousBest; }
int GetResultScrollOffset() { return g_board.scrollOffset; }
int GetShownUnlock() { return g_board.unlockImage ? g_board.unlock : -1; }
const std::vector<UnlockRow>& GetUnlockRows() { return g_board.unlocks; }

bool InitResults2(gfx::Device* device) {
  InitLog("____________________\n");
  InitLog("entering InitResults2\n");
  const int spacing = 3;
  g_board.continueButton.Setup({ScaleX(640), ScaleY(45), ScaleX(700), ScaleY(45 + spacing * 2 + 12)}, ScaleX(8),
                               ScaleY(12), spacing, 0xffffffffu);
  g_board.continueButton.SetTextId(kStrOk);
  g_board.scroll.Setup({ScaleX(785), ScaleY(75), ScaleX(800), ScaleY(600)}, {0, 0, ScaleX(800), ScaleY(600)}, 3,
                       true, false);
  g_board.scroll.step = 20;
  g_board.eventName.clear();
  g_board.day.clear();
  g_board.course.clear();
  g_board.points = g_board.previousBest = -1;
  g_board.creditsBefore = g_board.creditsAfter = 0;
  InitLog("loading textures\n");
  if (!LoadBoardTexture(device, "misc/resultboard.tga", &g_board.card)) return false;
  // Drops the splash of an earlier board; BuildSoloResults loads the one for the new day.
  Release(&g_board.splash);
  InitLog("done InitResults2\n");
  InitLog("^^^^^^^^^^^^^^^^\n");
  g_board.playGoal = false;
  g_board.unlock = -1;
  return true;
}

// Row 0 belongs to the player until the sort. The board is given 16 to 30 rows, the player
// included, and may end up shorter if the names run out. A false result means refused paths, or a
// splash that did not load after the points were already saved.
bool BuildSoloResults(gfx::Device* device, const char* playerName, const char* eventFolder, const char* day,
                      const char* course, int time) {
  const std::string E = eventFolder ? eventFolder : "", D = day ? day : "", C = course ? course : "";
  const std::string N = playerName ? playerName : "";
  const std::string coursePath = E + "/" + D + "/" + C + ".course";
  const std::string playerPath = "players/" + N + ".txt";
  // A separator in the name is tested on its own, since "players/a/b.txt" would still be a
  // relative path.
  if (!plat::IsSafeRelativePath(coursePath) || N.empty() || !plat::IsSafeRelativePath(playerPath) ||
      N.find_first_of("/\\") != std::string::npos) {
    InitLog("results: refused path outside the base folder\n");
    return false;
  }
  // 1., 2.
  std::unique_ptr<SectionFile> cf = ReadSectionFile(coursePath);
  const int P = IntValue(*cf, "course", "rankpts");
  const int W = WinningTime(IntValue(*cf, "course", "wintime"), cf->GetFloat("course", "length"));
  const int points = RankPoints(time, P, W);
  // 3., 4.
  g_board.rows.assign(size_t(Rand() % 15 + 16), ResultEntry());
  g_board.showAll = true;
  g_board.unlocks = MakeUnlockRows();
  SectionFile player;
  player.Load(playerPath.c_str());
  ResultEntry& me = g_board.rows[0];
  // The right side of the || runs only when the key is missing and leaves an empty string; the
  // next two lines work alike.
  player.GetString("player", "name", me.name, sizeof me.name) || (me.name[0] = 0);
  player.GetString("player", "country", me.country, sizeof me.country) || (me.country[0] = 0);
  player.GetString("player", "club", me.club, sizeof me.club) || (me.club[0] = 0);
  me.time = time;
  // 5.
  const std::string S = LastElement(E), K = D + C;
  // The best points for a course are stored under the event folder's last element, with day and
  // course joined as the key: day "day1" and course "long" give "day1long".
  const int old = IntValue(player, S.c_str(), K.c_str());
  g_board.creditsBefore = g_board.creditsAfter = 0;
  // Only an improvement counts, and only by the difference. With 40 stored and 55 now, the day's
  // total and the credits each grow by 15, so repeating a run earns nothing twice.
  if (old < points) {
    player.SetInt(S.c_str(), K.c_str(), points);
    player.SetInt(S.c_str(), D.c_str(), points + IntValue(player, S.c_str(), D.c_str()) - old);
    // Both credit values are kept for ShowNextUnlock. Without an improvement they stay 0, and then
    // no threshold lies between them.
    g_board.creditsBefore = IntValue(player, "player", "credits");
    g_board.creditsAfter = g_board.creditsBefore + points - old;
    player.SetInt("player", "credits", g_board.creditsAfter);
    // A failed save is logged, and the board is still shown.
    if (!player.Save(playerPath.c_str())) InitLog("results: could not save [%s]\n", playerPath.c_str());
  }
  // 6.
  g_board.eventName = S;
  g_board.day = D;
  g_board.course = C;
  g_board.points = points;
  g_board.previousBest = old;
  // 7., 8.
  const std::string myName = me.name;
  // From here on the reference me must not be used for the player, because the sort moves other
  // entries into row 0; that is why the name was copied.
  DrawOpponents(W);
  std::stable_sort(g_board.rows.begin(), g_board.rows.end(), CompareResultTimes);
  // 9.
  g_board.selected = -1;
  // Finds the player again after the sort by name and time. The draw has kept other rows from
  // using the same name.
  for (size_t i = 0; i < g_board.rows.size(); ++i)
    if (myName == g_board.rows[i].name && g_board.rows[i].time == time) g_board.selected = int(i);
  const int index = std::max(g_board.selected, 0);
  g_board.scroll.SetRange(std::max(int(g_board.rows.size()) - 4, 1));
  g_board.scroll.SetPosition(index);
  // Starts with the player's card already at y 60 instead of gliding there. For index 3 the offset
  // is 60 - 225 = -165, and the card's own 225 brings it back to 60.
  g_board.scrollCurrent = g_board.scrollTarget = float(60 - kCardStep * index);
  g_board.scrollOffset = 60 - kCardStep * index;
  g_board.sway = 0;
  // 10.
  g_board.unlock = -1;
  // The search adds one before it looks, so the -1 set above makes it begin at row 0.
  ShowNextUnlock(device);
  // 11.
  return LoadBoardTexture(device, E + "/" + D + "/splash.jpg", &g_board.splash);
}

bool ShowNextUnlock(gfx::Device* device) {
  // Released before the search, so if nothing more is found the picture stays null and the board
  // takes over.
  ClearUnlockImage();
  // An unlock whose picture is missing is skipped and the next one crossed is shown.
  for (;;) {
    g_board.unlock += 1;
    if (g_board.unlock >= kUnlockCount || g_board.unlock >= int(g_board.unlocks.size())) {
      g_board.unlock = kUnlockCount;
      return true;
    }
    while (g_board.unlock < int(g_board.unlocks.size())) {
      const int T = g_board.unlocks[size_t(g_board.unlock)].threshold;
      // The lower end is left out and the upper one included. Going from 480 to 600 credits
      // announces both 500 and 600, and a later rise from 600 does not announce 600 again. Rows
      // without a name had no matching event.
      if (g_board.creditsBefore < T && T <= g_board.creditsAfter && !g_board.unlocks[size_t(g_board.unlock)].name.empty())
        break;
      g_board.unlock += 1;
    }
    if (g_board.unlock >= int(g_board.unlocks.size())) {
      g_board.unlock = kUnlockCount;
      return true;
    }
    const std::string image = g_board.unlocks[size_t(g_board.unlock)].image.substr(1);
    // With placeholders on, another file is loaded instead, so the real picture need not exist.
    if (!plat::FileExists(image) && !g_placeholderTextures) {
      InitLog("unlock picture missing: [%s]\n", image.c_str());
      continue;
    }
    if (!LoadBoardTexture(device, image, &g_board.unlockImage)) continue;
    // Loaded with the first unlock and then kept for later ones until uninitResults2.
    if (!g_board.goal) LoadSound(&g_board.goal, "sounds/goal.wav");
    g_board.playGoal = true;
    return true;
  }
}

namespace {

void DrawBoard(gfx::Device* device, const ScreenRect& full) {
  auto sx = [](float x) { return ScaleXf(x); };
  // y is cut to a whole layout unit before it is scaled.
  auto sy = [](float y) { return float(ScaleY(int(y))); };
  auto text = [&](const char* s, float x, float y, float cw, float ch, uint32_t colour) {
    drawString(device, s, sx(x), sy(y), sx(cw), sy(ch), colour, kAlignLeft, 0);
  };
  auto cursor = [] { DrawMouseCursor(nullptr, 24, 24, 0, 0, 0xffffffffu, nullptr); };
  // 1.
  if (g_board.unlockImage && g_board.unlock >= 0 && g_board.unlock < int(g_board.unlocks.size())) {
    // Played from the first draw of a picture; clearing the flag keeps later frames from starting
    // the sound again.
    if (g_board.playGoal && g_board.goal) g_board.goal->Play(kSoundSecondary);
    g_board.playGoal = false;
    const UnlockRow& u = g_board.unlocks[size_t(g_board.unlock)];
    blit2DTextureFull(device, g_board.unlockImage, full, 0xffffffffu, 0, nullptr);
    text(u.title.c_str(), 50, 20, 16, 20, 0xffffffffu);
    text(u.name.c_str(), 50, 70, 30, 40, 0xffff0000u);
    cursor();
    return;
  }
  // 2.
  if (g_board.splash) blit2DTextureFull(device, g_board.splash, full, 0xffffffffu, 0, nullptr);
  // 3., 4.
  uint32_t seed = 10;
  // A private generator restarted from the same seed on each call, so a card keeps its shade and
  // flips from frame to frame. Values from a shared random source would make the cards flicker.
  auto step = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  const float swayPx = 0.025f * g_board.sway;
  const float phase = std::sin(0.00125f * float(GetGameTimeMs()));
  int shown = 0;
  for (size_t i = 0; i < g_board.rows.size(); ++i) {
    const ResultEntry& r = g_board.rows[i];
    // A hidden run takes neither a slot nor random steps, so the cards close up without a gap.
    if (r.runNumber >= 2 && !g_board.showAll) continue;
    // For values up to 95, the exclusive or with 255 equals 255 minus the value, so the grey lies
    // between 160 and 255.
    const uint32_t s = (step() % 96) ^ 255;
    const uint32_t f = step() % 4;
    // The value is not used, but the step is part of the sequence; without it the look of the
    // later cards would change.
    step();
    const int k = shown++;
    const float y = float(kCardStep * k + g_board.scrollOffset);
    // Tested only after the three random steps, so scrolling a card off the screen does not change
    // the look of those below it.
    if (y < -100 || y > 600) continue;
    // The first part shifts the card by -4 to -1 units. The second swings with game time and grows
    // with the slot number, so cards further down the list move more.
    const float e = float(int(f) - 4) + float(int(swayPx * swayPx * float(kCardStep * k) * phase));
    float left = 100 + e, right = 700 + e;
    Rect2D tex;
    tex.left = 0;
    tex.top = 0;
    tex.right = 1;
    tex.bottom = 1;
    if (f & 1) {
      std::swap(tex.left, tex.right);
      left += 10;
      right += 10;
    }
    if (f & 2) std::swap(tex.top, tex.bottom);
    const uint32_t grey = 0xff000000u | (s << 16) | (s << 8) | s;
    ScreenRect cardRect{int(sx(left)), int(sy(y)), int(sx(right)), int(sy(y + 90))};
    // Set for each card because the state carries over from the one before: off for a single flip
    // (f of 1 or 2), normal for none or both.
    device->SetRenderState(gfx::kRsCullMode, (f == 1 || f == 2) ? uint32_t(gfx::kCullNone) : uint32_t(gfx::kCullCcw));
    blit2DTexture(device, g_board.card, tex, cardRect, grey, 0, nullptr);
    const float H = 90, X = left;
    char line[160];
    // The place counts the cards shown, not the rows, so hidden runs leave no holes in the
    // numbering.
    std::snprintf(line, sizeof line, "%2d", k + 1);
    text(line, X + H - 2, y + 0.44f * H - 2, 12, 16, 0xffbbbbbbu);
    if (r.runNumber >= 2) std::snprintf(line, sizeof line, "%s (#%d)", r.name, r.runNumber);
    else std::snprintf(line, sizeof line, "%s", r.name);
    text(line, X + 1.4f * H - 2, y + 0.34f * H - 2, 16, 20, int(i) == g_board.selected ? 0xffff0000u : grey);
    std::snprintf(line, sizeof line, "%s  (%s)", r.date, r.club);
    text(line, X + 1.4f * H - 2, y + 0.58f * H - 2, 10, 12, grey);
    // Times are in seconds: 3725 is drawn as 62:05.
    if (r.time > 0) {
      std::snprintf(line, sizeof line, "%3d:%02d", r.time / 60, r.time % 60);
      text(line, right - 8 * 16 - 2, y + 0.39f * H - 2, 16, 20, 0xffbbbbbbu);
    } else {
      text("DNF", right - 6 * 16 - 2, y + 0.39f * H - 2, 16, 20, 0xffbbbbbbu);
    }
    if (gfx::Texture* flag = GetFlagTexture(r.country)) {
      ScreenRect box{int(sx(X + 0.2f * H)), int(sy(y + 0.35f * H)), int(sx(X + 0.75f * H)), int(sy(y + H - 0.35f * H))};
      blit2DTextureFull(device, flag, box, 0xffffffffu, 0, nullptr);
    }
  }
  // 5.
  gfx::Texture* desktop = g_commonTextures[kTexDesktop];
  // Drawn after the cards, so that they scroll away beneath the heading.
  const ScreenRect bar{0, 0, ScaleX(800), ScaleY(75)};
  Rect2D top;
  top.left = 0;
  top.top = 0;
  top.right = 1;
  top.bottom = 0.125f;
  // Blending is off for the first pass, which makes the strip cover the cards fully; the second
  // pass darkens it and needs blending on.
  device->SetRenderState(gfx::kRsAlphaBlendEnable, 0);
  blit2DTexture(device, desktop, top, bar, 0xffffffffu, 0, nullptr);
  device->SetRenderState(gfx::kRsAlphaBlendEnable, 1);
  blit2DTextureFull(device, desktop, bar, 0x4f000000u, 0, nullptr);
  // Half of the 20-unit cell for each character centres the name: 10 characters start at 400 - 100
  // = 300.
  text(g_board.eventName.c_str(), 400 - 10 * float(g_board.eventName.size()), 5, 20, 26, 0xffffff00u);
  if (g_board.points >= 0 && g_board.previousBest >= 0) {
    char line[200];
    std::snprintf(line, sizeof line, "%s - %s", g_board.day.c_str(), g_board.course.c_str());
    text(line, 400 - 8 * float(std::strlen(line)), 35, 16, 20, 0xffbbbb00u);
    const int values[2] = {g_board.points, g_board.previousBest};
    FormatIntegers(line, sizeof line, GetLangString(kStrResultsPoints), values, 2);
    text(line, 5, 60, 10, 12, 0xffbbbbbbu);
  }
  // 6.
  g_board.continueButton.Draw(device);
  blit2DTextureFull(device, nullptr, {ScaleX(785), ScaleY(75), ScaleX(800), ScaleY(600)}, 0xff555555u, 0, nullptr);
  g_board.scroll.Draw(device);
  cursor();
}

}  // namespace

void DrawResults2(gfx::Device* device, int width, int height) {
  // The size arguments are not needed, since the layout is scaled from 800 by 600 through ScaleX
  // and ScaleY.
  if (!device) return;
  (void)width;
  (void)height;
  device->SetRenderState(gfx::kRsAlphaBlendEnable, 1);
  device->SetRenderState(gfx::kRsSrcBlend, gfx::kBlendSrcAlpha);
  device->SetRenderState(gfx::kRsDestBlend, gfx::kBlendInvSrcAlpha);
  device->SetRenderState(gfx::kRsZEnable, 0);
  device->SetRenderState(gfx::kRsZWriteEnable, 0);
  device->SetRenderState(gfx::kRsFogEnable, 0);
  device->SetRenderState(gfx::kRsLighting, 0);
  DrawBoard(device, {0, 0, ScaleX(800), ScaleY(600)});
  device->SetRenderState(gfx::kRsAlphaBlendEnable, 0);
  // The last card may have switched culling off, so it is set back here for later drawing.
  device->SetRenderState(gfx::kRsCullMode, gfx::kCullCcw);
  device->SetRenderState(gfx::kRsZEnable, 1);
  device->SetRenderState(gfx::kRsZWriteEnable, 1);
}

int UpdateResults2(float dt) {
  // 1.
  if (g_board.unlockImage) {
    // A mouse press or the release of any key moves on. The return below keeps that input from
    // also reaching the board's button and scroll bar.
    bool next = g_mousePressed[0] || g_mousePressed[1];
    for (int k = 0; k < 256 && !next; ++k) next = g_keyReleased[k] != 0;
    if (next) ShowNextUnlock(g_pd3dDevice);
    return 0;
  }
  // 2.
  int max = g_board.showAll ? int(g_board.rows.size()) - 5 : 0;
  // With only first runs shown, the range follows their number instead of the number of rows.
  if (!g_board.showAll) {
    int firstRuns = 0;
    for (const ResultEntry& r : g_board.rows) firstRuns += r.runNumber == 1;
    max = firstRuns - 6;
  }
  max = std::max(max, 0);
  // Set on each frame before the bar's update. With 20 rows shown, max is 15 and the range 16; a
  // short list still has one position.
  g_board.scroll.SetRange(max + 1);
  g_board.scroll.Update();
  // 3.
  g_board.scrollTarget = float(60 - kCardStep * g_board.scroll.position);
  // Covers the share 2 * dt of the remaining way, so the glide slows as it arrives: at a dt of
  // 0.05, a gap of 75 shrinks by 7.5.
  const float d = 2 * (g_board.scrollTarget - g_board.scrollCurrent) * dt;
  // Only a step larger than the present sway raises it; otherwise this adds nothing and the next
  // line lets it fade.
  g_board.sway += (std::max(std::fabs(d), g_board.sway) - g_board.sway) * 5 * dt;
  // A strong sway fades at a slower rate: the factor is 16 at a sway of 2 but only 1 at 5 and
  // beyond.
  g_board.sway -= g_board.sway * std::max(20 - g_board.sway * g_board.sway, 1.0f) * dt * 0.1f;
  g_board.scrollCurrent += d;
  g_board.scrollOffset = int(g_board.scrollCurrent);
  // 4.
  if (g_board.continueButton.Update(dt) == kClickClicked) return -1;
  // 5.
  const int last = std::max(int(g_board.rows.size()) - 4, 0);
  // The keys change the bar's position after the target was computed, so the cards begin to follow
  // on the next frame. Single steps repeat while a key is held; jumps of 8 need a new press.
  int p = g_board.scroll.position;
  if (g_keyPressed[200] || g_keyRepeat[200]) p = std::max(p - 1, 0);
  if (g_keyPressed[208] || g_keyRepeat[208]) p = std::min(p + 1, last);
  if (g_keyPressed[209]) p = std::min(p + 8, last);
  if (g_keyPressed[201]) p = std::max(p - 8, 0);
  g_board.scroll.SetPosition(p);
  // 6.
  if (g_keyPressed[1]) {
    PlayClickSound();
    return -1;
  }
  return 0;
}

bool uninitResults2() {
  g_board.rows.clear();
  // clear keeps the memory reserved; this asks for it to be given back.
  g_board.rows.shrink_to_fit();
  delete g_board.goal;
  // Null makes ShowNextUnlock load the sound again for the next board, and makes a second call
  // here harmless.
  g_board.goal = nullptr;
  Release(&g_board.card);
  Release(&g_board.splash);
  ClearUnlockImage();
  g_board.scroll = GuiScrollBar();
  g_board.continueButton = GuiButton();
  return true;
}
