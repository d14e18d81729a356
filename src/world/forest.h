// The map's forest: trees grown at race loading on a rotated, jittered grid inside each
// terrain triangle from its two forest layers, plus the single trees of map.trees, all
// filed in the tree grid. The undergrowth is placed here too, around the viewer only.
#pragma once

struct TinTriangle;
struct TinPoint;

// The loading screen: progress 0..1 through the terrain entries.
using ForestProgressFn = void (*)(float fraction);
void SetForestProgressHook(ForestProgressFn fn);

// Makes the tree grid over the terrain, adds map.trees and grows every triangle's forest.
void BuildForest(const char* mapFolder, int archiveSlot);
// Adds the trees of "<map folder>/map.trees" (optional) to the tree grid.
void LoadMapTrees(const char* mapFolder, int archiveSlot);
// Adds the trees of one triangle's two forest layers; the same triangle always grows the
// same trees.
void GrowTriangleForest(const TinTriangle* triangles, const TinPoint* points, int index);

// Empties the undergrowth and grows plants on every triangle near the viewer and inside the
// view wedge.
void ScatterNearPlants();
// Grows the plants of one triangle: a grid of spots whose plants follow from each spot's
// position alone.
void ScatterTrianglePlants(const TinTriangle* triangles, const TinPoint* points, int index);
