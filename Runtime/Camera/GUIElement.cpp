/*
 * Keeps the set of enabled GUI elements and lets a camera's layer draw them or find the one under
 * a point. Elements queue their instance IDs on enable and disable, and Render applies that queue
 * before it resolves the IDs, sorts by local z and draws. HitTest walks the same set without
 * applying the queue, so it sees the elements as of the latest Render. Both filter by the camera's
 * culling mask.
 */
#include "Runtime/Camera/GUIElement.h"

#include <algorithm>

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// The layer whose elements are drawn but never hit.
constexpr uint32_t kIgnoreHitLayerBit = 1u << 2;

// Uses the z relative to the parent transform, so moving a parent does not change the order. An
// element without a game object or transform counts as 0.
float LocalZ(const GUIElement& element)
{
    const GameObject* gameObject = element.GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr;
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}

uint32_t LayerBit(const GUIElement& element)
{
    const GameObject* gameObject = element.GetGameObjectPtr();
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0u;
    // Shifting a 32-bit value by 32 or more is undefined, so such a layer gets no bit and matches
    // no mask.
    return layer < 32 ? 1u << layer : 0u;
}

GUIElement* ElementOf(int32_t instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    // An ID may no longer name a live object, and the class check must come before the
    // static_cast, which verifies nothing itself.
    return object != nullptr && object->IsDerivedFromClassID(GUIElement::kClassID) ? static_cast<GUIElement*>(object)
                                                                                     : nullptr;
}

// Puts the device's sRGB write back on every way out.
class SRGBWriteOff
{
public:
    // The saved state is read in the initialiser list, before the body switches the write off.
    explicit SRGBWriteOff(GfxDevice& device) : m_Device(device), m_Saved(device.GetSRGBWrite())
    {
        device.SetSRGBWrite(false);
    }
    ~SRGBWriteOff() { m_Device.SetSRGBWrite(m_Saved); }
    SRGBWriteOff(const SRGBWriteOff&) = delete;
    SRGBWriteOff& operator=(const SRGBWriteOff&) = delete;

private:
    GfxDevice& m_Device;
    bool m_Saved;
};
} // namespace

void GUIElement::AddToManager()
{
    GetGUIElementRegistry().QueueAdd(GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    GetGUIElementRegistry().QueueRemove(GetInstanceID());
}

bool GUIElement::HitTest(const Vector2f& point, const Rectf& cameraRect)
{
    const Rectf r = GetScreenRect(cameraRect);
    // The far edges are excluded, so rectangles that share an edge never both claim a point on it.
    // With x 10 and width 20, 10 hits and 30 misses; a zero width never hits.
    return point.x >= r.x && point.x < r.x + r.width && point.y >= r.y && point.y < r.y + r.height;
}

void GUIElementRegistry::ApplyPending()
{
    // Order decides the result: add then remove leaves the ID out, remove then add leaves it in.
    // Repeated adds are harmless in a set.
    for (const Change& change : m_Pending)
    {
        if (change.add)
            m_Elements.insert(change.instanceID);
        else
            m_Elements.erase(change.instanceID);
    }
    m_Pending.clear();
}

void GUIElementRegistry::Clear()
{
    m_Elements.clear();
    m_Pending.clear_dealloc();
}

GUIElementRegistry& GetGUIElementRegistry()
{
    // Holds instance IDs only, so it may outlive every element.
    static GUIElementRegistry s_Registry;
    return s_Registry;
}

void GUILayer::CleanupClass()
{
    GetGUIElementRegistry().Clear();
}

Camera* GUILayer::GetCamera() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->QueryComponent<Camera>() : nullptr;
}

void GUILayer::Render()
{
    GUIElementRegistry& registry = GetGUIElementRegistry();
    // Applied before the camera check, so the queue is drained even when this layer has nothing to
    // draw with.
    registry.ApplyPending();
    Camera* camera = GetCamera();
    if (registry.GetElements().empty() || camera == nullptr)
        return;
    dynamic_array<GUIElement*> elements(kMemTempAlloc);
    for (int32_t id : registry.GetElements())
        if (GUIElement* element = ElementOf(id))
            elements.push_back(element);
    // Stability keeps the set's ascending ID order among equal z, so their drawing order does not
    // vary between frames.
    std::stable_sort(elements.begin(), elements.end(),
        [](const GUIElement* a, const GUIElement* b) { return LocalZ(*a) < LocalZ(*b); });
    const uint32_t mask = camera->GetCullingMask();
    const Rectf cameraRect = camera->GetScreenViewportRect();
    SRGBWriteOff srgb(GetGfxDevice());
    for (GUIElement* element : elements)
        if ((LayerBit(*element) & mask) != 0)
            element->RenderGUIElement(cameraRect);
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPoint)
{
    Camera* camera = GetCamera();
    if (camera == nullptr)
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(screenPoint.x, screenPoint.y, camera->GetNear()));
    // Written as a negated range test so that a NaN coordinate, which fails every comparison, is
    // rejected too.
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    const ScreenManager* screen = GetScreenManagerPtr();
    const float width = screen != nullptr ? float(screen->GetWidth()) : 0.0f;
    const float height = screen != nullptr ? float(screen->GetHeight()) : 0.0f;
    const Vector2f point(viewport.x * width, viewport.y * height);
    const Rectf cameraRect = camera->GetScreenViewportRect();
    const uint32_t mask = camera->GetCullingMask() & ~kIgnoreHitLayerBit;
    GUIElement* best = nullptr;
    float bestZ = 0.0f;
    for (int32_t id : GetGUIElementRegistry().GetElements())
    {
        GUIElement* element = ElementOf(id);
        // The rectangle test comes last because it calls the element's virtual GetScreenRect,
        // which the null and layer checks can spare.
        if (element == nullptr || (LayerBit(*element) & mask) == 0 || !element->HitTest(point, cameraRect))
            continue;
        const float z = LocalZ(*element);
        // The null test admits a first hit with negative z, which could not beat the initial 0.
        // The strict comparison keeps the earlier ID on ties: IDs 5, 8 and 9 at z 1, 3 and 3 give
        // 8.
        if (best == nullptr || z > bestZ)
        {
            best = element;
            bestZ = z;
        }
    }
    return best;
}
