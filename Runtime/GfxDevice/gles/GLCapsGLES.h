#pragma once

struct GraphicsCaps;
struct GLLayerGLES;

// The main pass: fills `caps` from the driver right after the entry points are
// loaded. May lower `apiLevel`; the final level is written back and stored.
void FillCapsGLES(GLLayerGLES& layer, GraphicsCaps& caps, int& apiLevel);
// The second pass, once the translation tables exist: which render-texture
// formats a framebuffer really accepts.
void ProbeRenderTextureFormatsGLES(GLLayerGLES& layer, GraphicsCaps& caps);

bool HasTextureRG(int apiLevel, bool clamped);
bool HasTextureStorage(int apiLevel, bool clamped, int glesVersionNumber);
bool HasMultipleRenderTargets(int apiLevel);
bool HasS3TC(bool clamped);
bool HasMultisampledRenderToTexture(bool clamped);
// The GL API level a desktop context of this version provides.
int ProvidedDesktopAPILevel(int majorVersion, int minorVersion);

// Splits the GL version text: "OpenGL ES 3.0 Vendor 123" gives version
// number 3 and driver text "Vendor 123"; the full text always starts "OpenGL".
void ApplyGLVersionText(GraphicsCaps& caps, const char* version);
