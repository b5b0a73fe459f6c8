/*
 * Tints widgets, loads levels, runs a chat box, plays idle variants, sets shader detail and
 * handles drag and drop. In the drag part, an item moves under the static DragDropRoot::root on
 * its first OnDrag, and on release goes under the container that UICamera::lastHit reports, or
 * back to its saved parent. A surface copies the item's prefab instead and destroys the dropped
 * object. The tables at the end declare the classes to the script runtime, with the handlers it
 * finds by name.
 */
#include "Game/UIKit/ExampleComponents.h"

#include <string>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UICamera.h"
#include "Game/UIKit/UIInput.h"
#include "Game/UIKit/UITable.h"
#include "Game/UIKit/UITextList.h"
#include "Game/UIKit/UIWidget.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/animation/AnimationEvents.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/Time.h"
#include "ScriptAPI/input/Input.h"
#include "ScriptAPI/math/Mathf.h"
#include "ScriptAPI/core/TextAsset.h"
#include "ScriptAPI/physics/Physics.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

using KemraEngine::Color;
using KemraEngine::Quaternion;
using KemraEngine::Transform;
using KemraEngine::Vector3;

namespace
{
struct NamedColor
{
    const char* name;
    Color color;
};
// Names are compared exactly, case included, so they must match the text of the popup list. Yellow
// is not the pure 1, 1, 0.
const NamedColor kSelectionColors[] = {
    {"White", Game::MakeColor(1.0f, 1.0f, 1.0f, 1.0f)},
    {"Red", Game::MakeColor(1.0f, 0.0f, 0.0f, 1.0f)},
    {"Green", Game::MakeColor(0.0f, 1.0f, 0.0f, 1.0f)},
    {"Blue", Game::MakeColor(0.0f, 0.0f, 1.0f, 1.0f)},
    {"Yellow", Game::MakeColor(1.0f, 0.92156863f, 0.015686275f, 1.0f)},
    {"Cyan", Game::MakeColor(0.0f, 1.0f, 1.0f, 1.0f)},
    {"Magenta", Game::MakeColor(1.0f, 0.0f, 1.0f, 1.0f)},
};

// Sent by name to the item and its children. ReceiverOptional lets an item without a listener pass
// without an error.
void BroadcastDragChange(KemraEngine::GameObject* item)
{
    item->BroadcastMessage(covane::StringNew(DragDropItem::kDragMessage), nullptr,
        KemraEngine::SendMessageOptions::ReceiverOptional);
}
}

// Leaves `color` untouched when it returns false, so a caller must test the result before using
// it.
bool SetColorOnSelection::ColorOfName(covane::String* name, Color& color)
{
    const std::string text = covane::StringToUTF8(name);
    for (const NamedColor& entry : kSelectionColors)
        if (text == entry.name)
        {
            color = entry.color;
            return true;
        }
    return false;
}

void SetColorOnSelection::OnSelectionChange(covane::String* name)
{
    if (!Game::IsLive(widget))
        widget = GetComponent<UIWidget>();
    Color color;
    // The order of the tests matters: `color` has no value until ColorOfName returns true.
    if (Game::IsLive(widget) && ColorOfName(name, color))
        widget->SetColor(color);
}

void LoadLevelOnClick::OnClick()
{
    if (covane::StringLength(levelName) > 0)
        KemraEngine::Application::LoadLevelNamed(levelName);
}

void ChatInput::Start()
{
    input = GetComponent<UIInput>();
    if (!fillWithSamples || !Game::IsLive(textList))
        return;
    for (int32_t i = 0; i < kSampleLines; ++i)
    {
        // Odd lines are white and even ones grey, with [-] closing the colour: i = 1 gives
        // "[FFFFFF]Sample line number 1[-]".
        const std::string line = std::string(i % 2 == 1 ? "[FFFFFF]Sample line " : "[AAAAAA]Another sample line ") +
            "number " + std::to_string(i) + "[-]";
        textList->Add(covane::StringNew(line.c_str()));
    }
}

// Return selects the field when it is released, not when it is pressed. OnSubmit sets
// ignoreNextEnter so that the release of the key that sent the text does not select the field
// again; that release clears the flag for the next one.
void ChatInput::Update()
{
    if (!KemraEngine::Input::GetKeyUpInt(static_cast<int32_t>(KemraEngine::KeyCode::Return)))
        return;
    if (!ignoreNextEnter && Game::IsLive(input) && !input->GetSelected())
        input->SetSelected(true);
    ignoreNextEnter = false;
}

void ChatInput::OnSubmit()
{
    if (Game::IsLive(textList) && Game::IsLive(input))
    {
        covane::String* text = UiTools::StripSymbols(input->GetText());
        // Tested after the stripping, so text that strips down to nothing is not added and the
        // field keeps its content and selection.
        if (covane::StringLength(text) > 0)
        {
            textList->Add(text);
            input->SetText(covane::StringNew(""));
            input->SetSelected(false);
        }
    }
    ignoreNextEnter = true;
}

// Registered as ".ctor", so the list exists before Start adds clips to it.
void PlayIdleAnimations::Construct()
{
    variants = covane::ListNew(covane::ClassFromFullName("System.Collections.Generic.List`1<KemraEngine.AnimationClip>"));
}

// A draw equal to `last` moves up by one. With count 4 and last 1, draws 0, 1, 2 give 0, 2, 2;
// with last 3 no draw in range matches and each stands. With count 2 the draw is 0, so the two
// variants alternate.
int32_t PlayIdleAnimations::NextVariant(int32_t draw, int32_t last, int32_t count)
{
    if (draw == last && ++draw >= count)
        draw = 0;
    return draw;
}

void PlayIdleAnimations::Start()
{
    // An active child's Animation is preferred; inactive children are searched only when there is
    // none.
    anim = get_gameObject()->GetComponentInChildren<KemraEngine::Animation>(false);
    if (!Game::IsLive(anim))
        anim = get_gameObject()->GetComponentInChildren<KemraEngine::Animation>(true);
    if (!Game::IsLive(anim))
    {
        const std::string text = covane::StringToUTF8(UiTools::GetHierarchy(get_gameObject())) +
            " has no Animation component";
        KemraEngine::Debug::LogWarningMessage(covane::StringNew(text.c_str()));
        KemraEngine::Object::DestroyNow(this);
        return;
    }
    const std::string idle = kIdleName;
    for (int32_t i = 0; i < anim->GetStateCount(); ++i)
    {
        KemraEngine::AnimationState* state = anim->GetStateAtIndex(i);
        const std::string name = covane::StringToUTF8(state->get_name());
        // The exact name must be tested first, since "idle" also passes the prefix test below.
        // "idle2" becomes a variant, "walk_idle" neither. Variants go on layer 1 so that they play
        // over the base loop on layer 0.
        if (name == idle)
        {
            state->set_layer(0);
            idleClip = state->get_clip();
            anim->PlayNamed(state->get_name());
        }
        else if (name.rfind(idle, 0) == 0)
        {
            state->set_layer(1);
            KemraEngine::AnimationClip* clip = state->get_clip();
            covane::ListAdd(variants, &clip);
        }
    }
    // Update reads element 0 without checking for an empty list, so the component goes away when
    // there are no variants. The base idle is already playing and does not need it.
    if (variants->_size == 0)
        KemraEngine::Object::DestroyNow(this);
}

void PlayIdleAnimations::Update()
{
    const float now = KemraEngine::Time::get_time();
    if (nextVariantTime > now || !Game::IsLive(anim))
        return;
    const int32_t count = variants->_size;
    int32_t index = 0;
    if (count > 1)
    {
        // The integer Range leaves out its upper bound, which gives the 0 to count - 2 that
        // NextVariant expects.
        index = NextVariant(KemraEngine::Random::Range(0, count - 1), lastVariant, count);
        lastVariant = index;
    }
    auto* clip = *static_cast<KemraEngine::AnimationClip**>(covane::ListElementAddress(variants, index));
    const float wait = count == 1 ? KemraEngine::Random::Range(5.0f, 15.0f) : KemraEngine::Random::Range(2.0f, 8.0f);
    // The wait counts from the end of the clip: started at 10 s, a 3 s clip with a wait of 4 s
    // puts the next variant at 17 s. A lone variant waits longer, so it repeats less often.
    nextVariantTime = now + clip->get_length() + wait;
    anim->CrossFadeNamed(clip->get_name());
}

void ShaderQuality::Update()
{
    // Level 0 gives 100 and level 5 gives 600. As Construct starts `current` at 600, nothing is
    // set at level 5 until the level changes.
    const int32_t lod = KemraEngine::QualitySettings::GetQualityLevel() * 100 + 100;
    if (lod == current)
        return;
    current = lod;
    KemraEngine::Shader::set_globalMaximumLOD(lod);
}

// Shared by the dragged items and set in DragDropRoot::Start; when several roots exist, the last
// to start wins.
Transform* DragDropRoot::root = nullptr;

void DragDropRoot::Start()
{
    root = UiTools::OwnTransform(this);
}

void DragDropItem::Start()
{
    trans = UiTools::OwnTransform(this);
}

// The first call of a drag only lifts the item out to the drag root and drops its own delta; later
// calls add theirs to the local position.
void DragDropItem::OnDrag(KemraEngine::Vector2 delta)
{
    // Keyboard and controller "touches" do not drag.
    if (UICamera::currentTouchID < -1)
        return;
    if (isDragging)
    {
        Vector3 p = trans->get_localPosition();
        p.x += delta.x;
        p.y += delta.y;
        trans->set_localPosition(p);
        return;
    }
    isDragging = true;
    // Must be saved before the move to the drag root, because Drop puts the item back here when it
    // lands on no container.
    savedParent = trans->get_parent();
    trans->set_parent(DragDropRoot::root);
    Vector3 p = trans->get_localPosition();
    p.z = 0.0f;
    trans->set_localPosition(p);
    BroadcastDragChange(get_gameObject());
}

// The collider is off while the item is held, so the pointer's ray reaches the container or
// surface beneath it and lastHit does not report the item itself.
void DragDropItem::OnPress(bool pressed)
{
    isDragging = false;
    if (auto* collider = GetComponent<KemraEngine::Collider>(); Game::IsLive(collider))
        collider->set_enabled(!pressed);
    if (!pressed)
        Drop();
}

void DragDropItem::Drop()
{
    KemraEngine::Collider* hit = UICamera::lastHit.get_collider();
    // The container must sit on the very object that was hit; its parents are not searched. A
    // release over nothing gives a null collider and takes the branch back to the saved parent.
    auto* container = Game::IsLive(hit) ? hit->get_gameObject()->GetComponent<DragDropContainer>() : nullptr;
    if (Game::IsLive(container))
    {
        trans->set_parent(UiTools::OwnTransform(container));
        Vector3 p = trans->get_localPosition();
        p.z = 0.0f;
        trans->set_localPosition(p);
    }
    else
        trans->set_parent(savedParent.Get());
    // Searched after the parent has changed, so it finds the table the item now belongs to. The
    // flag only asks for a new layout.
    if (UITable* table = UiTools::FindInParents<UITable>(get_gameObject()); Game::IsLive(table))
        table->repositionNow = true;
    BroadcastDragChange(get_gameObject());
}

void DragDropSurface::OnDrop(KemraEngine::GameObject* dropped)
{
    auto* item = Game::IsLive(dropped) ? dropped->GetComponent<DragDropItem>() : nullptr;
    if (!Game::IsLive(item))
        return;
    KemraEngine::GameObject* copy = UiTools::AddChildOf(get_gameObject(), item->prefab.Get());
    auto* t = static_cast<Transform*>(copy->get_transform());
    t->set_position(UICamera::lastHit.get_point());
    // LookRotation points z along the surface normal, and the 90 degree turn about x then brings
    // the copy's y axis onto it. On a floor with normal 0, 1, 0 the copy stands upright.
    if (alignToSurface)
        t->set_rotation(Quaternion::op_Multiply(
            Quaternion::LookRotation(UICamera::lastHit.get_normal()), Quaternion::Euler(90.0f, 0.0f, 0.0f)));
    // Comes last, since the prefab is read from a component of the dropped object.
    KemraEngine::Object::DestroyNow(dropped);
}

namespace
{
using namespace covane;

// For fields filled in while running: hidden from other scripts and not saved with the scene.
constexpr uint32_t kRunTime = kFieldPrivate | kFieldNotSerialized;

constexpr FieldDef kColorFields[] = {COVANE_FIELD(SetColorOnSelection, widget, kRunTime)};
// Messages arrive by name, so a handler has to be listed here to be reached.
constexpr MethodDef kColorMethods[] = {COVANE_METHOD(SetColorOnSelection, OnSelectionChange, kMethodPrivate)};
KEMRA_GAME_CLASS(SetColorOnSelectionClass, With(Game::DeclareGameClass("SetColorOnSelection",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(SetColorOnSelection)), kColorFields,
    kColorMethods))

constexpr FieldDef kLevelFields[] = {COVANE_FIELD(LoadLevelOnClick, levelName, kFieldPublic)};
constexpr MethodDef kLevelMethods[] = {COVANE_METHOD(LoadLevelOnClick, OnClick, kMethodPrivate)};
KEMRA_GAME_CLASS(LoadLevelOnClickClass, With(Game::DeclareGameClass("LoadLevelOnClick", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(LoadLevelOnClick)), kLevelFields, kLevelMethods))

constexpr FieldDef kChatFields[] = {
    COVANE_FIELD(ChatInput, textList, kFieldPublic),
    COVANE_FIELD(ChatInput, fillWithSamples, kFieldPublic),
    COVANE_FIELD(ChatInput, input, kRunTime),
    COVANE_FIELD(ChatInput, ignoreNextEnter, kRunTime),
};
constexpr MethodDef kChatMethods[] = {
    COVANE_METHOD(ChatInput, Start, kMethodPrivate),
    COVANE_METHOD(ChatInput, Update, kMethodPrivate),
    COVANE_METHOD(ChatInput, OnSubmit, kMethodPublic),
};
KEMRA_GAME_CLASS(ChatInputClass, With(Game::DeclareGameClass("ChatInput", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(ChatInput)), kChatFields, kChatMethods))

constexpr FieldDef kIdleFields[] = {
    COVANE_FIELD(PlayIdleAnimations, anim, kRunTime),
    COVANE_FIELD(PlayIdleAnimations, idleClip, kRunTime),
    COVANE_FIELD_TYPED(PlayIdleAnimations, variants, "System.Collections.Generic.List`1<KemraEngine.AnimationClip>",
        kRunTime),
    COVANE_FIELD(PlayIdleAnimations, nextVariantTime, kRunTime),
    COVANE_FIELD(PlayIdleAnimations, lastVariant, kRunTime),
};
constexpr MethodDef kIdleMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &PlayIdleAnimations::Construct, kMethodPublic),
    COVANE_METHOD(PlayIdleAnimations, Start, kMethodPrivate),
    COVANE_METHOD(PlayIdleAnimations, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(PlayIdleAnimationsClass, With(Game::DeclareGameClass("PlayIdleAnimations",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(PlayIdleAnimations)), kIdleFields,
    kIdleMethods))

constexpr FieldDef kQualityFields[] = {COVANE_FIELD(ShaderQuality, current, kFieldPrivate | kFieldNotSerialized)};
constexpr MethodDef kQualityMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ShaderQuality::Construct, kMethodPublic),
    COVANE_METHOD(ShaderQuality, Update, kMethodPrivate),
};
KEMRA_GAME_CLASS(ShaderQualityClass, With(Game::DeclareGameClass("ShaderQuality", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(ShaderQuality)), kQualityFields, kQualityMethods))

constexpr FieldDef kRootFields[] = {COVANE_STATIC_FIELD(DragDropRoot, root, kFieldPublic)};
// The root is declared as a static field, outside the instance data that sizeof covers.
constexpr MethodDef kRootMethods[] = {COVANE_METHOD(DragDropRoot, Start, kMethodPrivate)};
KEMRA_GAME_CLASS(DragDropRootClass, With(Game::DeclareGameClass("DragDropRoot", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(DragDropRoot)), kRootFields, kRootMethods))

KEMRA_GAME_CLASS(DragDropContainerClass, Game::DeclareGameClass("DragDropContainer", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(DragDropContainer)))

constexpr FieldDef kItemFields[] = {
    COVANE_FIELD(DragDropItem, prefab, kFieldPublic),
    COVANE_FIELD(DragDropItem, trans, kRunTime),
    COVANE_FIELD(DragDropItem, isDragging, kRunTime),
    COVANE_FIELD(DragDropItem, savedParent, kRunTime),
};
// Drop is not listed, as only OnPress calls it, directly from C++.
constexpr MethodDef kItemMethods[] = {
    COVANE_METHOD(DragDropItem, Start, kMethodPrivate),
    COVANE_METHOD(DragDropItem, OnDrag, kMethodPrivate),
    COVANE_METHOD(DragDropItem, OnPress, kMethodPrivate),
};
KEMRA_GAME_CLASS(DragDropItemClass, With(Game::DeclareGameClass("DragDropItem", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(DragDropItem)), kItemFields, kItemMethods))

constexpr FieldDef kSurfaceFields[] = {COVANE_FIELD(DragDropSurface, alignToSurface, kFieldPublic)};
constexpr MethodDef kSurfaceMethods[] = {COVANE_METHOD(DragDropSurface, OnDrop, kMethodPrivate)};
KEMRA_GAME_CLASS(DragDropSurfaceClass, With(Game::DeclareGameClass("DragDropSurface", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(DragDropSurface)), kSurfaceFields, kSurfaceMethods))
}
