// The in-race menu over the dimmed scene, opened with Escape: continue or quit (with a
// question first) in a solo race; new course, own route, restart, leg length, leg count
// and leave in a quick leg; continue, go to the review or leave in a network race.
#pragma once
#include <cstdint>

namespace gfx {
class Device;
}
class MessageBox;

enum InGameMenuMode : int32_t { kMenuSolo = 0, kMenuQuickLeg = 1, kMenuNetwork = 2 };

// Once per race: the mode's items, the first one highlighted.
bool OpenInGameMenu(gfx::Device* device, int mode);
// 0 stay, -1 leave the race, 2 give up and go to the course review.
int FrameMoveInGameMenu(float dt);
void RenderInGameMenu(gfx::Device* device, float dt, int width, int height);
// The quit question's answer: the first button quits on the menu's next frame.
void InGameMenuConfirm(int button);

int GetInGameMenuHighlight();
int GetInGameMenuItemCount();
// The quit question; its own box, so that the race's message box does not hold the race.
MessageBox& GetInGameMenuQuestion();
// The caption of an item as drawn (with its band name or count).
void GetInGameMenuCaption(int item, char* out, int size);
// White, or grey for the spent show-path item.
uint32_t GetInGameMenuItemColour(int item);
