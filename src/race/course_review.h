// The course review: after a race, and from course select for the stored runs of a
// course, every recorded route of the course is replayed over the map. This module holds
// the review's state, its start and end, the replay clock and everything the user does;
// review_display draws it.
#pragma once
#include <cstdint>
#include <vector>

namespace gfx {
class Device;
}

// reviewFlags of the options, field by field.
struct ReviewFlagFields {
  bool follow = true;
  bool rotate = true;
  bool names = false;
  int content = 0;     // 0 Split Times, 1 Total Times, 2 Splits + Total, 3 None
  int spacing = 0;     // 0 Fixed, 1 Time, 2 Dist
  int view = 0;        // 0 Full Course, 1 Single Leg, 2 Comments
  int lines = 1;       // 0 no trails, 1 current leg, 2 whole routes
  int speedShift = 1;  // speed = 1 << speedShift
  int colourMode = 0;  // SetRouteColourMode value
  bool rankShown = false;
  bool rankColour = false;
};
// Fields out of their range (an options file written elsewhere) read as their defaults.
ReviewFlagFields DecodeReviewFlags(uint32_t flags);
uint32_t EncodeReviewFlags(const ReviewFlagFields& f);

enum ReviewDivider { kDividerNone = 0, kDividerUpper, kDividerLower, kDividerVertical };

struct ReviewState {
  float t = 0;  // race seconds
  int selected = 0;
  bool playing = true;
  int speed = 2;
  float mapX = 0, mapZ = 0;
  float headingCur = 0, headingTarget = 0;
  float zoomCur = 1, zoomTarget = 1;
  float camTarget[3] = {0, 0, 0};
  float yawCur = 0, yawTarget = 0, pitchCur = 0, pitchTarget = 0;
  float viewCur = 1, viewTarget = 1;
  float tableScale = 1;
  bool tableFitted = false;
  ReviewFlagFields flags;
  bool resultsShown = false;
  bool resultsAvailable = false;
  bool listOpen = false, listOpenRequest = false;
  bool mapDrag = false, viewDrag = false, tableDrag = false;
  int dragMouseX = 0, dragMouseY = 0;
  float dragHeading = 0;
  int dragRowScroll = 0, dragColScroll = 0;
  int divider = kDividerNone;
  float splitX = 0.65f, splitY1 = 0.5f, splitY2 = 0.7f;
  bool leaveRequest = false;
  bool worldLoaded = false;
  float loadProgress = 0;
  bool loading = false;
  float endCountdown = 5;
  bool dimFinished = false;
  int rowScroll = 0, colScroll = 0;
  int lastSortColumn = -1;
  int hoveredRoute = -1;
};

ReviewState& GetReviewState();
bool IsCourseReviewReady();

bool InitCourseReview(gfx::Device* device);
// Safe to call twice: a review that loaded its own world is released once.
void uninitCourseReview();
bool InvalidateCourseReview();
bool RestoreCourseReview(gfx::Device* device);
// Empty event, day and course (course select, network games): no results board, and
// deleting reloads the pattern given to SetReviewSource.
void ResetCourseReview(gfx::Device* device, const char* eventPath, const char* day, const char* courseName,
                       int endTime);
// The LoadRoutes pattern that filled the route table, and the event folder and day whose
// world the 3-D view loads.
void SetReviewSource(const char* pattern, const char* eventPath, const char* day);
const char* GetReviewRoutePattern();
// 0 stay, -1 leave.
int FrameMoveCourseReview(gfx::Device* device, float dt);
void SetReviewLegCamera(int leg);
bool LoadReviewWorld();
void ReviewLoadProgress(gfx::Device* device, float fraction);
void DeleteReviewRoute(int button);
// The route list dialog's background from the back buffer as RGB rows, top row first.
bool MakeReviewSnapshot(gfx::Device* device, const std::vector<uint8_t>& rgb, int width, int height);
// 1 accepted, -1 cancelled, 0 still open.
int UpdateReviewFilters(float dt);

// The steps of the frame that tests drive one by one.
// The replay clock: catch-up in network games, else playback (solo stops at the longest).
void AdvanceReviewClock(ReviewState* s, float dt, float longest, bool network, int selectedEnd, bool selectedDone);
// The play/pause button: pausing at the end rewinds to 0.
void ToggleReviewPlay(ReviewState* s, float longest);
// A dedicated server's wait for every player's done mark, then five seconds down in the
// chat: true when the review should end.
bool DedicatedServerCountdown(float dt);
float PreviousSplitTime(int slot, float t);
float NextSplitTime(int slot, float t);
// Divider drags: fractions of the screen; the other divider is pushed to keep a gap of 0.1.
void DragUpperDivider(float y, float* y1, float* y2);
void DragLowerDivider(float y, float* y1, float* y2);
float ClampVerticalDivider(float x, int screenWidth);
// Time offsets and shown ranges of every route for the view and lines mode.
void ApplyReviewShownParts(ReviewState* s);
