#pragma once

#include <cstdint>
#include <set>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

class Camera;

// A screen-space element drawn by the GUI layer of every camera that sees
// its layer. Enabling and disabling only queue the change; the layer applies
// the queue before it draws, so an element enabled and disabled within one
// frame is never drawn.
// Thread safety: main thread only.
class GUIElement : public Behaviour
{
public:
    static constexpr int kClassID = 133;
    static constexpr bool kIsAbstract = true;
    typedef Behaviour Super;
    static const char* GetClassStringStatic() { return "GUIElement"; }

    explicit GUIElement(MemoryLabel label) : Behaviour(label) {}
    ~GUIElement() override {}
    int GetClassID() const override { return kClassID; }

    void AddToManager() override;
    void RemoveFromManager() override;

    // Draws the element in the pixel space of `cameraRect`.
    virtual void RenderGUIElement(const Rectf& cameraRect) = 0;
    // The element's rectangle in the pixel space of `cameraRect`.
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;
    // True when `point` lies in [x, x + width) x [y, y + height) of the screen rectangle.
    bool HitTest(const Vector2f& point, const Rectf& cameraRect);
};

// The instance IDs of the enabled GUI elements, in ID order, and the changes
// queued since the last draw.
class GUIElementRegistry
{
public:
    void QueueAdd(int32_t instanceID) { m_Pending.push_back(Change{true, instanceID}); }
    void QueueRemove(int32_t instanceID) { m_Pending.push_back(Change{false, instanceID}); }
    // Applies the queued changes in order and empties the queue.
    void ApplyPending();
    const std::set<int32_t>& GetElements() const { return m_Elements; }
    // Forgets everything (shutdown and tests).
    void Clear();

private:
    struct Change
    {
        bool add;
        int32_t instanceID;
    };
    std::set<int32_t> m_Elements;
    dynamic_array<Change> m_Pending{kMemRenderer};
};
GUIElementRegistry& GetGUIElementRegistry();

// The camera component that draws the GUI elements over the camera's picture
// and finds the element under a screen position.
class GUILayer : public Behaviour
{
public:
    static constexpr int kClassID = 92;
    static constexpr bool kIsAbstract = false;
    typedef Behaviour Super;
    static const char* GetClassStringStatic() { return "GUILayer"; }

    explicit GUILayer(MemoryLabel label) : Behaviour(label) {}
    ~GUILayer() override {}
    int GetClassID() const override { return kClassID; }

    void AddToManager() override {}
    void RemoveFromManager() override {}

    // Every registered element the camera's culling mask sees, by transform
    // z (larger on top), with sRGB writes off.
    void Render();
    // The element under `screenPoint` (pixels): null outside the camera's
    // viewport; layer 2 is never hit; the largest z wins, the lower
    // instance ID on equal z.
    GUIElement* HitTest(const Vector2f& screenPoint);

    static void InitializeClass() {}
    static void PostInitializeClass() {}
    static void CleanupClass();

private:
    Camera* GetCamera() const;
};
