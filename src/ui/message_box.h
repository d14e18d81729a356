// The modal question or notice over a screen: a grey panel in the middle with lines of
// text and one or two buttons. While it shows a message it takes the focus and the capture
// every frame, so every other widget is idle; a click closes it and then hands the button's
// index to the result function, which may open it again.
#pragma once
#include <cstdint>
#include <string>

#include "ui/gui_button.h"

class MessageBox {
 public:
  using ResultFunction = void (*)(int button);

  MessageBox() = default;

  void Setup(int charWidth, int charHeight, int spacing, bool whiteCaptions, ResultFunction result);
  // Shows the message and places the panel; null closes the box.
  void SetText(const char* text);
  // Call after SetText: the buttons sit at the bottom of its panel.
  void SetOneButton(const char* caption);
  void SetTwoButtons(const char* first, const char* second);
  // 1 while a message is shown (also on the frame that closes it), else 0.
  int Update(float dt);
  bool IsOpen() const { return held && !text.empty(); }
  void Draw(gfx::Device* device);

  ScreenRect rect;
  int charWidth = 1, charHeight = 1, spacing = 0;
  bool whiteCaptions = false;
  bool held = false;  // a text buffer is held; a close frees it
  std::string text;
  int lineCount = 0;
  int longestLine = 0;
  GuiButton buttons[4];
  int buttonCount = 0;
  ResultFunction result = nullptr;

 private:
  void SetUpButton(int index, const ScreenRect& r, const char* caption);
};

// The one box, created by Common::Init and deleted by Common::Uninit.
extern MessageBox* g_messageBox;
