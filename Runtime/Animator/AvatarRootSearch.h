#pragma once

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"

class Transform;
namespace kinetra
{
struct Skeleton;

// Where an avatar's skeleton starts below an Animator: the transform (its
// own or a descendant) under which the most skeleton nodes are found. Node
// IDs are the CRC-32 of each node's path below the skeleton root, components
// joined by "/"; the search hashes transform names along the way with a
// running CRC register (0xFFFFFFFF is the empty path, a final hash is the
// register's complement).
// Thread safety: main thread (it reads the transform hierarchy).

// The register of the path extended by `name`: "/" first unless the path is
// empty.
uint32_t AppendPathHash(uint32_t state, const char* name);
// The child of `transform` whose name extends `state` to `id`, trying the
// children from `firstChild` on, wrapping; null when none. `out` takes the
// extended register.
Transform* FindChildByPathHash(Transform& transform, uint32_t state, uint32_t id, uint32_t& out, int firstChild);
// How many nodes below node `node` are found as transforms below
// `transform`, whose path register is `state`.
int CountPathMatches(Transform& transform, const Skeleton& skeleton, int32_t node, uint32_t state);
// The pairs (child of `transform`, node) whose child name hashes to the
// node's ID.
int CountChildNameMatches(Transform& transform, const Skeleton& skeleton, const uint32_t* ids);
// `transform`, then each child's subtree in order, depth first.
void CollectHierarchy(Transform& transform, dynamic_array<Transform*>& list);
// The best-scoring transform of `root`'s hierarchy (whole paths with
// `usePaths`, else the names of direct children); an equal score keeps the
// earlier transform; null when nothing scores.
Transform* FindAvatarRoot(const Skeleton& skeleton, const uint32_t* ids, Transform& root, bool usePaths);
}
