/*
 * Turns mouse, touch, keyboard and controller input into messages such as OnPress, OnClick, OnDrag
 * and OnHover on the object under the pointer or the selected one. Cameras enter a shared list in
 * Awake, highest depth first, and the first usable one alone handles input for all. Mouse, fingers
 * and the submit key each fill a TouchState and pass it through `currentTouch` to ProcessTouch,
 * which decides hover, drag, press, release and selection. Ray casts also set the shared
 * `currentCamera`, which handlers can read while a message is being sent. Highlights are counted,
 * so hover and selection can overlap on one object.
 */
#include "Game/UIKit/UICamera.h"

#include "Game/GameTime.h"
#include "Game/Gameplay/AudioHelper.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/ResolutionFitter.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/Device.h"
#include "ScriptAPI/core/Time.h"
#include "ScriptAPI/input/Input.h"

using KemraEngine::Camera;
using KemraEngine::GameObject;
using KemraEngine::Input;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

// Shared by all cameras. ResetStatics puts these same starting values back, so a static added here
// needs a line there too.
KemraEngine::Vector3 UICamera::lastTouchPosition{};
KemraEngine::RaycastHit UICamera::lastHit{};
KemraEngine::Camera* UICamera::currentCamera = nullptr;
int32_t UICamera::currentTouchID = -1;
UICamera::TouchState* UICamera::currentTouch = nullptr;
KemraEngine::GameObject* UICamera::fallThrough = nullptr;
covane::ListObject* UICamera::cameraList = nullptr;
covane::ListObject* UICamera::highlights = nullptr;
KemraEngine::GameObject* UICamera::selected = nullptr;
UICamera::TouchState* UICamera::mouseRecord = nullptr;
UICamera::TouchState* UICamera::controllerRecord = nullptr;
float UICamera::nextControllerTime = 0.0f;

namespace
{
constexpr const char* kCameraListClass = "System.Collections.Generic.List`1<UICamera>";
constexpr const char* kHighlightListClass = "System.Collections.Generic.List`1<UICamera/HighlightEntry>";
constexpr const char* kTouchMapClass = "System.Collections.Generic.Dictionary`2<System.Int32,UICamera/TouchState>";
constexpr const char* kScrollAxis = "Mouse ScrollWheel";
constexpr const char* kVerticalAxis = "Vertical";
constexpr const char* kHorizontalAxis = "Horizontal";
// What the text input removes a character for.
constexpr const char* kDeleteKeyText = "\b";

// Besides being polled, the arrow, tab and escape codes are sent as the argument of OnKey, so
// receivers compare against these same numbers.
constexpr int32_t kKeyTab = 9;
constexpr int32_t kKeyReturn = 13;
constexpr int32_t kKeyEscape = 27;
constexpr int32_t kKeySpace = 32;
constexpr int32_t kKeyA = 97;
constexpr int32_t kKeyD = 100;
constexpr int32_t kKeyS = 115;
constexpr int32_t kKeyW = 119;
constexpr int32_t kKeyDelete = 127;
constexpr int32_t kKeyUp = 273;
constexpr int32_t kKeyDown = 274;
constexpr int32_t kKeyRight = 275;
constexpr int32_t kKeyLeft = 276;
constexpr int32_t kJoystickButton0 = 330;
constexpr int32_t kJoystickButton1 = 331;

// Created on first use, which also covers the first call after ResetStatics has dropped the list.
covane::ListObject* Cameras()
{
    if (UICamera::cameraList == nullptr)
        UICamera::cameraList = covane::ListNew(covane::ClassFromFullName(kCameraListClass));
    return UICamera::cameraList;
}

covane::ListObject* Highlights()
{
    if (UICamera::highlights == nullptr)
        UICamera::highlights = covane::ListNew(covane::ClassFromFullName(kHighlightListClass));
    return UICamera::highlights;
}

// Reads the reference stored in the list slot. There is no bounds or type check here: the index
// must be below `_size` and T must match the list's element class.
template<class T>
T* ElementAt(covane::ListObject* list, int32_t index)
{
    return *static_cast<T**>(covane::ListElementAddress(list, index));
}

// The mouse keeps one record for as long as the statics live, so its hover and press state carries
// over from frame to frame.
UICamera::TouchState* MouseRecord()
{
    if (UICamera::mouseRecord == nullptr)
        UICamera::mouseRecord = UICamera::TouchState::New();
    return UICamera::mouseRecord;
}

UICamera::TouchState* ControllerRecord()
{
    if (UICamera::controllerRecord == nullptr)
        UICamera::controllerRecord = UICamera::TouchState::New();
    return UICamera::controllerRecord;
}

// A notification to one live object; an object without the method is no error.
void Notify(GameObject* target, const char* name, covane::Object* argument)
{
    if (Game::IsLive(target))
        target->SendMessage(covane::StringNew(name), argument, KemraEngine::SendMessageOptions::ReceiverOptional);
}

// Compares with the engine's equality operator rather than by raw pointer.
bool Same(GameObject* a, GameObject* b)
{
    return KemraEngine::Object::op_Equality(a, b);
}

// Real time rather than scaled time, so tooltips and controller repeat keep working while the time
// scale is zero.
float Now()
{
    return Game::GameTime::GetRealtimeSinceStartup();
}

bool HasLayer(int32_t mask, int32_t layer)
{
    // Masking with 31 keeps the shift in range, and the unsigned 1 makes layer 31 valid. Layer 8
    // gives 256, so a mask of 256 contains it and a mask of 255 does not.
    return (mask & static_cast<int32_t>(1u << (layer & 31))) != 0;
}
}

UICamera::TouchState* UICamera::TouchState::New()
{
    static covane::Class* klass = covane::ClassFromFullName(kScriptTypeName);
    auto* state = static_cast<TouchState*>(covane::NewObject(klass));
    // Raises instead of returning null, so callers use the record without a test.
    if (state == nullptr)
        covane::RaiseNew("System", "OutOfMemoryException", "A touch record could not be made");
    state->clickNotification = Always;
    return state;
}

void UICamera::Construct()
{
    useMouse = true;
    useTouch = true;
    useKeyboard = true;
    useController = true;
    // All bits set also means "not chosen": Awake then replaces it with the camera's culling mask.
    eventReceiverMask.mask = -1;
    tooltipDelay = 1.0f;
    scrollAxisName = covane::StringNew(kScrollAxis);
    touches = static_cast<covane::DictionaryObject*>(covane::NewObject(covane::ClassFromFullName(kTouchMapClass)));
    // Base drag thresholds; DragThreshold picks one by device generation and scales it.
    padDragThreshold = 8.0f;
    earlyDragThreshold = 15.0f;
    touchDragThreshold = 30.0f;
}

// Drops the camera list as well, so cameras that already ran Awake are no longer found until they
// are inserted again.
void UICamera::ResetStatics()
{
    lastTouchPosition = Vector3::get_zero();
    lastHit = KemraEngine::RaycastHit{};
    currentCamera = nullptr;
    currentTouchID = -1;
    currentTouch = nullptr;
    fallThrough = nullptr;
    cameraList = nullptr;
    highlights = nullptr;
    selected = nullptr;
    mouseRecord = nullptr;
    controllerRecord = nullptr;
    nextControllerTime = 0.0f;
}

// ---- Static queries ----

UICamera* UICamera::GetEventHandler()
{
    // The list runs from highest depth down, so the first live, enabled and active camera is the
    // topmost. The result is null when none qualifies.
    covane::ListObject* list = Cameras();
    for (int32_t i = 0; i < list->_size; ++i)
    {
        UICamera* camera = ElementAt<UICamera>(list, i);
        if (Game::IsLive(camera) && camera->get_enabled() && camera->get_gameObject()->get_active())
            return camera;
    }
    return nullptr;
}

Camera* UICamera::GetMainCamera()
{
    UICamera* handler = GetEventHandler();
    return handler != nullptr ? handler->GetCachedCamera() : nullptr;
}

// Gives what the last mouse ray cast found, or the fall-through object; touches do not change it.
GameObject* UICamera::GetHoveredObject()
{
    return MouseRecord()->current.Get();
}

Camera* UICamera::GetCachedCamera()
{
    if (!cachedCamera)
        cachedCamera = GetComponent<Camera>();
    return cachedCamera.Get();
}

// Unlike GetEventHandler and Raycast, this accepts a disabled or inactive camera, as long as its
// culling mask includes the layer. Ties go to the higher depth.
UICamera* UICamera::FindCameraForLayer(int32_t layer)
{
    covane::ListObject* list = Cameras();
    for (int32_t i = 0; i < list->_size; ++i)
    {
        UICamera* camera = ElementAt<UICamera>(list, i);
        if (!Game::IsLive(camera))
            continue;
        Camera* own = camera->GetCachedCamera();
        if (Game::IsLive(own) && HasLayer(own->get_cullingMask(), layer))
            return camera;
    }
    return nullptr;
}

// Tries the cameras from the highest depth down and stops at the first hit, so an object seen by
// an upper camera hides those of the lower ones.
bool UICamera::Raycast(Vector3 screenPoint, KemraEngine::RaycastHit* hit)
{
    covane::ListObject* list = Cameras();
    for (int32_t i = 0; i < list->_size; ++i)
    {
        UICamera* camera = ElementAt<UICamera>(list, i);
        if (!Game::IsLive(camera) || !camera->get_enabled() || !camera->get_gameObject()->get_active())
            continue;
        Camera* own = camera->GetCachedCamera();
        // Overwritten for every usable camera tried, even when nothing is hit. Callers that hold a
        // press therefore restore the camera of that press afterwards.
        currentCamera = own;
        if (!Game::IsLive(own))
            continue;
        const Vector3 viewport = own->ScreenToViewportPoint(screenPoint);
        // Viewport coordinates run from 0 to 1 across the camera's own rectangle. For a camera
        // covering pixels 0 to 800, x = 900 gives 1.125 and the camera is skipped.
        if (viewport.x < 0.0f || viewport.x > 1.0f || viewport.y < 0.0f || viewport.y > 1.0f)
            continue;
        const KemraEngine::Ray ray = own->ScreenPointToRay(screenPoint);
        // A layer must be both drawn by the camera and accepted by the component.
        const int32_t mask = own->get_cullingMask() & camera->eventReceiverMask.mask;
        // The reach is the depth between the clip planes: near 1 and far 100 give 99.
        const float distance = own->get_farClipPlane() - own->get_nearClipPlane();
        if (KemraEngine::Physics::Raycast(ray.origin, ray.direction, hit, distance, mask))
            return true;
    }
    return false;
}

// Records the hit in `lastHit`. When nothing is hit the answer is `fallThrough`, which may be
// null.
GameObject* UICamera::HitObject(Vector3 screenPoint)
{
    if (Raycast(screenPoint, &lastHit))
        return lastHit.m_Collider->get_gameObject();
    return fallThrough;
}

// ---- Highlights, selection and tooltips ----

void UICamera::Highlight(GameObject* object, bool add)
{
    // Keeps a count per object so that overlapping reasons send one OnHover pair. Hover makes it 1
    // and sends true, selection makes it 2, hover out makes it 1 silently, and deselection makes
    // it 0 and sends false.
    if (!Game::IsLive(object))
        return;
    covane::ListObject* list = Highlights();
    // Walks backwards so that removing an entry does not shift the ones still to be visited.
    for (int32_t i = list->_size - 1; i >= 0; --i)
    {
        HighlightEntry* entry = ElementAt<HighlightEntry>(list, i);
        // Entries whose object is gone are dropped in passing, as far as the walk gets before it
        // finds a match.
        if (entry == nullptr || !entry->go)
        {
            covane::ListRemoveAt(list, i);
            continue;
        }
        if (!Same(entry->go.Get(), object))
            continue;
        if (add)
            ++entry->counter;
        else if (--entry->counter < 1)
        {
            // The entry is removed before the message, so a handler that highlights something sees
            // an up-to-date list; the walk ends right after.
            covane::ListRemoveAt(list, i);
            Notify(object, "OnHover", Game::Box(false));
        }
        return;
    }
    // Removing a highlight that was never added does nothing.
    if (!add)
        return;
    static covane::Class* entryClass = covane::ClassFromFullName(HighlightEntry::kScriptTypeName);
    auto* entry = static_cast<HighlightEntry*>(covane::NewObject(entryClass));
    entry->go = object;
    entry->counter = 1;
    // The list takes the address of the reference, not the reference itself.
    covane::ListAdd(list, &entry);
    Notify(object, "OnHover", Game::Box(true));
}

// Deselects the old object, then selects the new one; null just clears the selection. Messages and
// highlights need a camera that draws the object's layer, but `selected` changes even without one.
void UICamera::SetSelectedObject(GameObject* value)
{
    if (Same(selected, value))
        return;
    if (Game::IsLive(selected))
    {
        if (UICamera* camera = FindCameraForLayer(selected->get_layer()))
        {
            // Set before the message so that the handler works with the camera that draws the
            // object. It is not restored afterwards.
            currentCamera = camera->GetCachedCamera();
            Notify(selected, "OnSelect", Game::Box(false));
            Highlight(selected, false);
        }
    }
    // Assigned between the two messages: the old object's handler still reads itself as selected,
    // and the new one's already does.
    selected = value;
    if (Game::IsLive(value))
    {
        if (UICamera* camera = FindCameraForLayer(value->get_layer()))
        {
            currentCamera = camera->GetCachedCamera();
            Highlight(value, true);
            Notify(value, "OnSelect", Game::Box(true));
        }
    }
}

void UICamera::ShowTooltip(bool show)
{
    // Zero means no tooltip is pending, so showing or hiding also cancels the timer.
    tooltipTime = 0.0f;
    if (tooltipObject)
        Notify(tooltipObject.Get(), "OnTooltip", Game::Box(show));
    // Kept while the tooltip is up, because HideTooltipIfShown uses it to tell whether there is
    // anything to hide.
    if (!show)
        tooltipObject = nullptr;
}

void UICamera::HideTooltipIfShown()
{
    if (tooltipObject)
        ShowTooltip(false);
}

// Gives the movement within one frame that starts a drag. ProcessTouch applies it to the mouse as
// well as to fingers.
float UICamera::DragThreshold()
{
    const int32_t generation = KemraEngine::iOS::Device::get_generation();
    float threshold = touchDragThreshold;
    if (generation >= 1 && generation <= 6)
        threshold = earlyDragThreshold;
    else if (generation == 7 || generation == 10 || generation == 12 || generation == 15 || generation == 16)
        threshold = padDragThreshold;
    // Scales the threshold to the current resolution: 30 with a divisor of 2 becomes 15.
    return threshold / ResolutionFitter::resolutionDivisor;
}

// Meant to be called from a message handler, since `currentTouch` is null outside input
// processing. On success `moved` is the step since `lastPoint`, which then advances: from (1,0,0)
// to (3,0,0) gives (2,0,0). On failure both are left alone.
bool UICamera::DragAcrossPlane(const KemraEngine::Plane& plane, KemraEngine::Vector3& lastPoint, KemraEngine::Vector3& moved)
{
    TouchState* touch = currentTouch;
    KemraEngine::Camera* camera = currentCamera;
    if (touch == nullptr || !Game::IsLive(camera))
        return false;
    // From here on the press clicks only if its movement stays small. This takes effect even when
    // the ray misses the plane.
    touch->clickNotification = BasedOnDelta;
    const KemraEngine::Ray ray = camera->ScreenPointToRay(KemraEngine::Vector3(touch->pos.x, touch->pos.y, 0.0f));
    float distance = 0.0f;
    if (!plane.Raycast(ray, &distance))
        return false;
    const KemraEngine::Vector3 current = ray.GetPoint(distance);
    moved = current - lastPoint;
    lastPoint = current;
    return true;
}

// ---- Messages ----

void UICamera::Awake()
{
    switch (static_cast<int32_t>(KemraEngine::Application::get_platform()))
    {
    case 8:
    case 11:
        useMouse = false;
        useTouch = true;
        useKeyboard = false;
        useController = false;
        break;
    case 9:
    case 10:
        useMouse = false;
        useTouch = false;
        useKeyboard = false;
        useController = true;
        break;
    case 7:
    case 0:
        isEditor = true;
        break;
    // Other platforms keep the flags they already have.
    default:
        break;
    }
    // Starting from the real pointer position keeps the first mouse delta from being a jump from
    // the origin.
    MouseRecord()->pos = Input::get_mousePosition();

    // Sorted by camera depth, highest first, only here: an insertion after
    // the last camera of greater or equal depth keeps equal ones in order.
    covane::ListObject* list = Cameras();
    // The insertion needs the address of a reference, and `this` has none.
    UICamera* self = this;
    // A component without a live camera sorts as depth 0.
    const float depth = Game::IsLive(GetCachedCamera()) ? GetCachedCamera()->get_depth() : 0.0f;
    int32_t at = 0;
    while (at < list->_size)
    {
        UICamera* other = ElementAt<UICamera>(list, at);
        const float otherDepth =
            Game::IsLive(other) && Game::IsLive(other->GetCachedCamera()) ? other->GetCachedCamera()->get_depth() : 0.0f;
        // With depths 5, 3, 3, 1 in the list, a new 3 passes both equal ones and goes in at index
        // 3, before the 1.
        if (otherDepth < depth)
            break;
        ++at;
    }
    covane::ListInsert(list, at, &self);

    // Taken once, here. Raycast still combines it with the current culling mask, so layers added
    // to the camera later do not start receiving events by themselves.
    if (eventReceiverMask.mask == -1 && Game::IsLive(GetCachedCamera()))
        eventReceiverMask.mask = GetCachedCamera()->get_cullingMask();
}

void UICamera::OnDestroy()
{
    UICamera* self = this;
    const int32_t index = covane::ListIndexOf(Cameras(), &self);
    // The index is negative when the camera is not listed, for instance after ResetStatics.
    if (index >= 0)
        covane::ListRemoveAt(Cameras(), index);
}

// Refreshes the object under the mouse at the physics rate; the next ProcessMouse turns a change
// into hover messages.
void UICamera::FixedUpdate()
{
    if (useMouse && KemraEngine::Application::get_isPlaying() && GetEventHandler() == this)
        MouseRecord()->current = HitObject(Input::get_mousePosition());
}

void UICamera::Update()
{
    // One camera does the work for all; without this test every camera would send the same
    // messages.
    if (!KemraEngine::Application::get_isPlaying() || GetEventHandler() != this)
        return;
    // Input stops entirely during an interruption, so a release can go unseen. ProcessTouch makes
    // up for that at the next press.
    if (Game::IsLive(AudioHelper::Instance) && AudioHelper::Instance->interrupted)
        return;

    // In the editor the mouse is processed even where only touch is switched on.
    if (useMouse || (useTouch && isEditor))
        ProcessMouse();
    if (useTouch)
        ProcessTouches();

    // Handled before the text input below, so the object losing the selection gets no OnInput in
    // this frame.
    if (useKeyboard && Game::IsLive(selected) && Input::GetKeyDownInt(kKeyEscape))
        SetSelectedObject(nullptr);

    if (Game::IsLive(selected))
    {
        std::string typed = covane::StringToUTF8(Input::get_inputString());
        // The delete key is turned into a backspace character and joins the other input: typing
        // "a" with Delete in one frame sends "a\b" in a single message.
        if (useKeyboard && Input::GetKeyDownInt(kKeyDelete))
            typed += kDeleteKeyText;
        if (!typed.empty())
        {
            HideTooltipIfShown();
            Notify(selected, "OnInput", covane::StringNew(typed.c_str()));
        }
        ProcessNavigation();
    }

    TouchState* mouse = MouseRecord();
    if (useMouse && mouse->hover)
    {
        const float scroll = Input::GetAxis(scrollAxisName);
        if (scroll != 0.0f)
            Notify(mouse->hover.Get(), "OnScroll", Game::Box(scroll));
        // Fires once per wait, because ShowTooltip sets the time back to zero.
        if (tooltipTime != 0.0f && tooltipTime < Now())
        {
            // Must be set first, since ShowTooltip sends its message to this object.
            tooltipObject = mouse->hover;
            ShowTooltip(true);
        }
    }
}

// Fills the mouse record for this frame and runs it through ProcessTouch.
void UICamera::ProcessMouse()
{
    TouchState* mouse = MouseRecord();
    currentTouch = mouse;
    lastTouchPosition = Input::get_mousePosition();
    // Measured against the previous position, which is replaced only further down.
    mouse->delta = Vector2(lastTouchPosition.x - mouse->pos.x, lastTouchPosition.y - mouse->pos.y);
    const bool down = Input::GetMouseButtonDown(0);
    const bool up = Input::GetMouseButtonUp(0);
    currentTouchID = -1;
    // Hover follows the fixed step; only a button change, or a frozen
    // fixed step, costs a ray cast here.
    if (down || up || KemraEngine::Time::get_timeScale() == 0.0f)
        mouse->current = HitObject(lastTouchPosition);
    // A press remembers the camera that found its object. While it is held, that camera is put
    // back, because ray casts made meanwhile may have left another one in `currentCamera`.
    if (down)
        mouse->pressedCam = currentCamera;
    else if (mouse->pressed)
        currentCamera = mouse->pressedCam.Get();
    if (Vector3::op_Inequality(lastTouchPosition, mouse->pos))
    {
        // Movement restarts a pending wait: with a delay of 1, a tooltip due at 11.0 moves to 11.6
        // if the mouse moves at 10.6. With none pending, a visible tooltip is hidden.
        if (tooltipTime != 0.0f)
            tooltipTime = Now() + tooltipDelay;
        else
            HideTooltipIfShown();
        mouse->pos = lastTouchPosition;
    }
    ProcessTouch(down, up);
    // Null again outside processing, which DragAcrossPlane relies on to refuse late calls.
    currentTouch = nullptr;
}

void UICamera::ProcessTouches()
{
    for (int32_t i = 0; i < Input::get_touchCount(); ++i)
    {
        const KemraEngine::Touch touch = Input::GetTouch(i);
        currentTouchID = touch.fingerId;
        // Each finger keeps its own record from its first report until it ends or is cancelled, so
        // presses by several fingers do not mix.
        const int32_t index = covane::DictionaryFind(touches, &touch.fingerId);
        TouchState* record = nullptr;
        if (index >= 0)
            record = static_cast<TouchState*>(covane::ArrayGetObject(touches->_values, static_cast<size_t>(index)));
        else
        {
            record = TouchState::New();
            covane::DictionaryAdd(touches, &touch.fingerId, &record);
        }
        currentTouch = record;

        const bool pressed = touch.phase == KemraEngine::TouchPhase::Began;
        const bool unpressed =
            touch.phase == KemraEngine::TouchPhase::Ended || touch.phase == KemraEngine::TouchPhase::Canceled;
        // A new finger has no earlier position to measure from, so its first delta is zero.
        record->delta = pressed ? Vector2(0.0f, 0.0f)
                                : Vector2(touch.position.x - record->pos.x, touch.position.y - record->pos.y);
        lastTouchPosition = Vector3(touch.position.x, touch.position.y, 0.0f);
        record->pos = lastTouchPosition;
        // A moving finger keeps the object found at its press.
        if (pressed || unpressed)
            record->current = HitObject(lastTouchPosition);
        // Same rule as for the mouse: a held press keeps the camera it began with.
        if (pressed)
            record->pressedCam = currentCamera;
        else if (record->pressed)
            currentCamera = record->pressedCam.Get();

        ProcessTouch(pressed, unpressed);

        if (unpressed)
        {
            // Looked up again rather than reusing the earlier index, which is negative for a
            // record added in this pass. Removing the entry gives a later touch with the same id a
            // fresh record.
            const int32_t at = covane::DictionaryFind(touches, &touch.fingerId);
            if (at >= 0)
                covane::DictionaryRemoveAt(touches, at);
        }
        currentTouch = nullptr;
    }
}

// Turns an analogue axis into single steps. A value of 0.8 at time 10.0 returns 1, and further
// steps wait until after 10.25, so a held stick repeats about four times a second. Values from
// -0.75 to 0.75 give 0.
int32_t UICamera::AxisDirection(const char* axis)
{
    const float now = Now();
    if (now > nextControllerTime)
    {
        const float value = Input::GetAxis(covane::StringNew(axis));
        if (value > 0.75f)
        {
            // The wait is shared by both axes. ProcessNavigation reads the vertical one first, so
            // a diagonal push yields a vertical step and no horizontal one.
            nextControllerTime = now + 0.25f;
            return 1;
        }
        if (value < -0.75f)
        {
            nextControllerTime = now + 0.25f;
            return -1;
        }
    }
    return 0;
}

void UICamera::ProcessNavigation()
{
    // Differs from the mouse's -1, so handlers can tell navigation from the mouse.
    currentTouchID = -100;
    TouchState* controller = ControllerRecord();
    currentTouch = controller;

    const bool submitDown = (useKeyboard && (Input::GetKeyDownInt(kKeyReturn) || Input::GetKeyDownInt(kKeySpace))) ||
                            (useController && Input::GetKeyDownInt(kJoystickButton0));
    const bool submitUp = (useKeyboard && (Input::GetKeyUpInt(kKeyReturn) || Input::GetKeyUpInt(kKeySpace))) ||
                          (useController && Input::GetKeyUpInt(kJoystickButton0));
    if (submitDown || submitUp)
    {
        // Hover and current are both the selection, so ProcessTouch sees a press and release in
        // place and sends OnClick, with no hover change.
        controller->hover = selected;
        controller->current = selected;
        ProcessTouch(submitDown, submitUp);
    }

    // If keys of both directions go down in the same frame, the first pair wins.
    auto keyDirection = [](int32_t up1, int32_t up2, int32_t down1, int32_t down2) {
        if (Input::GetKeyDownInt(up1) || Input::GetKeyDownInt(up2))
            return 1;
        if (Input::GetKeyDownInt(down1) || Input::GetKeyDownInt(down2))
            return -1;
        return 0;
    };
    int32_t vertical = 0;
    int32_t horizontal = 0;
    if (useKeyboard)
    {
        vertical = keyDirection(kKeyW, kKeyUp, kKeyS, kKeyDown);
        horizontal = keyDirection(kKeyD, kKeyRight, kKeyA, kKeyLeft);
    }
    if (useController)
    {
        // Keyboard and stick add up, so the sum runs from -2 to 2 and opposite inputs cancel to 0;
        // that is why the sign is tested below.
        vertical += AxisDirection(kVerticalAxis);
        horizontal += AxisDirection(kHorizontalAxis);
    }
    // Receivers get the arrow codes whichever source moved: W, the up arrow and the stick all
    // arrive as the up key.
    if (vertical != 0)
        Notify(selected, "OnKey", Game::Box(vertical > 0 ? kKeyUp : kKeyDown));
    if (horizontal != 0)
        Notify(selected, "OnKey", Game::Box(horizontal > 0 ? kKeyRight : kKeyLeft));
    if (useKeyboard && Input::GetKeyDownInt(kKeyTab))
        Notify(selected, "OnKey", Game::Box(kKeyTab));
    // Sent on release, and as the escape code. The selection is not cleared here; that is left to
    // the receiver.
    if (useController && Input::GetKeyUpInt(kJoystickButton1))
        Notify(selected, "OnKey", Game::Box(kKeyEscape));
    currentTouch = nullptr;
}

// The common path of all pointers. The caller sets `currentTouch` with its position, delta and
// current object first. The steps run in a fixed order: hover out, drag, press, release, hover in.
// Both flags may be true in one call, which then presses and releases.
void UICamera::ProcessTouch(bool pressed, bool unpressed)
{
    TouchState* t = currentTouch;
    if (pressed)
    {
        t->lastDragPos = t->pos;
        t->dragStarted = false;
    }

    // Hover out.
    if (!t->pressed && !Same(t->hover.Get(), t->current.Get()) && t->hover)
    {
        HideTooltipIfShown();
        Highlight(t->hover.Get(), false);
    }

    const float threshold = DragThreshold();
    t->totalDelta = t->totalDelta + t->delta;
    const float moved = t->delta.get_magnitude();

    // Drag: one frame's movement beyond the threshold starts it; from then
    // on every movement drags.
    if (t->pressed && (moved > threshold || (t->dragStarted && moved > 0.0f)))
    {
        t->dragStarted = true;
        t->lastDragPos = t->pos;
        HideTooltipIfShown();
        Notify(t->pressed.Get(), "OnDrag", Game::Box(t->delta));
        // The limit is 10 for the mouse and a tenth of the screen height otherwise: 64 at a height
        // of 640. It applies to the net movement since the press, but once exceeded the click
        // stays cancelled, even if the pointer returns.
        if (t->clickNotification == BasedOnDelta)
        {
            const float clickDistance =
                t == mouseRecord ? 10.0f : 0.1f * static_cast<float>(ResolutionFitter::GetScreenHeight());
            if (t->totalDelta.get_magnitude() > clickDistance)
                t->clickNotification = None;
        }
    }

    if (pressed)
    {
        HideTooltipIfShown();
        // A press whose release was never seen (the touch ended while input
        // was halted) is released first, without a click or a drop, so that
        // its control does not stay pressed.
        if (t->pressed)
        {
            GameObject* stale = t->pressed.Get();
            // Cleared before the messages, so their handlers no longer see the old press.
            t->pressed = nullptr;
            Notify(stale, "OnPress", Game::Box(false));
            Highlight(stale, false);
        }
        t->pressed = t->current;
        // Reset before OnPress is sent, so a handler can choose another click rule for this press
        // without having it overwritten.
        t->clickNotification = Always;
        t->totalDelta = Vector2(0.0f, 0.0f);
        if (t->pressed)
            Notify(t->pressed.Get(), "OnPress", Game::Box(true));
        // Pressing anything but the selected object, empty space included, clears the selection
        // now; the pressed object is selected on release.
        if (!Same(t->pressed.Get(), selected))
        {
            HideTooltipIfShown();
            SetSelectedObject(nullptr);
        }
    }

    if (unpressed)
    {
        HideTooltipIfShown();
        if (t->pressed)
        {
            GameObject* released = t->pressed.Get();
            Notify(released, "OnPress", Game::Box(false));
            // Sent directly instead of through Highlight, so the highlight count stays as it is.
            if (Same(released, t->hover.Get()))
                Notify(released, "OnHover", Game::Box(true));
            if (Same(released, t->current.Get()))
            {
                // The selection is assigned directly, so OnSelect goes out without the camera
                // lookup and highlight of SetSelectedObject.
                if (!Same(released, selected))
                {
                    selected = released;
                    Notify(released, "OnSelect", Game::Box(true));
                }
                // A press whose click depends on its movement clicks unless a
                // drag beyond the click distance cancelled it.
                if (t->clickNotification != None)
                    Notify(released, "OnClick", nullptr);
            }
            else
            {
                // Released over another object: that one gets OnDrop with the dragged object as
                // argument, and there is no click.
                if (t->current)
                    Notify(t->current.Get(), "OnDrop", released);
                // The hover-out step was skipped while the press was held, so the highlight of the
                // object left behind is taken off here.
                Highlight(released, false);
            }
        }
        // Cleared after the release messages and before the hover test below, which needs it empty
        // to move the hover in this same call.
        t->pressed = nullptr;
    }

    // Hover in.
    if (useMouse && !t->pressed && !Same(t->hover.Get(), t->current.Get()))
    {
        tooltipTime = Now() + tooltipDelay;
        t->hover = t->current;
        Highlight(t->hover.Get(), true);
    }
}

namespace
{
using namespace covane;

constexpr FieldDef kTouchFields[] = {
    COVANE_FIELD(UICamera::TouchState, pos, kFieldPublic),
    COVANE_FIELD(UICamera::TouchState, delta, kFieldPublic),
    COVANE_FIELD(UICamera::TouchState, totalDelta, kFieldPublic),
    COVANE_FIELD(UICamera::TouchState, lastDragPos, kFieldPublic),
    COVANE_FIELD(UICamera::TouchState, pressedCam, kFieldPublic),
    COVANE_FIELD(UICamera::TouchState, current, kFieldPublic),
    COVANE_FIELD(UICamera::TouchState, hover, kFieldPublic),
    COVANE_FIELD(UICamera::TouchState, pressed, kFieldPublic),
    COVANE_FIELD(UICamera::TouchState, dragStarted, kFieldPublic),
    COVANE_FIELD(UICamera::TouchState, clickNotification, kFieldPublic),
};
KEMRA_GAME_CLASS(UICameraTouchStateClass, WithFields(Game::DeclareGameClass("UICamera/TouchState", "System.Object", kTypePublic,
    sizeof(UICamera::TouchState)), kTouchFields))

constexpr FieldDef kHighlightFields[] = {
    COVANE_FIELD(UICamera::HighlightEntry, go, kFieldPublic),
    COVANE_FIELD(UICamera::HighlightEntry, counter, kFieldPublic),
};
KEMRA_GAME_CLASS(UICameraHighlightClass, WithFields(Game::DeclareGameClass("UICamera/HighlightEntry", "System.Object", kTypePublic,
    sizeof(UICamera::HighlightEntry)), kHighlightFields))

constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
// The two list statics are written out by hand because their C++ type does not name the element
// class; the map of touches gets its class name through the typed macro. Entries marked not
// serialized are run-time state.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(UICamera, useMouse, kFieldPublic),
    COVANE_FIELD(UICamera, useTouch, kFieldPublic),
    COVANE_FIELD(UICamera, useKeyboard, kFieldPublic),
    COVANE_FIELD(UICamera, useController, kFieldPublic),
    COVANE_FIELD(UICamera, eventReceiverMask, kFieldPublic),
    COVANE_FIELD(UICamera, tooltipDelay, kFieldPublic),
    COVANE_FIELD(UICamera, scrollAxisName, kFieldPublic),
    COVANE_FIELD_TYPED(UICamera, touches, kTouchMapClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UICamera, tooltipObject, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UICamera, cachedCamera, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UICamera, tooltipTime, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UICamera, isEditor, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UICamera, padDragThreshold, kFieldPublic),
    COVANE_FIELD(UICamera, earlyDragThreshold, kFieldPublic),
    COVANE_FIELD(UICamera, touchDragThreshold, kFieldPublic),
    COVANE_STATIC_FIELD(UICamera, lastTouchPosition, kFieldPublic),
    COVANE_STATIC_FIELD(UICamera, lastHit, kFieldPublic),
    COVANE_STATIC_FIELD(UICamera, currentCamera, kFieldPublic),
    COVANE_STATIC_FIELD(UICamera, currentTouchID, kFieldPublic),
    COVANE_STATIC_FIELD(UICamera, currentTouch, kFieldPublic),
    COVANE_STATIC_FIELD(UICamera, fallThrough, kFieldPublic),
    FieldDef{"cameraList", kCameraListClass, 0, kFieldPrivate | kFieldStatic, &UICamera::cameraList, nullptr},
    FieldDef{"highlights", kHighlightListClass, 0, kFieldPrivate | kFieldStatic, &UICamera::highlights, nullptr},
    COVANE_STATIC_FIELD(UICamera, selected, kFieldPrivate),
    COVANE_STATIC_FIELD(UICamera, mouseRecord, kFieldPrivate),
    COVANE_STATIC_FIELD(UICamera, controllerRecord, kFieldPrivate),
    COVANE_STATIC_FIELD(UICamera, nextControllerTime, kFieldPrivate),
};
// The accessors are registered under property-style names, and the four private entries are the
// messages the engine sends. Helpers such as ProcessTouch are called from C++ alone and have no
// entry.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UICamera::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("get_selectedObject", &UICamera::GetSelectedObject, kStatic),
    COVANE_METHOD_NAMED("set_selectedObject", &UICamera::SetSelectedObject, kStatic),
    COVANE_METHOD_NAMED("get_eventHandler", &UICamera::GetEventHandler, kStatic),
    COVANE_METHOD_NAMED("get_mainCamera", &UICamera::GetMainCamera, kStatic),
    COVANE_METHOD_NAMED("get_hoveredObject", &UICamera::GetHoveredObject, kStatic),
    COVANE_METHOD(UICamera, Raycast, kStatic),
    COVANE_METHOD(UICamera, get_lastCamera, kStatic),
    COVANE_METHOD(UICamera, get_lastTouchID, kStatic),
    COVANE_METHOD(UICamera, FindCameraForLayer, kStatic),
    COVANE_METHOD_NAMED("get_cachedCamera", &UICamera::GetCachedCamera, kMethodPublic),
    COVANE_METHOD(UICamera, Awake, kMethodPrivate),
    COVANE_METHOD(UICamera, OnDestroy, kMethodPrivate),
    COVANE_METHOD(UICamera, FixedUpdate, kMethodPrivate),
    COVANE_METHOD(UICamera, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(UICameraClass, With(Game::DeclareGameClass("UICamera", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UICamera)), kFields, kMethods))
}
