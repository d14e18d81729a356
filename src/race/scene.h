// One frame of the race as the player sees it: the view wedge, the sky, the terrain, the
// runner with its stencil shadow, night fog, the mirrored water, then the race display.
#pragma once

// embedded: the caller owns the frame (no runners, no sounds, no in-race display);
// noPlayer: the local runner is not drawn and the map is down; cameraFromMatrix: the eye
// comes from the saved world matrix and the caller has set the frame up.
void RenderTin3D(int w, int h, float dt, bool embedded, bool noPlayer, bool cameraFromMatrix);

// The world loading's reset: caches far away, ambient timer at 20 s, no ambient sound.
void ResetScene();
void ReleaseSceneSounds();

// The visible-tree list follows the eye (the view wedge must be set for it): rebuilt when the
// eye moved more than a thirtieth of the tree distance or turned by more than pi / 8 since
// the last rebuild. True, and g_treeListRebuilt set, in a frame that rebuilt it.
bool RefreshVisibleTrees(const float eye[3], float heading);
// The trees' depths along the view direction, then far to near.
void SortVisibleTrees(const float eye[3]);
