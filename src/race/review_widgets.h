// The course review's widgets and button images, shared by its input and drawing halves.
#pragma once
#include <string>

#include "ui/gui_button.h"
#include "ui/gui_check_box.h"
#include "ui/gui_drop_list.h"
#include "ui/gui_image_button.h"
#include "ui/gui_scroll_bar.h"

namespace gfx {
class Texture;
}

// The button images, in their loading order.
enum ReviewImage {
  kImgPlay,
  kImgPause,
  kImgPrev,
  kImgNext,
  kImgZoomPlus,
  kImgZoomMinus,
  kImg1x,
  kImg2x,
  kImg4x,
  kImgRotR,
  kImgRotL,
  kImgFollow,
  kImgRotate,
  kImgNames,
  kImgFollowNo,
  kImgRotateNo,
  kImgNamesNo,
  kImgTrash,
  kImgResults,
  kImgLines,
  kImgLinesNo,
  kImgLinesCur,
  kImgRankAll,
  kImgRankVis,
  kImgRankCol,
  kReviewImageCount
};

// Control bar buttons, left to right.
enum ReviewControl {
  kCtlSpeed,
  kCtlPrev,
  kCtlNext,
  kCtlPlay,
  kCtlZoomIn,
  kCtlZoomOut,
  kCtlRotRight,
  kCtlRotLeft,
  kCtlFollow,
  kCtlRotate,
  kCtlNames,
  kCtlLines,
  kControlCount
};

constexpr int kHeaderButtons = 40;
constexpr int kMaxHeaderLegs = 38;

struct ReviewWidgets {
  gfx::Texture* images[kReviewImageCount] = {};
  gfx::Texture* snapshot = nullptr;
  GuiImageButton control[kControlCount];
  GuiImageButton results, rankShown, rankColour, tableZoomIn, tableZoomOut, trash;
  GuiButton routeList, exit, done, view3d;
  GuiCheckBox on3d;
  GuiDropList viewList{4, 64}, contentList{4, 64}, spacingList{4, 64}, ratingList{6, 64};
  GuiButton header[kHeaderButtons];
  int headerLeg[kHeaderButtons] = {};  // leg of each header button, 0 for "#" and name
  GuiScrollBar rowScroll, colScroll;
  GuiTooltip tableTip;
  // The route list dialog.
  GuiButton accept, cancel, all, none, firstRun;
  GuiDropList colouring{4, 64};
  GuiScrollBar listScroll;
  std::string comment;  // the selected route's comment (comments are not edited here)
  int charW = 8, charH = 10, spacing = 3;
};

ReviewWidgets& GetReviewWidgets();
