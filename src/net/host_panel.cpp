/*
 * Runs the host tab: edit fields, boxes and buttons kept in one Panel that exists between
 * InitNetPanel and UninitNetPanel. ReadNetCfg fills it from the settings file, UpdateNetPanel
 * changes it frame by frame, and SaveNetCfg and GetHostSettings read it back, one for the file and
 * one for the ServerInfo record. The player count stays text while it is edited and is brought
 * into range when the field loses the focus and again when the record is filled. The dedicated box
 * decides whether the set-up button is enabled.
 */
#include "net/host_panel.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/app_globals.h"
#include "app/journal.h"
#include "app/log.h"
#include "net/dedicated_setup.h"
#include "net/server_info.h"
#include "screens/select_draw.h"
#include "services/section_file.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "ui/gui_button.h"
#include "ui/gui_check_box.h"
#include "ui/gui_edit_field.h"
#include "ui/widget.h"

using namespace selectdraw;

namespace {

constexpr const char* kNetCfgPath = "misc/net.cfg";
constexpr const char* kSection = "net";
constexpr int kNameChars = 48;
constexpr int kMaxPlayersChars = 2;
constexpr const char* kDefaultName = "Default RM Server";
constexpr const char* kDefaultMaxPlayers = "8";
constexpr int kCharW = 9, kCharH = 12, kSpacing = 4;
constexpr uint32_t kBlack = 0xFF000000u;

struct Panel {
  GuiEditField name{kNameChars};
  GuiEditField maxPlayers{kMaxPlayersChars};
  GuiCheckBox master, spectators, dedicated;
  GuiButton setup, host;
};

// Null outside the panel's lifetime; the functions below test it, so calls before InitNetPanel or
// after UninitNetPanel give empty or false results.
std::unique_ptr<Panel> g_panel;

int ClampPlayers(int n) { return std::clamp(n, 2, 32); }

// A typed number is kept within 2-32; anything else falls back to the default.
void NormaliseMaxPlayers(GuiEditField* field) {
  const std::string& t = field->text;
  // The first character decides: an empty text, "-3" or "x4" becomes "8". A leading digit goes
  // through atoi and the clamp, so "1" becomes "2", "99" becomes "32" and "4x" becomes "4". The
  // cast is needed because isdigit is undefined for negative char values.
  if (t.empty() || !std::isdigit(static_cast<unsigned char>(t[0]))) {
    field->SetText(kDefaultMaxPlayers);
    return;
  }
  char text[16];
  std::snprintf(text, sizeof text, "%d", ClampPlayers(std::atoi(t.c_str())));
  // Written back only on a difference, because this runs in each active frame in which the field
  // lacks the focus.
  if (t != text) field->SetText(text);
}

void SetUpBox(GuiCheckBox* box, int top, uint32_t caption, bool checked) {
  box->Setup(DesignRect(100, top, 115, top + 15), ScaleX(kCharW), ScaleY(kCharH), ScaleY(2), true);
  box->SetCaptionId(caption);
  box->checked = checked;
}

void SetUpButton(GuiButton* b, int top, uint32_t caption, uint32_t tip) {
  b->Setup(DesignRect(100, top, 260, top + 20), ScaleX(kCharW), ScaleY(kCharH), ScaleY(kSpacing), kBlack);
  b->SetTextId(caption);
  b->SetTooltipId(tip);
}

// The saved choices, or the defaults when the file names no game.
void ReadNetCfg(Panel* p) {
  SectionFile f;
  f.Load(kNetCfgPath);
  // Has to come before the first GetString, so that the values read below are those that went
  // through the journal.
  JournalSectionFile(&f);
  char text[256];
  if (!f.GetString(kSection, "name", text, sizeof text)) {
    p->name.SetText(kDefaultName);
    p->maxPlayers.SetText(kDefaultMaxPlayers);
    p->master.checked = true;
    p->spectators.checked = true;
    p->dedicated.checked = false;
    return;
  }
  p->name.SetText(text);
  // A missing count leaves the field empty, which the first frame turns into the default.
  p->maxPlayers.SetText(f.GetString(kSection, "maxpl", text, sizeof text) ? text : "");
  p->master.checked = f.GetBool(kSection, "master");
  p->spectators.checked = f.GetBool(kSection, "spect");
  p->dedicated.checked = f.GetBool(kSection, "ded");
}

}  // namespace

// The widgets get their places and default ticks first, then ReadNetCfg puts the saved values over
// them, and only then can the set-up button follow the dedicated box. The result is that of
// InitDedicatedSetup; the panel itself exists either way.
bool InitNetPanel() {
  InitLog("entering InitNetPanel\n");
  g_panel = std::make_unique<Panel>();
  Panel& p = *g_panel;
  const int cw = ScaleX(kCharW), ch = ScaleY(kCharH), sp = ScaleY(kSpacing);
  p.name.Setup(DesignRect(100, 150, 100 + 34 * kCharW, 170), cw, ch, sp);
  p.maxPlayers.Setup(DesignRect(250, 178, 250 + 3 * kCharW, 198), cw, ch, sp);
  SetUpBox(&p.master, 210, kStrHostMaster, true);
  SetUpBox(&p.spectators, 235, kStrHostSpectators, true);
  SetUpBox(&p.dedicated, 260, kStrHostDedicated, false);
  SetUpButton(&p.setup, 295, kStrHostSetup, kStrHostSetupTip);
  SetUpButton(&p.host, 330, kStrHostHost, kStrHostHostTip);
  ReadNetCfg(&p);
  p.setup.Enable(p.dedicated.checked);
  const bool built = InitDedicatedSetup();
  InitLog("done InitNetPanel\n");
  return built;
}

void UninitNetPanel() {
  UninitDedicatedSetup();
  g_panel.reset();
}

int UpdateNetPanel(float dt, bool active) {
  if (!active || !g_panel) return kNetPanelNothing;
  Panel& p = *g_panel;
  // 1.
  if (p.host.Update(dt) == kClickClicked) {
    // Hosting goes ahead even when the save fails, since GetHostSettings takes its values from the
    // panel and not from the file.
    SaveNetCfg();
    return kNetPanelHost;
  }
  // 2.
  p.setup.Enable(p.dedicated.checked);
  if (p.setup.Update(dt) == kClickClicked) return kNetPanelDedicatedPage;
  // 3.
  p.master.Update();
  p.spectators.Update();
  p.dedicated.Update();
  // Repeated after the boxes have been updated, so that a tick made in this frame already shows on
  // the button when it is drawn. The earlier call sets the state that the button's own update
  // works with.
  p.setup.Enable(p.dedicated.checked);
  p.name.Update();
  p.maxPlayers.Update();
  // Left alone while the field has the focus: on the way to "12" the text is "1" for a moment,
  // which would turn into "2" under the player's hands.
  if (g_focusWidget != &p.maxPlayers) NormaliseMaxPlayers(&p.maxPlayers);
  return kNetPanelNothing;
}

void RenderNetPanel(gfx::Device* d) {
  if (!d || !g_panel) return;
  Panel& p = *g_panel;
  p.name.Draw(d);
  Text(d, GetLangString(kStrHostMaxPlayers), 100, 181, kCharW, kCharH, kBlack);
  p.maxPlayers.Draw(d);
  p.master.Draw(d);
  p.spectators.Draw(d);
  p.dedicated.Draw(d);
  p.setup.Draw(d);
  p.host.Draw(d);
}

void GetHostSettings(ServerInfo* settings) {
  if (!settings) return;
  *settings = ServerInfo{};
  if (!g_panel) return;
  const Panel& p = *g_panel;
  CopyText(settings->name, sizeof settings->name, p.name.text.c_str());
  // Clamped again here because the host button can be clicked while the field still holds an
  // unfinished number; "40" gives 32.
  settings->maxPlayers = uint8_t(ClampPlayers(std::atoi(p.maxPlayers.text.c_str())));
  uint8_t flags = 0;
  if (p.master.checked) flags |= SERVER_LIST_ON_MASTER;
  if (p.spectators.checked) flags |= SERVER_SPECTATORS;
  if (p.dedicated.checked) flags |= SERVER_DEDICATED;
  settings->flags = flags;
}

bool SaveNetCfg() {
  if (!g_panel) return false;
  const Panel& p = *g_panel;
  // Built from an empty SectionFile, not from the loaded one, so a key has to be set here to be in
  // the saved file. ReadNetCfg must use the same key names.
  SectionFile f;
  f.SetString(kSection, "name", p.name.text.c_str());
  f.SetString(kSection, "maxpl", p.maxPlayers.text.c_str());
  f.SetInt(kSection, "master", p.master.checked ? 1 : 0);
  f.SetInt(kSection, "spect", p.spectators.checked ? 1 : 0);
  f.SetInt(kSection, "ded", p.dedicated.checked ? 1 : 0);
  if (f.Save(kNetCfgPath)) return true;
  InitLog("could not write %s\n", kNetCfgPath);
  return false;
}

// The pointer leads into the panel's own string, so it holds only until the text changes or the
// panel is destroyed.
const char* GetNetPanelName() { return g_panel ? g_panel->name.text.c_str() : ""; }
const char* GetNetPanelMaxPlayersText() { return g_panel ? g_panel->maxPlayers.text.c_str() : ""; }
void SetNetPanelMaxPlayersText(const char* text) {
  if (g_panel) g_panel->maxPlayers.SetText(text);
}
bool NetPanelMasterTicked() { return g_panel && g_panel->master.checked; }
bool NetPanelSpectatorsTicked() { return g_panel && g_panel->spectators.checked; }
bool NetPanelDedicatedTicked() { return g_panel && g_panel->dedicated.checked; }
bool NetPanelSetupEnabled() { return g_panel && g_panel->setup.enabled; }
