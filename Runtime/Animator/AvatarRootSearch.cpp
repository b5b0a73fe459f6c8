/*
 * Finds where a skeleton fits best in a transform hierarchy by hashing names and comparing the
 * hashes with node IDs. FindAvatarRoot lists the hierarchy and scores each candidate, by whole
 * paths through CountPathMatches or by the names of direct children. The hash register travels
 * down the recursion with the path, so no path string is built.
 */
#include "Runtime/Animator/AvatarRootSearch.h"

#include <cstring>

#include "Runtime/Animator/kinetra/Skeleton.h"
#include "Runtime/Core/CRC32.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace kinetra
{
namespace
{
const char* NameOf(const Transform& transform)
{
    const Kemra::GameObject* gameObject = transform.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : "";
}
}

uint32_t AppendPathHash(uint32_t state, const char* name)
{
    // "Hips" and then "Spine" hash as "Hips/Spine"; a separator before the first name would give a
    // different hash.
    if (state != CRC32::Init())
        state = CRC32::Update(state, "/", 1);
    return CRC32::Update(state, name, std::strlen(name));
}

Transform* FindChildByPathHash(Transform& transform, uint32_t state, uint32_t id, uint32_t& out, int firstChild)
{
    const int count = transform.GetChildrenCount();
    for (int i = 0; i < count; ++i)
    {
        // With 4 children and a firstChild of 2 the order is 2, 3, 0, 1. Without children the loop
        // does not run, so the modulo never divides by zero.
        Transform& child = transform.GetChild((firstChild + i) % count);
        const uint32_t extended = AppendPathHash(state, NameOf(child));
        if (CRC32::Finalize(extended) == id)
        {
            out = extended;
            return &child;
        }
    }
    return nullptr;
}

int CountPathMatches(Transform& transform, const Skeleton& skeleton, int32_t node, uint32_t state)
{
    if (node < 0 || (uint32_t)node >= skeleton.m_NodeCount)
        return 0;
    const uint32_t* ids = skeleton.m_IDArray.Get();
    int found = 0, total = 0;
    // Starting at the node itself relies on children being stored after their parent. `found`
    // tells the next search where to begin: when the transforms stand in node order, each is met
    // at the first try.
    for (uint32_t j = (uint32_t)node; j < skeleton.m_NodeCount; ++j)
    {
        if (skeleton.Parent((int32_t)j) != node)
            continue;
        uint32_t extended = 0;
        if (Transform* child = FindChildByPathHash(transform, state, ids[j], extended, found))
        {
            total += 1 + CountPathMatches(*child, skeleton, (int32_t)j, extended);
            ++found;
        }
    }
    return total;
}

int CountChildNameMatches(Transform& transform, const Skeleton& skeleton, const uint32_t* ids)
{
    int count = 0;
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        const uint32_t hash = CRC32::Finalize(AppendPathHash(CRC32::Init(), NameOf(transform.GetChild(i))));
        for (uint32_t j = 0; j < skeleton.m_NodeCount; ++j)
            count += ids[j] == hash ? 1 : 0;
    }
    return count;
}

void CollectHierarchy(Transform& transform, dynamic_array<Transform*>& list)
{
    list.push_back(&transform);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectHierarchy(transform.GetChild(i), list);
}

Transform* FindAvatarRoot(const Skeleton& skeleton, const uint32_t* ids, Transform& root, bool usePaths)
{
    dynamic_array<Transform*> list(kMemTempAlloc);
    list.reserve(2 * (size_t)skeleton.m_NodeCount);
    CollectHierarchy(root, list);
    int best = 0;
    Transform* result = nullptr;
    // The list has parents before their descendants, which allows the early stop: with 10
    // transforms and a best of 6 at index 3, six transforms are left, and the next one has at most
    // five below it.
    for (size_t i = 0; i < list.size(); ++i)
    {
        const int score = usePaths ? CountPathMatches(*list[i], skeleton, 0, CRC32::Init())
                                   : CountChildNameMatches(*list[i], skeleton, ids);
        if (score > best)
        {
            best = score;
            result = list[i];
        }
        // No later transform can be reached by that many more.
        if ((size_t)best >= list.size() - i - 1)
            break;
    }
    return result;
}
}
