/*
 * Replaces the input devices by a scripted state and records what the UI sends to its objects, so
 * that tests can drive the kit through the real player loop. Tests write to Input(); the
 * registered internal calls and binding hooks answer the scripts from it, and a recorder on each
 * button appends the notifications to one shared log. SetUp installs the answers and resets the
 * shared state before it makes a physics manager and runs a frame; TearDown undoes this around the
 * base fixture's own teardown. The Make helpers hand what they create to the fixture through Own.
 */
#include "Tests/Game/UIKit/UIKitFixture.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Game/Gameplay/AudioHelper.h"
#include "Game/Screens/ResolutionFitter.h"
#include "Game/UIKit/UiDebug.h"
#include "Game/UIKit/UiTools.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Physics/PhysicsClasses.h"
#include "ScriptAPI/rendering/Camera.h"
#include "Tests/Game/Gameplay/PoolReset.h"
#include "Tests/Support/SourceTree.h"
#include "Tests/Tools/PlayerDataBuilder/ShaderTestHooks.h"
#include "artifacts/generated/common/runtime/KemraEngineInputBindings.h"

namespace scriptloop
{
// A const at namespace scope has internal linkage in C++; this extern declaration gives the
// definition external linkage, so other translation units can link to it.
extern const char* const kScriptLoopAssembly;
const char* const kScriptLoopAssembly = "Game.dll";
}

namespace uikit
{
namespace
{
// Lines of the form Object.Notification in order of arrival, shared by all recorders.
std::vector<std::string> s_Notifications;

// ---- The input devices as the test scripts them ----

bool Listed(const std::vector<int32_t>& keys, int32_t key)
{
    for (int32_t k : keys)
        if (k == key)
            return true;
    return false;
}
bool AnswerKeyDown(int32_t key)
{
    return Listed(Input().keysDown, key);
}
bool AnswerKeyUp(int32_t key)
{
    return Listed(Input().keysUp, key);
}
// Reads the same list as AnswerKeyDown, so a key is held only in the frames that list it as down.
bool AnswerKeyHeld(int32_t key)
{
    return Listed(Input().keysDown, key);
}
// Only button 0 is scripted; the others are always up.
bool AnswerMouseDown(int32_t button)
{
    return button == 0 && Input().mouseDown;
}
bool AnswerMouseUp(int32_t button)
{
    return button == 0 && Input().mouseUp;
}
void AnswerMousePosition(Vector3f* value)
{
    *value = Vector3f(Input().mouse.x, Input().mouse.y, Input().mouse.z);
}
float AnswerAxis(ScriptingStringPtr name)
{
    // find is used instead of the index operator, so asking for an axis that was not scripted
    // yields 0 without adding an entry.
    const auto found = Input().axes.find(covane::StringToUTF8(name));
    return found != Input().axes.end() ? found->second : 0.0f;
}
ScriptingStringPtr AnswerInputString()
{
    return covane::StringNew(Input().typed.c_str());
}
uint32_t AnswerTouchCount()
{
    return static_cast<uint32_t>(Input().touches.size());
}
bool AnswerTouch(uint32_t index, ScriptTouch& out)
{
    if (index >= Input().touches.size())
        return false;
    // The length comes from the destination, so KemraEngine::Touch must be at least that large and
    // have the layout the script side expects.
    std::memcpy(out.bytes, &Input().touches[index], sizeof out.bytes);
    return true;
}
int AnswerGeneration()
{
    return Input().generation;
}
// Kept at file level because the answers are free functions. SetScreenSize changes these together
// with the ScreenManager.
int32_t s_ScreenWidth = kScreenWidth;
int32_t s_ScreenHeight = kScreenHeight;
int32_t AnswerScreenWidth()
{
    return s_ScreenWidth;
}
int32_t AnswerScreenHeight()
{
    return s_ScreenHeight;
}

// Registered before any script resolves them: the scripts' slots keep what
// they find first.
void RegisterInputAnswers()
{
    covane::RegisterInternalCallTyped("KemraEngine.Input::GetKeyDownInt", &AnswerKeyDown);
    covane::RegisterInternalCallTyped("KemraEngine.Input::GetKeyUpInt", &AnswerKeyUp);
    covane::RegisterInternalCallTyped("KemraEngine.Input::GetKeyInt", &AnswerKeyHeld);
    covane::RegisterInternalCallTyped("KemraEngine.Input::GetMouseButtonDown", &AnswerMouseDown);
    covane::RegisterInternalCallTyped("KemraEngine.Input::GetMouseButtonUp", &AnswerMouseUp);
    covane::RegisterInternalCallTyped("KemraEngine.Input::INTERNAL_get_mousePosition", &AnswerMousePosition);
    covane::RegisterInternalCallTyped("KemraEngine.Input::GetAxis", &AnswerAxis);
    covane::RegisterInternalCallTyped("KemraEngine.Input::get_inputString", &AnswerInputString);
    covane::RegisterInternalCallTyped("KemraEngine.Screen::get_width", &AnswerScreenWidth);
    covane::RegisterInternalCallTyped("KemraEngine.Screen::get_height", &AnswerScreenHeight);
}

// The shell's side of touches and device facts, as its entry points install it.
void InstallInputHooks()
{
    // Static because its address is handed over and must stay valid after this function returns.
    static InputBindingHooks hooks;
    // Starts from the hooks in force, so those not replaced below go on working.
    hooks = GetInputBindingHooks();
    hooks.getTouchCount = &AnswerTouchCount;
    hooks.getTouch = &AnswerTouch;
    hooks.getDeviceGeneration = &AnswerGeneration;
    SetInputBindingHooks(&hooks);
}

// ---- Receivers of the notifications ----

std::string NameOf(KemraEngine::Component* component)
{
    return covane::StringToUTF8(component->get_gameObject()->get_name());
}

// Turns each notification into one line of the log. It is added to every button by MakeButton, and
// its handlers only write, so they do not change what the camera does next.
struct NotificationRecorder : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIKitTestRecorder";

    void Record(const std::string& line) { s_Notifications.push_back(NameOf(this) + "." + line); }
    static const char* Flag(bool value) { return value ? "true" : "false"; }

    void OnHover(bool value) { Record(std::string("OnHover(") + Flag(value) + ")"); }
    void OnPress(bool value) { Record(std::string("OnPress(") + Flag(value) + ")"); }
    void OnSelect(bool value) { Record(std::string("OnSelect(") + Flag(value) + ")"); }
    void OnTooltip(bool value) { Record(std::string("OnTooltip(") + Flag(value) + ")"); }
    void OnClick() { Record("OnClick"); }
    // The movement is left out of the line, so tests can count drags but not compare distances.
    void OnDrag(KemraEngine::Vector2) { Record("OnDrag"); }
    void OnDrop(KemraEngine::GameObject* dropped)
    {
        Record("OnDrop(" + covane::StringToUTF8(dropped->get_name()) + ")");
    }
    void OnKey(int32_t key) { Record("OnKey(" + std::to_string(key) + ")"); }
    void OnInput(covane::String* text)
    {
        std::string shown;
        // Writes a backspace as the two characters \b, which keeps the log readable and
        // comparable: a typed backspace becomes OnInput(\b).
        for (char ch : covane::StringToUTF8(text))
            shown += ch == '\b' ? std::string("\\b") : std::string(1, ch);
        Record("OnInput(" + shown + ")");
    }
    // std::to_string prints six decimals, so 0.5 is logged as OnScroll(0.500000).
    void OnScroll(float value) { Record("OnScroll(" + std::to_string(value) + ")"); }
};

using namespace covane;

// Describes the handlers to the script runtime; a handler added to the struct needs its row here
// as well.
constexpr MethodDef kRecorderMethods[] = {
    COVANE_METHOD(NotificationRecorder, OnHover, kMethodPrivate),
    COVANE_METHOD(NotificationRecorder, OnPress, kMethodPrivate),
    COVANE_METHOD(NotificationRecorder, OnSelect, kMethodPrivate),
    COVANE_METHOD(NotificationRecorder, OnTooltip, kMethodPrivate),
    COVANE_METHOD(NotificationRecorder, OnClick, kMethodPrivate),
    COVANE_METHOD(NotificationRecorder, OnDrag, kMethodPrivate),
    COVANE_METHOD(NotificationRecorder, OnDrop, kMethodPrivate),
    COVANE_METHOD(NotificationRecorder, OnKey, kMethodPrivate),
    COVANE_METHOD(NotificationRecorder, OnInput, kMethodPrivate),
    COVANE_METHOD(NotificationRecorder, OnScroll, kMethodPrivate),
};
constexpr ClassDef kRecorder = WithMethods(DeclareClass("Game.dll", "", "UIKitTestRecorder", "KemraEngine.MonoBehaviour",
    kTypePublic, sizeof(NotificationRecorder)), kRecorderMethods);
COVANE_REGISTER_CLASS(NotificationRecorder, kRecorder)

constexpr FieldDef kQuadFields[] = {
    COVANE_FIELD(QuadWidget, fills, kFieldPublic),
    COVANE_FIELD(QuadWidget, fillNothing, kFieldPublic),
};
constexpr MethodDef kQuadMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &QuadWidget::Construct, kMethodPublic),
    COVANE_METHOD(QuadWidget, OnFill, kMethodPublic | kMethodVirtual),
};
constexpr ClassDef kQuad = With(DeclareClass("Game.dll", "", "UIKitTestQuad", "UIWidget", kTypePublic | kTypeSerializable,
    sizeof(QuadWidget)), kQuadFields, kQuadMethods);
COVANE_REGISTER_CLASS(QuadWidget, kQuad)
}

// A function-local static exists from its first use on, whatever the order in which other files
// initialise their globals.
ScriptedInput& Input()
{
    static ScriptedInput s_Input;
    return s_Input;
}

// Returns the live log, not a copy, so a test can clear it halfway.
std::vector<std::string>& Notifications()
{
    return s_Notifications;
}

std::vector<std::string> NotificationsOf(const std::string& name)
{
    std::vector<std::string> lines;
    // The dot is part of the compared prefix, so "A" matches "A.OnClick" but not "AB.OnClick". The
    // prefix is then cut off, which leaves "OnClick".
    for (const std::string& line : s_Notifications)
        if (line.compare(0, name.size() + 1, name + ".") == 0)
            lines.push_back(line.substr(name.size() + 1));
    return lines;
}

void QuadWidget::OnFill(BufferList<KemraEngine::Vector3>* verts, BufferList<KemraEngine::Vector2>* uvs,
    BufferList<KemraEngine::Color>* cols)
{
    // Counts before the early return, so a fill that adds no vertices is counted too.
    ++fills;
    if (fillNothing)
        return;
    // A unit quad from the upper left corner, going right and down; the transform's scale
    // stretches it to the size of the widget.
    const KemraEngine::Vector3 corners[] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {1.0f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}};
    for (const KemraEngine::Vector3& corner : corners)
    {
        verts->Add(corner);
        // y runs from 0 down to -1, so negating it gives v from 0 to 1: corner (1, -1) gets (1,
        // 1). The three lists grow by one entry per corner and stay equally long.
        uvs->Add(KemraEngine::Vector2(corner.x, -corner.y));
        cols->Add(color);
    }
}

void UIKitTest::SetUp()
{
    ScriptPlayerLoopFixture::SetUp();
    // Registers once per process, as script slots keep the first answer they resolve; the hooks
    // below are installed for every test.
    static bool s_Registered = false;
    if (!s_Registered)
    {
        RegisterInputAnswers();
        s_Registered = true;
    }
    InstallInputHooks();
    Input() = ScriptedInput();
    s_Notifications.clear();
    SetWorldPlaying(true);
    // Made only if there is none yet; TearDown leaves it in place for the next test.
    if (GetScreenManagerPtr() == nullptr)
        InitScreenManager();
    SetScreenSize(kScreenWidth, kScreenHeight);

    m_Physics = static_cast<PhysicsManager*>(
        CreateObjectFromClassID(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    m_Physics->Reset();
    SetManagerInContext(kPhysicsManager, m_Physics);
    m_Physics->AwakeFromLoad(kDefaultAwakeFromLoad);

    // These statics outlive a test while the objects they point to do not, so they are cleared
    // before the new test makes any.
    UICamera::ResetStatics();
    UiTools::listener = nullptr;
    UiTools::volumeLoaded = false;
    UiTools::soundVolume = 1.0f;
    UiTools::cameras = nullptr;
    UiDebug::lines = nullptr;
    UiDebug::instance = nullptr;
    AudioHelper::Instance = nullptr;
    ResolutionFitter::resolutionDivisor = 1.0f;
    RunFrames(1);
}

void UIKitTest::TearDown()
{
    m_Root = nullptr;
    // This object was not made through MakeObject, so it is handed to Own here for the base
    // teardown to destroy. The pointer may also refer to an object already destroyed, hence
    // IsLive.
    if (UiDebug::instance != nullptr && Game::IsLive(UiDebug::instance))
        Own(*static_cast<::Object*>(ScriptingObjectGetCachedPtr(UiDebug::instance->get_gameObject())));
    // A run controller's awake makes its missing pools on objects of their own.
    gameplay::DestroyPools();
    ScriptPlayerLoopFixture::TearDown();
    m_Material = nullptr;
    UICamera::ResetStatics();
    UiTools::listener = nullptr;
    UiTools::cameras = nullptr;
    UiDebug::lines = nullptr;
    UiDebug::instance = nullptr;
    AudioHelper::Instance = nullptr;
    // Empties the slot before the deletion, so the context does not keep a pointer to a deleted
    // manager. Both come after the base teardown, when the test's objects are gone.
    SetManagerInContext(kPhysicsManager, nullptr);
    DeleteObject(m_Physics);
    m_Physics = nullptr;
}

// Scripts read the size from the two statics, native code from the ScreenManager; both must agree
// or screen positions and rays would not match.
void UIKitTest::SetScreenSize(int width, int height)
{
    s_ScreenWidth = width;
    s_ScreenHeight = height;
    GetScreenManager().SetResolutionImmediate(width, height, false, 0);
}

KemraEngine::GameObject* UIKitTest::MakeObject(const char* name, KemraEngine::GameObject* parent)
{
    KemraEngine::GameObject* made = KemraEngine::GameObject::New(covane::StringNew(name));
    Own(*static_cast<::Object*>(ScriptingObjectGetCachedPtr(made)));
    if (parent != nullptr)
        TransformOf(made)->set_parent(TransformOf(parent));
    return made;
}

KemraEngine::Object* UIKitTest::Material()
{
    // Made on first use and then shared by all buttons of the test; TearDown forgets it, as the
    // fixture owns the object.
    if (m_Material == nullptr)
    {
        ::Object* material = CreateObjectFromClassID(::Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
        Own(*material);
        m_Material = static_cast<KemraEngine::Object*>(ScriptingObjectFromNative(material));
    }
    return m_Material;
}

// Unlike Material(), each call makes a new shader, material and texture, all owned by the fixture.
KemraEngine::Material* UIKitTest::MaterialWithTexture(int width, int height)
{
    std::string error;
    std::ifstream in(FindSourceTreeFolder("Data/Shaders") / "UIKit-Unlit-TransparentColored.shader", std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ::Shader* shader = shadertests::NewPackedShader(source, error);
    EXPECT_NE(nullptr, shader) << error;
    Own(*shader);
    shader->ParseIfNeeded();
    auto* material = KemraEngine::Material::New(static_cast<KemraEngine::Shader*>(ScriptingObjectFromNative(shader)));
    Own(*static_cast<::Object*>(ScriptingObjectGetCachedPtr(material)));
    Texture2D* texture = Texture2D::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, nullptr);
    Own(*texture);
    material->set_mainTexture(static_cast<KemraEngine::Texture*>(ScriptingObjectFromNative(texture)));
    return material;
}

UICamera* UIKitTest::MakeEventCamera(const char* name, float depth)
{
    KemraEngine::GameObject* object = MakeObject(name);
    auto* camera = object->AddComponent<KemraEngine::Camera>();
    EXPECT_NE(nullptr, camera);
    camera->set_orthographic(true);
    // Half the visible height: the view is 768 units tall, from -384 to 384.
    camera->set_orthographicSize(384.0f);
    camera->set_nearClipPlane(0.3f);
    camera->set_farClipPlane(100.0f);
    (void)depth;
    // Ten units in front of the widgets at z = 0, which puts them between the clip planes at 0.3
    // and 100.
    TransformOf(object)->set_position(KemraEngine::Vector3(0.0f, 0.0f, -10.0f));
    // Added last, since its Awake looks up the camera on the same object and takes over its
    // culling mask.
    return object->AddComponent<UICamera>();
}

KemraEngine::GameObject* UIKitTest::MakeButton(const char* name, float x, float y, float width, float height)
{
    if (m_Root == nullptr)
        m_Root = MakeObject("UI Root");
    QuadWidget* widget = MakeWith<QuadWidget>(name, m_Root);
    widget->set_material(Material());
    KemraEngine::Transform* transform = TransformOf(widget);
    transform->set_localPosition(KemraEngine::Vector3(x, y, 0.0f));
    // The quad is one unit wide and high, so the scale is the size of the button.
    transform->set_localScale(KemraEngine::Vector3(width, height, 1.0f));
    widget->get_gameObject()->AddComponent<NotificationRecorder>();
    // Runs once size and position are set. The collider is what the camera's ray hits; without it
    // the button would get no touches.
    UiTools::FitWidgetCollider(widget->get_gameObject());
    return widget->get_gameObject();
}

KemraEngine::Touch UIKitTest::Touch(int32_t finger, KemraEngine::TouchPhase phase, KemraEngine::Vector2 at)
{
    // Zeroes the fields not set below, so a touch carries only finger, position and phase.
    KemraEngine::Touch touch{};
    touch.fingerId = finger;
    touch.position = at;
    touch.phase = phase;
    return touch;
}

KemraEngine::Transform* TransformOf(KemraEngine::Component* component)
{
    return static_cast<KemraEngine::Transform*>(component->get_transform());
}

KemraEngine::Transform* TransformOf(KemraEngine::GameObject* object)
{
    return static_cast<KemraEngine::Transform*>(object->get_transform());
}
}
