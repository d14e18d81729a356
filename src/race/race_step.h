// The race's frame step: the countdown with its beeps, the race clock, punching controls
// and the finish, the end of the race, the runner's or the map's movement, and the race
// keys; the frame goes to the in-race menu or the course review while they are up.
#pragma once
#include <cstddef>
#include <cstdint>

namespace gfx {
class Device;
}
struct RunnerMotion;
struct CourseControl;

// 0 stay, -1 the race is left.
int FrameMoveTin3D(gfx::Device* device, float dt);
// Once per race: the race ends for this runner and the course review takes the frame.
void QuitToCourseReview();
void SetRaceStateLeaving();

// The world loading's reset of the step: countdown, timers, messages and map flags.
void ResetRaceStep();

// The map is held up; the map fills the screen (map mode sets both).
extern uint8_t g_mapInHand;
extern uint8_t g_mapMode;
extern uint8_t g_showPath;  // quick leg: the runner's own route on the map
extern float g_lastPunchTime;
// "Control %d" or "Finished" while the timer is positive.
extern char g_hudCentreMessage[100];
extern float g_hudCentreTimer;
float GetLastCountdownSecond();
float GetEndTimer();
// The network race's chat window: shown, and taking the keys.
bool IsChatShown();
bool IsChatInputActive();

// Squared 3-D distance below 1, or below 4 at the finish.
bool WithinPunchRadius(const RunnerMotion& runner, const CourseControl& control, bool isFinish);

// The countdown text: a translated format that must hold exactly one integer conversion
// (%d or %i, with flags and a width) besides literal "%%"; any other format gives false
// and the number alone.
bool FormatCountdownText(char* out, size_t size, const char* format, int seconds);
