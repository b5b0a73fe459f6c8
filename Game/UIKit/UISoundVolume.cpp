/*
 * Loads the stored sound volume into the slider on Awake, then registers this object for the
 * slider's change messages, each of which writes the volume back.
 */
#include "Game/UIKit/UISoundVolume.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UISlider.h"
#include "Game/UIKit/UiTools.h"

void UISoundVolume::Awake()
{
    slider = GetComponent<UISlider>();
    if (!slider)
        Game::RaiseNullReference();
    // Set before it becomes the receiver: the slider's start sends the value.
    slider->Apply(UiTools::GetSoundVolume(), false);
    slider->messageTarget = get_gameObject();
}

// Found by name: it has to match the slider's messageName, whose default it is. The value arrives
// already quantised, so the stored volume is too.
void UISoundVolume::OnSliderValue(float value)
{
    UiTools::SetSoundVolume(value);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UISoundVolume, slider, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(UISoundVolume, Awake, kMethodPrivate),
    COVANE_METHOD(UISoundVolume, OnSliderValue, kMethodPrivate),
};
KEMRA_GAME_CLASS(UISoundVolumeClass, With(Game::DeclareGameClass("UISoundVolume", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UISoundVolume)), kFields, kMethods))
}
