// Quick legs: a short race on a course made up on the spot from the controls of a day (its
// controllist.txt and every course file of the day), drawn leg by leg with a preference for
// legs of the chosen length band that do not turn back.
#pragma once
#include <vector>

#include <glm/vec3.hpp>

struct QLControlEntry {
  float x = 0, z = 0;
  char code[20] = "";  // five integers separated by commas
};

// The pool of the loaded quick-leg day.
extern std::vector<QLControlEntry> qlControl;

constexpr int kQLMaxControls = 50;
constexpr int kQLDrawableEntries = 500;  // only the first entries of the pool are drawn from

// Fills the pool; false outside a quick leg or when the day holds no course file.
bool LoadQLControlList(const char* eventFolder, const char* day);
void FreeQLControlList();
// Appends an entry unless one already lies within 0.01 in both x and z.
void AddQLControl(float x, float z, const char* code);
// Draws a new course from the pool into g_course and starts it. A draw of fewer than two
// controls cannot be run: it is refused with a log line and the old course stays.
bool MakeRandomQLCourse();
// Appends one weighted random pick to chosen[0..k-1]; false when no entry has weight.
bool PickNextQLControl(int* chosen, int k, float shortest, float longest);
// Puts the runner at the first control and starts the short countdown.
void StartQuickLeg();
glm::vec3 ControlToVec3(const QLControlEntry& e);

// The leg-length band's shortest and longest good leg; bands outside 0..2 read as band 0.
void QuickLegBand(int band, float* shortest, float* longest);
