/*
 * Runs the player select screen as a small editor over the profiles in memory. InitPlayerSelect
 * builds the widgets, then loads the profiles and only then the models, because one model depends
 * on the highest credits found. In each frame FrameMovePlayerSelect first matches the widgets to
 * the selection, then updates them, then acts on the clicks. Typed changes stay in the widgets
 * until SavePlayer has written the file and copied them into g_players. g_editing and g_creating
 * hold the mode, and setting g_shownIndex to -1 makes a later frame refill the fields from
 * g_players.
 */
#include "screens/player_select.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/game_app.h"
#include "app/log.h"
#include "app/options.h"
#include "framework/input.h"
#include "models/md2_model.h"
#include "platform/files.h"
#include "platform/gfx_device.h"
#include "platform/gfx_math.h"
#include "screens/select_draw.h"
#include "services/string_keys.h"
#include "services/strings.h"
#include "ui/common.h"
#include "ui/gui_button.h"
#include "ui/gui_drop_list.h"
#include "ui/gui_edit_field.h"
#include "ui/message_box.h"
#include "ui/widget.h"

using namespace selectdraw;

namespace {

constexpr int kEscape = 1;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kLabelColour = 0xFF444444u;
constexpr uint32_t kPanelColour = 0x0F000000u;
// Row boxes: character height 12 and twice the spacing 3.
constexpr int kCharW = 8, kCharH = 12, kSpacing = 3, kRowH = kCharH + 2 * kSpacing;
constexpr int kNameChars = 31;  // the name and club fields of the file hold 31 characters
constexpr float kPi = 3.14159265f;

// The two skin vectors grow together, so one index serves both. The textures are plain pointers
// that the destructor does not release; ReleaseModels must do it before an entry goes.
struct ModelEntry {
  MD2Model model;
  AnimState anim;
  char name[64] = "";
  std::vector<std::string> skinNames;       // entry 0 is "default"
  std::vector<gfx::Texture*> skinTextures;  // one per name
};

// The values index g_buttons, the places table in InitPlayerSelect and the button numbers of
// PlayerSelectButtonEnabled, so a change of order must be made in all of them.
enum Button { kDelete, kEdit, kNew, kChoose, kSave, kCancel, kButtonCount };

// Entry i here, g_damaged[i] and row i of g_playerList are the same profile. Code that adds or
// removes one has to change all three.
std::vector<PlayerEntry> g_players;
std::vector<bool> g_damaged;  // the file could not be read: listed, not editable
std::vector<std::unique_ptr<ModelEntry>> g_models;
int g_highestCredits = 0;
bool g_editing = false;
// Set only together with g_editing. While it is true, the last entry of g_players is a blank one
// that has no file yet.
bool g_creating = false;
int g_shownIndex = -1;
// The model for which the skin list was last rebuilt during editing; a different selection
// triggers the next rebuild.
int g_lastModelIndex = -1;
// The row to go back to when creating a player is cancelled; -1 when no profile was shown.
int g_previousSelection = 0;
char g_chosenStem[kPlayerStemSize] = "";
gfx::Texture* g_desktop = nullptr;
gfx::Device* g_device = nullptr;
std::string g_firstUnreadable;

std::unique_ptr<GuiDropList> g_playerList, g_compassList, g_compassTypeList, g_modelList, g_skinList;
std::unique_ptr<GuiEditField> g_nameField, g_clubField;
std::unique_ptr<GuiFlagList> g_countryList;
std::unique_ptr<GuiButton> g_buttons[kButtonCount];

// All row widgets share one height: kRowH is 12 + 2 * 3 = 18, so a row with top 27 ends at 45 in
// design units.
ScreenRect RowBox(int left, int top, int right) { return DesignRect(left, top, right, top + kRowH); }

int Selected() { return g_playerList ? g_playerList->selection : -1; }
bool ValidPlayer(int i) { return i >= 0 && i < int(g_players.size()); }
// Null for an index out of range, so a list selection can be passed in unchecked, -1 included.
ModelEntry* ModelAt(int i) { return i >= 0 && i < int(g_models.size()) ? g_models[size_t(i)].get() : nullptr; }
ModelEntry* ChosenModel() { return g_modelList ? ModelAt(g_modelList->selection) : nullptr; }

// The list shows a profile by its name, or by its file name when the file gave none.
const char* ListName(const PlayerEntry& e) { return e.name[0] ? e.name : e.stem; }

void RefillPlayerList(int select) {
  g_playerList->Clear();
  for (const PlayerEntry& e : g_players) g_playerList->AddItem(ListName(e));
  // After the last of three profiles is deleted, select 2 is clamped to 1. With no profiles the
  // upper bound stays 0, since std::clamp must not get a high bound below the low one.
  g_playerList->SetSelection(std::clamp(select, 0, std::max(0, int(g_players.size()) - 1)));
}

void ShowMessage(const std::string& text) {
  if (!g_messageBox) return;
  // No callback is passed, unlike for the delete question, so confirming a plain message changes
  // no profile.
  g_messageBox->Setup(ScaleX(kCharW), ScaleY(kCharH), ScaleY(kSpacing), false, nullptr);
  g_messageBox->SetText(text.c_str());
  g_messageBox->SetOneButton(GetLangString(kStrOk));
}

// Also runs after UninitPlayerSelect has dropped the model list, hence the test of g_modelList.
void ReleaseModels() {
  for (auto& m : g_models)
    for (gfx::Texture*& t : m->skinTextures) ReleasePicture(&t);
  g_models.clear();
  if (g_modelList) g_modelList->Clear();
}

// Takes the skins from the model now selected in g_modelList, so the model must be selected first.
// The rows keep the order of skinTextures, which lets the renderer use the row number as the
// texture index.
void RebuildSkinList(const char* storedSkin) {
  g_skinList->Clear();
  if (ModelEntry* m = ChosenModel())
    for (const std::string& s : m->skinNames) g_skinList->AddItem(s.c_str());
  // A stored "_red" selects "red"; "default" matches nothing and entry 0 stays.
  if (storedSkin && storedSkin[0]) g_skinList->SelectByName(storedSkin + 1);
}

void FillFields(const PlayerEntry& e) {
  g_nameField->SetText(e.name);
  g_clubField->SetText(e.club);
  g_compassTypeList->SetSelection(e.compassType);
  g_compassList->SetSelection(e.compass);
  g_countryList->SelectByName(e.country);
  g_modelList->SelectByName(e.model);
  RebuildSkinList(e.skin);
}

bool LoadModelSkins(gfx::Device* device, ModelEntry* m) {
  for (gfx::Texture*& t : m->skinTextures) ReleasePicture(&t);
  m->skinNames.clear();
  m->skinTextures.clear();
  // 1.
  gfx::Texture* tex = nullptr;
  const std::string base = std::string("models/") + m->name + ".jpg";
  // Without the plain picture the model gets no skins at all, and both vectors stay empty.
  if (!LoadPicture(device, base.c_str(), &tex)) return false;
  m->skinNames.push_back("default");
  m->skinTextures.push_back(tex);
  // 2. models/male1_red.jpg is the skin "red" of male1.
  const size_t n = std::strlen(m->name);
  for (const std::string& file : plat::ListDir("models", std::string(m->name) + "*.jpg")) {
    if (int(m->skinNames.size()) >= kMaxModelSkins) break;
    // For male1 n is 5, so a file name needs at least 10 characters: male1.jpg has 9 and is passed
    // over, male1_red.jpg has 13 and goes on.
    if (file.size() < n + 1 + 4) continue;
    const std::string rest = file.substr(n + 1);
    if (rest == "jpg") continue;  // the default picture itself
    // From male1_red.jpg rest is "red.jpg"; taking 4 from its 7 characters leaves "red".
    const std::string skin = rest.substr(0, rest.size() - 4);
    if (skin.empty() || skin.size() >= 64) continue;
    tex = nullptr;
    if (!LoadPicture(device, ("models/" + file).c_str(), &tex)) return false;
    // Added only after the picture has loaded, so a failure above leaves the names and textures
    // gathered so far still paired.
    m->skinNames.push_back(skin);
    m->skinTextures.push_back(tex);
  }
  return true;
}

bool EndsWithNoCase(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

// The hooks carry no device and no player name; these adapters supply both from the globals.
int ScreenInit() { return InitPlayerSelect(g_pd3dDevice, g_options.playerName) ? 1 : 0; }
int ScreenFrameMove(float dt) { return FrameMovePlayerSelect(g_pd3dDevice, dt); }
void ScreenRender(float dt, int width, int height) { RenderPlayerSelect(g_pd3dDevice, dt, width, height); }
void ScreenUninit() { UninitPlayerSelect(); }
// Hands out the buffer itself, not a copy. It is static and UninitPlayerSelect leaves it alone, so
// the name can still be read after the screen has closed.
const char* HandoverName() { return g_chosenStem; }

// Drops the blank entry that NewPlayer put at the end. A cancelled edit needs no undo, because
// g_players was not touched; the reset of g_shownIndex brings the stored values back into the
// fields.
void CancelEditing() {
  g_editing = false;
  if (g_creating && !g_players.empty()) {
    g_players.pop_back();
    g_damaged.pop_back();
    g_playerList->RemoveLast();
    g_playerList->SetSelection(std::max(0, g_previousSelection));
  }
  g_creating = false;
  g_shownIndex = -1;
}

void SetEnables() {
  const int sel = Selected();
  const bool have = ValidPlayer(sel);
  // A damaged file may be deleted but not edited, while the edit lock forbids both. Testing have
  // first keeps a bad index away from the two vectors.
  const bool editable = have && !g_players[size_t(sel)].editLock && !g_damaged[size_t(sel)];
  const bool deletable = have && !g_players[size_t(sel)].editLock;
  g_playerList->Enable(!g_editing);
  g_nameField->Enable(g_editing);
  g_clubField->Enable(g_editing);
  g_countryList->Enable(g_editing);
  g_compassList->Enable(g_editing);
  g_compassTypeList->Enable(g_editing);
  g_modelList->Enable(g_editing);
  g_skinList->Enable(g_editing);
  g_buttons[kChoose]->Enable(!g_editing && have);
  g_buttons[kNew]->Enable(!g_editing && int(g_players.size()) < kMaxPlayerEntries);
  g_buttons[kEdit]->Enable(!g_editing && editable);
  g_buttons[kDelete]->Enable(!g_editing && deletable);
  g_buttons[kSave]->Show(g_editing);
  g_buttons[kCancel]->Show(g_editing);
  // Follows the name field from frame to frame: clearing the name disables Save until something is
  // typed again.
  g_buttons[kSave]->Enable(g_editing && !g_nameField->text.empty());
  g_buttons[kCancel]->Enable(g_editing);
}

// The widgets' states and, while viewing, the fields of the selected profile.
void SyncWithSelection() {
  // The enables are set in every frame, but the fields are filled only when another profile is
  // selected and never during editing, where a refill would wipe out what was typed.
  SetEnables();
  const int sel = Selected();
  if (!g_editing && sel != g_shownIndex && ValidPlayer(sel)) {
    g_shownIndex = sel;
    FillFields(g_players[size_t(sel)]);
  }
}

}  // namespace

bool LoadPlayerList() {
  // 1.
  g_players.clear();
  g_damaged.clear();
  g_firstUnreadable.clear();
  if (g_playerList) g_playerList->Clear();
  g_highestCredits = 0;
  // Keeps the hidden profile aside until every file has been looked at, because the credits that
  // unlock it may stand in a later file.
  PlayerEntry spare;
  bool spareRead = false, spareDamaged = false;
  // 2.
  const std::vector<std::string> files = plat::ListDir("players", "*.txt");
  for (const std::string& file : files) {
    if (int(g_players.size()) >= kMaxPlayerEntries) break;
    const std::string stem = file.substr(0, file.size() - 4);
    if (!IsSafeFileStem(stem.c_str()) || stem.size() >= size_t(kPlayerStemSize)) {
      InitLog("player file [%s] skipped: its name cannot name a player\n", file.c_str());
      continue;
    }
    const bool monkey = strcasecmp(file.c_str(), "monkey.txt") == 0;
    PlayerEntry e;
    int credits = 0;
    const PlayerFileStatus status = ReadPlayerFile(stem.c_str(), &e, &credits);
    // The file was listed a moment ago, so a missing one also counts as damaged. A file without a
    // name does not: it is listed by its stem and can be edited.
    const bool damaged = status == kPlayerFileUnreadable || status == kPlayerFileMissing;
    if (damaged) {
      InitLog("player file [players/%s] could not be read\n", file.c_str());
      if (g_firstUnreadable.empty()) g_firstUnreadable = "players/" + file;
    }
    // Counted before the hidden profile is set aside, so its own credits help to unlock it too. A
    // damaged file adds 0.
    if (credits >= g_highestCredits) g_highestCredits = credits;
    if (monkey) {
      spare = e;
      spareRead = true;
      spareDamaged = damaged;
      continue;
    }
    g_players.push_back(e);
    g_damaged.push_back(damaged);
  }
  // 3.
  if (spareRead && g_highestCredits >= 1500 && int(g_players.size()) < kMaxPlayerEntries) {
    g_players.push_back(spare);
    g_damaged.push_back(spareDamaged);
  }
  // The list widget is optional here and in LoadModelList, so both can fill their data before the
  // screen is built.
  if (g_playerList)
    for (const PlayerEntry& e : g_players) g_playerList->AddItem(ListName(e));
  return !g_players.empty();
}

bool LoadModelList(gfx::Device* device) {
  // 1.
  ReleaseModels();
  // 2.
  for (const std::string& file : plat::ListDir("models", "*.md2")) {
    if (int(g_models.size()) >= kMaxModelEntries) break;
    if (file.size() >= 8 && EndsWithNoCase(file, "_low.md2")) continue;
    // At exactly 1500 credits the hidden profile is already listed but this model is still left
    // out; 1501 brings it in.
    if (strcasecmp(file.c_str(), "quorrin1.md2") == 0 && g_highestCredits <= 1500) continue;
    const std::string name = file.substr(0, file.size() - 4);
    // The name has to fit ModelEntry::name with its terminator, so 63 characters are the most.
    if (name.empty() || name.size() >= 64) continue;
    auto m = std::make_unique<ModelEntry>();
    CopyText(m->name, sizeof m->name, name.c_str());
    // No later step of this pass skips the entry, so the row number and the index in g_models stay
    // equal.
    if (g_modelList) g_modelList->AddItem(m->name);
    // The result is not used: a model without pictures stays in the list with no skins and is
    // drawn with a null texture.
    LoadModelSkins(device, m.get());
    const std::string path = "models/" + file;
    if (IsCustomModel(m->name))
      m->model.Load(path.c_str(), "misc/cursor.tga", 0.034944448f, 0, 27, 0, true, 0);
    else
      m->model.Load(path.c_str(), "misc/cursor.tga", 0.0061666667f, 0, 0, 0, false, 0);
    m->model.SetAnimation(&m->anim, kActionStand, false);
    g_models.push_back(std::move(m));
  }
  return !g_models.empty();
}

bool InitPlayerSelect(gfx::Device* device, const char* currentStem) {
  // 1.
  InitLog("_________________________\n");
  InitLog("entering InitPlayerSelect\n");
  InitLog("load textures\n");
  g_device = device;
  // The only failure that stops the screen, and it comes before any widget exists. Having no
  // players or no models still opens it, so that a first player can be created.
  if (!LoadPicture(device, "misc/ps_desktop.jpg", &g_desktop)) return false;
  // 2.
  g_editing = g_creating = false;
  g_shownIndex = -1;
  g_lastModelIndex = -1;
  g_previousSelection = 0;
  const int cw = ScaleX(kCharW), ch = ScaleY(kCharH), sp = ScaleY(kSpacing);
  g_playerList = std::make_unique<GuiDropList>(4, 32);
  g_playerList->Setup(RowBox(610, 27, 760), 10, cw, ch, sp);
  g_nameField = std::make_unique<GuiEditField>(kNameChars);
  // 33 cells of 8 make the field 264 wide, from 140 to 404: the 31 characters and two cells to
  // spare.
  g_nameField->Setup(RowBox(140, 27, 140 + 33 * kCharW), cw, ch, sp);
  g_clubField = std::make_unique<GuiEditField>(kNameChars);
  g_clubField->Setup(RowBox(140, 57, 140 + 33 * kCharW), cw, ch, sp);
  g_countryList = std::make_unique<GuiFlagList>();
  g_countryList->Setup(RowBox(140, 87, 320), 20, cw, ch, sp);
  g_compassList = std::make_unique<GuiDropList>();
  g_compassList->Setup(RowBox(140, 117, 200), 3, cw, ch, sp);
  const uint32_t compassIds[3] = {kStrCompassLeft, kStrCompassRight, kStrCompassNone};
  g_compassList->AddItemIds(compassIds, 3);
  g_compassTypeList = std::make_unique<GuiDropList>();
  g_compassTypeList->Setup(RowBox(220, 117, 320), 1, cw, ch, sp);
  const uint32_t typeIds[1] = {kStrCompassStandard};
  g_compassTypeList->AddItemIds(typeIds, 1);
  g_modelList = std::make_unique<GuiDropList>();
  g_modelList->Setup(RowBox(580, 180, 765), 8, cw, ch, sp);
  g_skinList = std::make_unique<GuiDropList>();
  g_skinList->Setup(RowBox(580, 210, 765), 15, cw, ch, sp);
  struct Place {
    int left, top, right;
    uint32_t caption;
  };
  const Place places[kButtonCount] = {{610, 55, 675, kStrDelete}, {695, 55, 760, kStrPlayerEdit},
                                      {610, 85, 675, kStrPlayerNew}, {695, 85, 760, kStrPlayerChoose},
                                      {160, 175, 220, kStrSave},    {250, 175, 310, kStrCancel}};
  for (int b = 0; b < kButtonCount; ++b) {
    g_buttons[b] = std::make_unique<GuiButton>();
    g_buttons[b]->Setup(RowBox(places[b].left, places[b].top, places[b].right), cw, ch, sp, kBlack);
    g_buttons[b]->SetTextId(places[b].caption);
  }
  // 3.
  LoadPlayerList();
  LoadModelList(device);
  // 4.
  g_chosenStem[0] = 0;
  // The first row is the fallback when currentStem is null or no longer has a file.
  int select = 0;
  for (size_t i = 0; i < g_players.size(); ++i)
    if (currentStem && strcasecmp(g_players[i].stem, currentStem) == 0) {
      select = int(i);
      break;
    }
  g_playerList->SetSelection(select);
  // Set at once, so that leaving without Choose still hands over a listed player. With an empty
  // list the name stays empty.
  if (ValidPlayer(select)) CopyText(g_chosenStem, sizeof g_chosenStem, g_players[size_t(select)].stem);
  // Shown at once, also under a message that holds the frame steps back.
  SyncWithSelection();
  if (!g_firstUnreadable.empty()) ShowMessage(std::string(GetLangString(kStrPlayerFileUnreadable)) + "\n" + g_firstUnreadable);
  // 5.
  InitLog("done InitPlayerSelect\n");
  InitLog("^^^^^^^^^^^^^^^^^^^^^\n");
  return true;
}

void UninitPlayerSelect() {
  // The message box is not owned by this screen, so a message left open would outlive the profiles
  // it speaks of.
  if (g_messageBox && g_messageBox->IsOpen()) g_messageBox->SetText(nullptr);
  for (auto& b : g_buttons) b.reset();
  g_playerList.reset();
  g_nameField.reset();
  g_clubField.reset();
  g_countryList.reset();
  g_compassList.reset();
  g_compassTypeList.reset();
  g_modelList.reset();
  g_skinList.reset();
  ReleaseModels();
  g_players.clear();
  g_damaged.clear();
  ReleasePicture(&g_desktop);
  g_device = nullptr;
}

// Works in memory only: the new entry has no stem and no file until SavePlayer succeeds.
void NewPlayer() {
  g_players.push_back(PlayerEntry());
  g_damaged.push_back(false);
  g_playerList->AddItem("");
  // Has to be read before g_shownIndex is moved to the new row below.
  g_previousSelection = g_shownIndex;
  g_playerList->SetSelection(int(g_players.size()) - 1);
  g_shownIndex = int(g_players.size()) - 1;
  // Country and model keep their choice: an empty name selects nothing.
  FillFields(g_players.back());
}

bool SavePlayer(bool isNew) {
  // 1.
  const int sel = Selected();
  if (!ValidPlayer(sel)) return false;
  // All changes go into this copy, so a failed save leaves g_players as it was and the editor open
  // with the typed text.
  PlayerEntry e = g_players[size_t(sel)];
  // 2.
  if (isNew) {
    // Only a new player gets a stem. Renaming an existing one changes the name inside the file,
    // while the file and its stem stay.
    const std::string stem = NewPlayerStem(g_nameField->text.c_str());
    if (stem.empty()) {
      ShowMessage(GetLangString(kStrPlayerBadName));
      return false;
    }
    CopyText(e.stem, sizeof e.stem, stem.c_str());
  }
  // 3.
  CopyText(e.name, sizeof e.name, g_nameField->text.c_str());
  CopyText(e.club, sizeof e.club, g_clubField->text.c_str());
  CopyText(e.country, sizeof e.country, g_countryList->GetSelectedName());
  CopyText(e.model, sizeof e.model, g_modelList->SelectedText());
  // The reverse of RebuildSkinList: row 0 is stored as "default", and the row "red" as "_red".
  if (g_skinList->selection == 0)
    CopyText(e.skin, sizeof e.skin, "default");
  else
    CopyText(e.skin, sizeof e.skin, (std::string("_") + g_skinList->SelectedText()).c_str());
  // A list without a selection gives -1, which would wrap to 255 in the byte; the lower bound
  // makes it 0.
  e.compass = uint8_t(std::clamp(g_compassList->selection, 0, 2));
  e.compassType = uint8_t(std::max(0, g_compassTypeList->selection));
  // 4.
  if (!WritePlayerProfile(e, g_compassList->SelectedText(), g_compassTypeList->SelectedText(), isNew)) {
    ShowMessage(GetLangString(kStrPlayerSaveFailed));
    return false;
  }
  // Reached only once the file is written, so memory does not get ahead of the disk.
  g_players[size_t(sel)] = e;
  g_damaged[size_t(sel)] = false;
  return true;
}

void DeletePlayerCallback(int button) {
  // Button 0 is the first one given to SetTwoButtons, Delete; any other answer leaves the profile
  // alone.
  if (button != 0) return;
  const int index = ValidPlayer(g_shownIndex) ? g_shownIndex : Selected();
  if (!ValidPlayer(index)) return;
  // Copied, because the entry it comes from is erased below and the stem is compared after that.
  const std::string stem = g_players[size_t(index)].stem;
  if (!DeletePlayerFile(stem.c_str())) InitLog("player file [players/%s.txt] was not there to delete\n", stem.c_str());
  g_players.erase(g_players.begin() + index);
  g_damaged.erase(g_damaged.begin() + index);
  // The same row now holds the next profile: after deleting row 1 of four, the old row 2 is
  // selected. g_shownIndex is reset below because the number alone would not show that change.
  RefillPlayerList(index);
  g_shownIndex = -1;
  // The state machine must not keep a player whose file is gone.
  if (strcasecmp(g_chosenStem, stem.c_str()) == 0) {
    const int now = Selected();
    CopyText(g_chosenStem, sizeof g_chosenStem, ValidPlayer(now) ? g_players[size_t(now)].stem : "");
  }
}

// While the message box is busy the frame ends early, so nothing behind it takes input. The clicks
// of all buttons are collected before any is acted on, because the actions change the mode that
// later ones test.
int FrameMovePlayerSelect(gfx::Device*, float dt) {
  if (!g_playerList) return 0;
  // 1.
  if (g_messageBox && g_messageBox->Update(dt)) return 0;
  // 2., 3.
  SyncWithSelection();
  // 4.
  if (g_editing && g_modelList->selection != g_lastModelIndex) {
    g_lastModelIndex = g_modelList->selection;
    // An edited profile gets its stored skin back if the newly chosen model has one of that name.
    // For a new player g_shownIndex is -1, so the list starts at entry 0.
    RebuildSkinList(ValidPlayer(g_shownIndex) ? g_players[size_t(g_shownIndex)].skin : "");
  }
  // 5.
  g_nameField->Update();
  g_playerList->Update();
  g_clubField->Update();
  g_compassTypeList->Update();
  g_compassList->Update();
  g_countryList->Update();
  g_skinList->Update();
  g_modelList->Update();
  int clicked[kButtonCount];
  for (int b = 0; b < kButtonCount; ++b) clicked[b] = g_buttons[b]->Update(dt) == kClickClicked;
  // 6.
  if (clicked[kSave] && g_editing && !g_nameField->text.empty()) {
    if (SavePlayer(g_creating)) {
      // Selected() is evaluated before the refill clears the list, so the row survives. The refill
      // is needed because the name may have changed.
      RefillPlayerList(Selected());
      g_editing = g_creating = false;
      g_shownIndex = -1;
    }
  }
  // 7.
  if (clicked[kCancel] && g_editing) CancelEditing();
  // 8.
  if (clicked[kChoose] && !g_editing && ValidPlayer(Selected())) {
    CopyText(g_chosenStem, sizeof g_chosenStem, g_players[size_t(Selected())].stem);
    return 1;
  }
  // 9.
  if (clicked[kEdit] && !g_editing) {
    g_editing = true;
    g_focusWidget = g_nameField.get();
  }
  // 10.
  if (clicked[kNew] && !g_editing && int(g_players.size()) < kMaxPlayerEntries) {
    NewPlayer();
    g_creating = g_editing = true;
    g_focusWidget = g_nameField.get();
    // Undoes the index set by NewPlayer: no stored profile stands behind the fields, so a change
    // of model must not look for its skin.
    g_shownIndex = -1;
  }
  // 11.
  if (clicked[kDelete] && !g_editing && g_messageBox) {
    // Only asks; the profile goes later, when the message box calls DeletePlayerCallback.
    g_messageBox->Setup(ScaleX(kCharW), ScaleY(kCharH), ScaleY(kSpacing), false, DeletePlayerCallback);
    g_messageBox->SetText(GetLangString(kStrPlayerDeleteQuestion));
    g_messageBox->SetTwoButtons(GetLangString(kStrDelete), GetLangString(kStrCancel));
  }
  // 12.
  if (g_keyPressed[kEscape]) {
    PlayClickSound();
    // Escape goes back one level at a time: out of the editor first, and out of the screen only
    // when nothing is being edited.
    if (!g_editing) return -1;
    CancelEditing();
    return 0;
  }
  // 13.
  return 0;
}

void RenderPlayerSelect(gfx::Device* d, float dt, int, int) {
  if (!d || !g_playerList) return;
  // 1.
  BeginScreen(d);
  beginText2DBatch(d);
  blit2DTextureFull(d, g_desktop, {0, 0, g_screenWidth, g_screenHeight}, 0xFFFFFFFFu, 0, nullptr);
  // 2.
  if (ModelEntry* m = ChosenModel(); m && m->model.frameCount > 0) {
    // The background is still waiting in the batch. Without this flush it would be drawn after the
    // model and cover it.
    flushText2DBatch(d);
    d->SetTransform(gfx::kTransformProjection, gfx::MatrixPerspectiveFovLH(45 * kPi / 180, 1.33f, 0.2f, 100));
    const gfx::Matrix view = gfx::MatrixLookAtLH({-1, 0, -6}, {-1, 0, 0}, {0, 1, 0});
    d->SetTransform(gfx::kTransformView, view);
    d->SetTransform(gfx::kTransformWorld, gfx::Matrix::Identity());
    SetSavedViewMatrix(view);
    SetSavedWorldMatrix(gfx::Matrix::Identity());
    // The model needs depth testing for its own surfaces; it is switched off again below so that
    // the flat widgets are drawn in call order.
    d->SetRenderState(gfx::kRsZEnable, 1);
    d->SetRenderState(gfx::kRsZWriteEnable, 1);
    m->model.x = 1.25f;
    m->model.y = -1.8f;
    m->model.z = 0;
    m->model.yaw = kPi / 2;
    m->model.pitch = m->model.roll = 0;
    SetModelLight(kPi / 2, 10);
    const int skin = g_skinList->selection;
    // A model without pictures, or a selection of -1, gives a null texture instead of an index out
    // of range.
    gfx::Texture* tex = skin >= 0 && skin < int(m->skinTextures.size()) ? m->skinTextures[size_t(skin)] : nullptr;
    m->model.Animate(&m->anim, m->anim.speed, dt, false, false, tex);
    d->SetTransform(gfx::kTransformWorld, gfx::Matrix::Identity());
    d->SetRenderState(gfx::kRsZEnable, 0);
    d->SetRenderState(gfx::kRsZWriteEnable, 0);
  }
  // 3.
  for (int b = 0; b < kButtonCount; ++b) g_buttons[b]->Draw(d);
  const ScreenRect panel = DesignRect(55, 20, 420, 200);
  if (!g_editing) FillRect(d, panel, kPanelColour);
  drawFrame(d, nullptr, panel, ScaleX(2), kPanelColour, kEdgeAll, 0);
  const uint32_t labels[4] = {kStrPlayerName, kStrPlayerClub, kStrPlayerCountry, kStrPlayerCompass};
  // The labels start at 30, 60, 90 and 120, each 3 below the top of its row, which is the spacing
  // inside the row boxes.
  for (int i = 0; i < 4; ++i) Text(d, GetLangString(labels[i]), 60, 30 + 30 * i, kCharW, kCharH, kLabelColour);
  g_clubField->Draw(d);
  g_compassList->Draw(d);
  g_compassTypeList->Draw(d);
  g_countryList->Draw(d);
  if (gfx::Texture* flag = GetFlagTexture(g_countryList->GetSelectedName()))
    blit2DTextureFull(d, flag, DesignRect(330, 87, 360, 105), 0xFFFFFFFFu, 0, nullptr);
  g_nameField->Draw(d);
  // Where widgets overlap, the later one is on top, so the model list must follow the skin list
  // below it. The player list comes last of all.
  g_skinList->Draw(d);
  g_modelList->Draw(d);
  g_playerList->Draw(d);
  // 4.
  if (g_messageBox) g_messageBox->Draw(d);
  endText2DBatch(d);
  // Drawn after the batch has ended, so the cursor lies over the widgets and the message box.
  DrawMouseCursor(nullptr, 24, 24, 0, 0, 0xFFFFFFFFu, nullptr);
}

void GetPlayerSelectName(char* out, size_t size) {
  if (!out || size == 0) return;
  CopyText(out, unsigned(size), g_chosenStem);
}

int GetPlayerCount() { return int(g_players.size()); }
// The pointer leads into g_players and holds only until a profile is added or deleted or the list
// is loaded again.
const PlayerEntry* GetPlayerEntry(int i) { return ValidPlayer(i) ? &g_players[size_t(i)] : nullptr; }
int GetPlayerListSelection() { return Selected(); }
int GetHighestCredits() { return g_highestCredits; }
int GetModelCount() { return int(g_models.size()); }
const char* GetModelName(int i) { return ModelAt(i) ? ModelAt(i)->name : ""; }
int GetModelSkinCount(int i) { return ModelAt(i) ? int(ModelAt(i)->skinNames.size()) : 0; }
const char* GetModelSkinName(int model, int skin) {
  const ModelEntry* m = ModelAt(model);
  return m && skin >= 0 && skin < int(m->skinNames.size()) ? m->skinNames[size_t(skin)].c_str() : "";
}
bool PlayerSelectEditing() { return g_editing; }
// Also false before InitPlayerSelect and after UninitPlayerSelect, when the button pointers are
// null.
bool PlayerSelectButtonEnabled(int b) {
  return b >= 0 && b < kButtonCount && g_buttons[b] && g_buttons[b]->enabled && g_buttons[b]->visible;
}

void InstallPlayerSelectScreen() {
  ScreenHooks hooks;
  hooks.init = ScreenInit;
  hooks.frameMove = ScreenFrameMove;
  hooks.render = ScreenRender;
  hooks.uninit = ScreenUninit;
  SetScreenHooks(GS_PLAYER_SELECT, hooks);
  // Registers the function, not the text, so the state machine gets the name as it stands at the
  // time of the call.
  g_stateHandover.playerSelectName = HandoverName;
}
