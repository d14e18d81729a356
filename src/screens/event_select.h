// The event select screen (GS_EVENT_SELECT): the catalogue's events in a list, the chosen
// event's description, picture and day points, the player's credits; events that need more
// credits than the player has are grey and cannot be chosen.
#pragma once
#include <cstddef>

namespace gfx {
class Device;
}

// eventName: the event path of the previous choice, without extension; it is preselected.
bool InitEventSelect(gfx::Device* device, const char* playerName, const char* eventName);
bool UninitEventSelect();
void RenderEventSelect(gfx::Device* device, int width, int height);
// 1 continue, -1 back, 0 stay.
int FrameMoveEventSelect(gfx::Device* device, float dt);
// Reads the description lines, the day points and the picture of an event file.
bool LoadEventDescription(gfx::Device* device, const char* path);
// The selected event's file path without its extension; empty without events.
void GetEventSelectName(char* out, size_t size);

// Read access for the tests and the drawing.
int GetEventSelectIndex();
int GetEventSelectCredits();
int GetEventSelectDayPoints(int day);  // day 1 .. 7; -1 beyond the event's days
const char* GetEventSelectLine(int k);  // 0 .. 18
bool EventSelectHasPicture();
bool EventSelectContinueEnabled();
int GetEventSelectScroll();

// Puts the screen into the state machine's table for GS_EVENT_SELECT.
void InstallEventSelectScreen();
