// The participants of a network game as each machine sees them, and the remote runners:
// the snapshot of the local runner that is sent, the bit-packed runner state (position
// quantised to the map's boundary rectangle, velocity, heading, progress), dead reckoning
// between two updates, their models and drawing, and the recording of their routes.
#pragma once
#include <cstdint>

#include "models/md2_model.h"
#include "platform/sockets.h"

struct BitStream;
struct RunnerMotion;

constexpr int kNetNameSize = 33;
constexpr int kNetClubSize = 33;
constexpr int kNetCountrySize = 65;
constexpr int kNetModelSize = 50;
constexpr int kNetSkinSize = 50;
constexpr float kNetVelocityLimit = 30.0f;

struct NetPlayer {
  NetPlayer();
  ~NetPlayer();
  NetPlayer(const NetPlayer&) = delete;
  NetPlayer& operator=(const NetPlayer&) = delete;
  // Takes over the whole record, models included; `other` is left fresh.
  void MoveFrom(NetPlayer& other);
  void Clear();

  uint8_t used;
  uint8_t listed;
  plat::SockAddrIn peerAddress;
  char name[kNetNameSize];
  char club[kNetClubSize];
  char country[kNetCountrySize];
  char model[kNetModelSize];
  char skin[kNetSkinSize];
  uint32_t colour;
  float lastPacketTime;
  uint8_t status;
  uint8_t loaded;
  uint8_t outOfRace;
  float startOffset;
  int32_t routeIndex;
  int32_t punched;
  int32_t lastPunch;
  int32_t totalControls;
  uint8_t finished;
  uint8_t mapMismatch;
  float position[3];
  float smoothing[3];
  float velocity[3];
  float headingShown;
  float headingTarget;
  MD2Model* highModel;
  MD2Model* lowModel;
  AnimState animation;
  uint8_t animByte;
  uint8_t previousMotionState;
  uint8_t drawFlags;
};

enum NetPlayerDrawFlags : uint8_t { NETDRAW_VISIBLE = 1, NETDRAW_SHADOW = 2, NETDRAW_LOW_DETAIL = 4 };

void FreeNetPlayerModels(NetPlayer& entry);
bool LoadNetPlayerModel(NetPlayer& entry);
void ResetNetPlayerRace(NetPlayer& entry);
void TakeLocalRunnerSnapshot(NetPlayer& entry, const RunnerMotion& motion);
// Position widths from the loaded map's boundary rectangle.
void SetRunnerQuantisation();
// The widths for a map whose larger side is `size` units (tests and SetRunnerQuantisation).
void SetRunnerQuantisationForSize(float size);
int GetRunnerPositionBits(int precision);
void WriteRunnerState(const NetPlayer& entry, BitStream& stream, const NetPlayer* recipient, bool indexOnly);
void ReadRunnerState(NetPlayer& entry, BitStream& stream);
void ExtrapolateNetPlayer(NetPlayer& entry, float dt);
void DrawNetPlayer(NetPlayer& entry, float dt);
void RenderRemoteRunners(float dt);
void CheckRemotePunches();
