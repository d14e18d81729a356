// Cell numbers of the control description atlases (misc/cluec.tga 4 x 3, misc/clued.tga and
// misc/clueg.tga 8 x 8, misc/cluee.tga 4 x 5) that the generated courses use. Cell 0 of every
// atlas is blank. The numbering follows the order of the usual description symbol list.
#pragma once

namespace mkdata::world::clue {

// Column C: which of several similar features.
enum : int { kCNorthern = 1, kCNorthEastern, kCEastern, kCSouthEastern, kCSouthern, kCSouthWestern,
             kCWestern, kCNorthWestern, kCUpper, kCLower, kCMiddle };

// Columns D and F (F below 100): the feature.
enum : int {
  kDTerrace = 1, kDSpur, kDReEntrant, kDEarthBank, kDQuarry, kDEarthWall, kDGully, kDSmallGully,
  kDHill, kDKnoll, kDSaddle, kDDepression, kDSmallDepression, kDPit, kDBrokenGround, kDAntHill,
  kDCliff, kDRockPillar, kDCave, kDBoulder, kDBoulderField, kDBoulderCluster, kDStonyGround,
  kDBareRock, kDNarrowPassage,
  kDLake, kDPond, kDWaterhole, kDRiver, kDWatercourse, kDNarrowMarsh, kDMarsh, kDFirmGround,
  kDWell, kDSpring, kDWaterTank,
  kDOpenLand, kDSemiOpenLand, kDForestCorner, kDClearing, kDThicket, kDLinearThicket,
  kDVegetationBoundary, kDCopse, kDDistinctTree, kDTreeStump,
  kDRoad, kDPath, kDRide, kDBridge, kDPowerLine, kDPylon, kDTunnel, kDStoneWall, kDFence,
  kDCrossingPoint, kDBuilding, kDPavedArea, kDRuin, kDPipeline, kDTower, kDShootingPlatform, kDCairn
};

// Column E: appearance.
enum : int { kEShallow = 1, kEDeep, kEOvergrown, kEOpen, kERocky, kEMarshy, kESandy, kENeedleLeaves,
             kEBroadLeaves, kERuined };

// Column F from 100 on: a dimension of (code - 100) / 10 metres.
constexpr int Dimension(double metres) { return 100 + int(metres * 10 + 0.5); }

// Column G: where the flag hangs. Sides, edges, parts and outside corners run through the
// eight compass directions from north clockwise.
enum : int { kGSide = 1, kGEdge = 9, kGPart = 17, kGCornerInside = 25, kGCornerOutside = 33,
             kGTip = 41, kGEnd = 49, kGUpperPart = 57, kGLowerPart, kGTop, kGFoot, kGBeneath,
             kGCrossing, kGJunction };

}  // namespace mkdata::world::clue
