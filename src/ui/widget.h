// What every widget shares: the focus and capture globals, the click codes, the editing
// keys, and the small drawing and sound helpers. Widgets are plain classes without a common
// base; the globals hold a widget's address, which is all that is ever compared.
#pragma once
#include <string>
#include <cstdint>

#include "ui/text2d.h"

// The widget that receives the keyboard, and the one that owns the mouse; while a capture
// is set every other widget ignores the mouse. Both null at start, cleared by every state
// change.
extern const void* g_focusWidget;
extern const void* g_captureWidget;

// Click codes of GuiButton::Update and GuiImageButton::Update.
enum ClickCode {
  kClickNone = 0,
  kClickPressed = 1,        // the left button went down inside; focus and capture taken
  kClickHeld = 2,           // held after a press inside, mouse inside
  kClickClicked = 3,        // released inside after a press inside
  kClickReleasedOutside = 4,
};

// Key codes the editing widgets read.
namespace dik {
constexpr int kBackspace = 14;
constexpr int kEnter = 28;
constexpr int kHome = 199;
constexpr int kUp = 200;
constexpr int kLeft = 203;
constexpr int kRight = 205;
constexpr int kEnd = 207;
constexpr int kDown = 208;
constexpr int kDelete = 211;
}  // namespace dik

// Another widget holds the capture, so this one must ignore the mouse.
inline bool CaptureHeldByOther(const void* widget) { return g_captureWidget && g_captureWidget != widget; }
// Disabling (or hiding, where the widget says so) the focused widget frees both globals.
void ReleaseFocusOf(const void* widget);
void ClearFocusAndCapture();
// Lines of a text split at '\n', and the characters of its longest line.
void MeasureTextLines(const std::string& text, int* lineCount, int* longestLine);
// The press of a push-type widget: a left press inside takes focus and capture (pressed),
// held inside it stays (held), and the release ends it: clicked inside, released outside.
int TrackPress(const void* widget, bool inside, bool* pressed);
// The mouse is free for this widget's hover look: focus and capture both null or this one.
bool HoverAllowed(const void* widget);

// The key went down this frame or repeats.
bool KeyDownOrRepeat(int key);
// The click sound as a secondary segment, when it loaded.
void PlayClickSound();

// Each channel ((c + 1) * m) >> 8.
uint32_t ModulateColour(uint32_t colour, uint32_t by);
// White with the alpha of the caret pulse: trunc((sin(10 t) + 2) * scale) at game time t.
uint32_t PulseColour(uint32_t rgb, float scale);
// Metrics divide sizes, so none of them may be below one.
inline int AtLeastOne(int v) { return v < 1 ? 1 : v; }

// A cached texture of group 0 by its path (loaded by the common resources).
gfx::Texture* CommonCachedTexture(const char* path);
// A flat fill with the default texture, and a frame of the given thickness.
void FillRect(gfx::Device* device, const ScreenRect& rect, uint32_t colour);
void FillAndFrame(gfx::Device* device, const ScreenRect& rect, uint32_t fill, uint32_t frame, uint32_t edges);
