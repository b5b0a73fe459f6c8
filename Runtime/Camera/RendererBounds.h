#pragma once

#include "Runtime/Core/Math/AABB.h"

namespace Kemra { class GameObject; }

// World-space bounds of a game object's renderer (class 25 or a subclass).
// Both answer false with a zero box when the object has no renderer or its
// box has no extent. Main thread only.

// Recomputed now from the renderer's local box and the transform's current
// local-to-world matrix (the renderer's cached transform data is refreshed first).
bool GetRendererWorldBounds(const Kemra::GameObject& gameObject, AABB& out);

// The renderer's cached world box, refreshed only when marked dirty.
bool CalculateRendererBounds(const Kemra::GameObject& gameObject, AABB& out);
