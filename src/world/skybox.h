// The sky: a textured cube of half-size 2 drawn around the camera before everything else,
// without depth, normally or mirrored for the water reflection.
#pragma once

namespace gfx {
class Device;
class Texture;
}  // namespace gfx

// Faces in the order of the vertex buffer.
enum SkyFace { kSkyUp, kSkyFront, kSkyBack, kSkyLeft, kSkyRight, kSkyDown, kSkyFaceCount };

// The world loader's loading screen: progress 0..1 through the faces.
using SkyboxProgressFn = void (*)(float fraction);
void SetSkyboxProgressHook(SkyboxProgressFn fn);

// Loads "<base>_up.<ext>", _ft, _bk, _lf, _rt (all required) and _dn (when present) through
// the file layer. A base beginning with "comps" reads from "maps". textureSize 0 means
// g_textureSize. True when the cube and the five required faces are ready.
bool InitSkybox(gfx::Device* device, const char* basePath, const char* extension, int textureSize, int archiveSlot);
void UninitSkybox();
// The cube centred on the camera; mirrored, reflected in the horizontal plane through it.
void DrawSkybox(gfx::Device* device, const float camera[3], bool mirror);

// A face's texture, or null when it is absent.
gfx::Texture* GetSkyboxTexture(int face);
