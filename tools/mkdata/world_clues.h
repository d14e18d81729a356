// Cell numbers of the control description atlases (misc/cluec.tga 4 x 3, misc/clued.tga and
// misc/clueg.tga 8 x 8, misc/cluee.tga 4 x 5) that the generated courses use, as the
// interface art lays them out (map_images.cpp). Cell 0 of every atlas is blank.
#pragma once

namespace mkdata::world::clue {

// Column C: which of several similar features.
enum : int { kCNorth = 1, kCNorthEast, kCEast, kCSouthEast, kCSouth, kCSouthWest, kCWest, kCNorthWest, kCUpper,
             kCLower, kCMiddle };

// Columns D and F (F below 100): the feature, or in F a combination.
enum : int {
  kDSpur = 1, kDReEntrant, kDEarthBank, kDKnoll, kDDepression, kDPit, kDGully, kDCliff, kDBoulder,
  kDBoulderField, kDStonyGround, kDLake, kDPond, kDStream, kDDitch, kDMarsh, kDSpring, kDWell,
  kDOpenLand, kDClearing, kDThicket, kDVegetationBoundary, kDDistinctTree, kDRootStock, kDPath,
  kDPathJunction, kDBridge, kDFence, kDStoneWall, kDBuilding, kDRuin, kDTower, kDCairn,
  kDCrossingPoint, kDForestCorner, kDCopse,
  kFCrossing = 49, kFJunction = 50
};

// Column E: appearance.
enum : int { kELow = 1, kEShallow, kEDeep, kEOvergrown, kEOpen, kERocky, kEMarshy, kESandy, kENeedleLeaved,
             kEBroadLeaved, kERuined };

// Column F from 100 on: a dimension of (code - 100) / 10 metres.
constexpr int Dimension(double metres) { return 100 + int(metres * 10 + 0.5); }

// Column G: where the flag hangs. Rows of eight directions (N, NE, E, SE, S, SW, W, NW).
enum : int { kGTop = 1, kGBeneath, kGBetween, kGBend, kGUpperPart, kGLowerPart, kGEnd,
             kGSide = 8, kGEdge = 16, kGPart = 24, kGCornerInside = 32, kGCornerOutside = 40, kGTip = 48,
             kGFoot = 56 };

}  // namespace mkdata::world::clue
