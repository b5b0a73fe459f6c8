/*
 * Answers script queries about input, device and application from two sources. Keys, mouse
 * buttons, axes, pointer and texts are read from the input manager, while touches, acceleration,
 * reachability, device generation and URL opening go through a table of hook functions. Key and
 * button queries share one path: the range is checked first, then the manager is asked. A missing
 * manager or hook gives a neutral answer in most queries, so callers need no start-up check of
 * their own.
 */
#include "artifacts/generated/common/runtime/KemraEngineInputBindings.h"

#include "Classes/Kemra/KemraAds.h"
#include "Runtime/Core/HookSlot.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Player/Managers/InputManager.h"

KEMRA_DEFINE_HOOKS(InputBindingHooks)

namespace
{
constexpr int32_t kMouseButtonCount = 7;

// Picks which of the manager's three key tests AskInputManager runs, so keys and mouse buttons can
// share one range check each.
enum class KeyQuery
{
    Held,
    Down,
    Up,
};

// The manager read inline, one load from its fixed slot: a key query is
// already one call from the script side, and a call to the accessor would be
// a second, as dear as the first.
const InputManager* ScriptInputManager()
{
    return static_cast<const InputManager*>(GetManagerInSlot<kInputManager>());
}

bool AskInputManager(KeyCode code, KeyQuery query)
{
    const InputManager* input = ScriptInputManager();
    // With no manager loaded no key counts as held, pressed or released.
    if (input == nullptr)
        return false;
    switch (query)
    {
    case KeyQuery::Held: return input->GetKey(code);
    case KeyQuery::Down: return input->GetKeyDown(code);
    case KeyQuery::Up: return input->GetKeyUp(code);
    }
    return false;
}

bool QueryKey(int32_t key, KeyQuery query)
{
    // Code 0 must be answered before the range check, and it never reaches the manager.
    if (key == 0)
        return false;
    // The unsigned cast folds both bounds into one comparison: -1 becomes 4294967295 and fails
    // just like a code that is too large. The check comes before the manager is looked up, so a
    // bad code raises even when none is loaded.
    if ((uint32_t)key >= (uint32_t)kKeyCodeCount)
        RaiseArgumentException("Invalid KeyCode enum.");
    return AskInputManager(key, query);
}

bool QueryMouseButton(int32_t button, KeyQuery query)
{
    if ((uint32_t)button >= (uint32_t)kMouseButtonCount)
        RaiseArgumentException("Invalid mouse button index.");
    // Mouse buttons live in the same code space as keys, so button 2 is asked as kMouseButtonBase
    // + 2. The range check above keeps the sum within the seven button codes.
    return AskInputManager(InputManager::kMouseButtonBase + button, query);
}

// The pointer to member selects which of the manager's strings to return, so both text properties
// share the null handling. A missing manager gives an empty script string, not null.
ScriptingStringPtr InputText(EngineString InputManager::*text)
{
    const InputManager* input = GetInputManagerPtr();
    return ScriptingStringNew(input != nullptr ? (input->*text).c_str() : "");
}
}

bool Input_CUSTOM_GetKeyInt(int32_t key)
{
    return QueryKey(key, KeyQuery::Held);
}

bool Input_CUSTOM_GetKeyDownInt(int32_t key)
{
    return QueryKey(key, KeyQuery::Down);
}

bool Input_CUSTOM_GetKeyUpInt(int32_t key)
{
    return QueryKey(key, KeyQuery::Up);
}

bool Input_CUSTOM_GetMouseButton(int32_t button)
{
    return QueryMouseButton(button, KeyQuery::Held);
}

bool Input_CUSTOM_GetMouseButtonDown(int32_t button)
{
    return QueryMouseButton(button, KeyQuery::Down);
}

bool Input_CUSTOM_GetMouseButtonUp(int32_t button)
{
    return QueryMouseButton(button, KeyQuery::Up);
}

float Input_CUSTOM_GetAxis(ScriptingStringPtr axisName)
{
    const InputManager* input = GetInputManagerPtr();
    // A null name is answered with 0 here, before the conversion below would have to read it.
    if (input == nullptr || axisName == nullptr)
        return 0.0f;
    EngineString name;
    ScriptingStringToUTF8(name, axisName);
    // The converted name is a local buffer, valid only for the length of this call.
    return input->GetAxis(name.c_str());
}

void Input_CUSTOM_INTERNAL_get_mousePosition(Vector3f* value)
{
    const InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
    {
        *value = Vector3f(0.0f, 0.0f, 0.0f);
        return;
    }
    const float* position = input->GetMousePosition();
    *value = Vector3f(position[0], position[1], 0.0f);
}

ScriptingStringPtr Input_Get_Custom_PropInputString()
{
    return InputText(&InputManager::m_InputString);
}

ScriptingStringPtr Input_Get_Custom_PropCompositionString()
{
    return InputText(&InputManager::m_CompositionString);
}

void Input_Set_Custom_PropImeCompositionMode(int32_t value)
{
    if (InputManager* input = GetInputManagerPtr())
        input->m_IMECompositionMode = value;
}

void Input_CUSTOM_INTERNAL_set_compositionCursorPos(Vector2f* value)
{
    if (InputManager* input = GetInputManagerPtr())
    {
        // Both components are stored one by one because the manager keeps the position as a plain
        // float array. Without a manager the value is dropped, not kept for later.
        input->m_CompositionCursorPos[0] = value->x;
        input->m_CompositionCursorPos[1] = value->y;
    }
}

int32_t Input_Get_Custom_PropTouchCount()
{
    const InputBindingHooks& hooks = GetInputBindingHooks();
    // GetTouch uses this count as its upper bound, so without the hook the count is 0 and each
    // touch index is out of bounds.
    return hooks.getTouchCount != nullptr ? (int32_t)hooks.getTouchCount() : 0;
}

void Input_CUSTOM_GetTouch(int32_t index, ScriptTouch* out)
{
    const InputBindingHooks& hooks = GetInputBindingHooks();
    // With two touches, indices 0 and 1 pass while -1 and 2 raise. The negative test also makes
    // the later cast to unsigned harmless.
    if (index < 0 || index >= Input_Get_Custom_PropTouchCount())
        RaiseArgumentException("Index out of bounds.");
    // The index is in range, so a copy that fails is the platform's fault.
    ScriptTouch touch;
    // The hook fills a local touch, and the caller's record is written only after it reports
    // success, so a failed copy leaves that record as it was.
    if (out == nullptr || hooks.getTouch == nullptr || !hooks.getTouch((uint32_t)index, touch))
        RaiseKemraException("Internal error.");
    *out = touch;
}

void Input_CUSTOM_INTERNAL_get_acceleration(Vector3f* value)
{
    const InputBindingHooks& hooks = GetInputBindingHooks();
    if (value != nullptr)
        *value = hooks.getAcceleration != nullptr ? hooks.getAcceleration() : Vector3f(0.0f, 0.0f, 0.0f);
}

int32_t Application_Get_Custom_PropInternetReachability()
{
    const InputBindingHooks& hooks = GetInputBindingHooks();
    return hooks.getInternetReachability != nullptr ? hooks.getInternetReachability() : 0;
}

void Application_CUSTOM_OpenURL(ScriptingStringPtr url)
{
    // Null has to be caught before the conversion; the exception is raised whether or not an open
    // hook is installed.
    if (url == nullptr)
        RaiseNullException(url);
    EngineString text;
    ScriptingStringToUTF8(text, url);
    const InputBindingHooks& hooks = GetInputBindingHooks();
    if (hooks.openURL != nullptr)
        hooks.openURL(text.c_str());
}

int32_t Application_Get_Custom_PropPlatform()
{
    constexpr int32_t kIPhonePlayer = 8;
    return kIPhonePlayer;
}

int32_t Device_Get_Custom_PropGeneration()
{
    const InputBindingHooks& hooks = GetInputBindingHooks();
    return hooks.getDeviceGeneration != nullptr ? hooks.getDeviceGeneration() : 0;
}

void ADBannerView_CUSTOM_Native_DestroyBanner(void* banner)
{
    KemraDestroyADBanner(banner);
}

void ADInterstitialAd_CUSTOM_Native_DestroyInterstitial(void* ad)
{
    KemraDestroyInterstitialAd(ad);
}
