// The 162 unit vectors that MD2 frames and .mdn files index.
#pragma once

constexpr int kMd2NormalCount = 162;
extern const float kMd2Normals[kMd2NormalCount][3];
