/*
 * Holds a skin's styles and finds them by name. IndexSkinStyles builds the name dictionary from
 * the built-in slots and the custom array; Apply rebuilds it, while LookUpStyle and GetStyles
 * build it when it is missing. MakeCurrent installs a skin with its font and then notifies the
 * m_SkinChanged delegate. MakePlainDefaultSkin puts together a cached skin from flat colours, and
 * the tables at the end expose fields and methods to the script runtime.
 */
#include "Platform/ScriptRuntime/ScriptString.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/gui/GUI.h"
#include "ScriptAPI/gui/GUINative.h"
#include "ScriptAPI/gui/GUIStyle.h"
#include "ScriptAPI/gui/GUIUtility.h"
#include "ScriptAPI/rendering/Textures.h"

namespace KemraEngine
{
using namespace covane;

GUIStyle* GUISkin::ms_Error = nullptr;
Delegate* GUISkin::m_SkinChanged = nullptr;
GUISkin* GUISkin::current = nullptr;

namespace
{
constexpr const char* kStyleDictionary = "System.Collections.Generic.Dictionary`2<System.String,KemraEngine.GUIStyle>";

// Replaces the style of a name already present, so the last one entered wins and the number of
// entries does not grow.
void Enter(DictionaryObject* styles, String* name, GUIStyle* style)
{
    const int32_t index = DictionaryFind(styles, &name);
    if (index >= 0)
        reinterpret_cast<GUIStyle**>(ArrayElements(styles->_values))[index] = style;
    else
        DictionaryAdd(styles, &name, &style);
}
}

void GUISkin::Construct()
{
    m_Settings = NewOf<GUISettings>();
    m_Settings->Construct();
    ScriptableObject::Construct();
    // The one element is still null; IndexSkinStyles skips null elements.
    m_CustomStyles = ArrayNew(ClassFromFullName(GUIStyle::kScriptTypeName), 1);
}

void GUISkin::set_font(KemraEngine::Object* value)
{
    m_Font = value;
    // The default font follows the current skin, so a font set on another skin waits until
    // MakeCurrent installs it.
    if (KemraEngine::Object::CompareBaseObjects(current, this))
        GUIStyle::SetDefaultFont(m_Font);
    Apply();
}

// One style shared by all skins and made on first request; its red text comes from
// IndexSkinStyles.
GUIStyle* GUISkin::get_error()
{
    if (ms_Error == nullptr)
        ms_Error = GUIStyle::New();
    return ms_Error;
}

void GUISkin::Apply()
{
    // A missing array is logged but does not stop the indexing, which checks for null itself and
    // still enters the built-in styles.
    if (m_CustomStyles == nullptr)
        Debug::Log(StringNew("custom styles is null"));
    IndexSkinStyles();
}

// The slots are filled first because the naming loop uses them unchecked, and the custom styles
// are entered after the built-in ones so that they win a shared name.
void GUISkin::IndexSkinStyles()
{
    for (int32_t index = 0; index < kBuiltinCount; ++index)
    {
        if (Slot(index) == nullptr)
            Slot(index) = GUIStyle::New();
    }
    static Class* dictionaryClass = ClassFromFullName(kStyleDictionary);
    // Starting from an empty dictionary drops the entries of styles that were renamed or removed
    // since the last indexing.
    m_Styles = static_cast<DictionaryObject*>(NewObject(dictionaryClass));
    // Set before the first entry, so that insertion and lookup compare alike: "Box" and "box" are
    // one key.
    m_Styles->_ignoreCase = true;
    // kIndexOrder, not the slot number, decides the order of the entries, which is the order
    // GetStyles gives back.
    for (int order : kIndexOrder)
    {
        String* name = StringNew(kBuiltinNames[order]);
        Enter(m_Styles, name, Slot(order));
        // A built-in style takes the name of its slot, replacing whatever name it had.
        Slot(order)->set_name(name);
    }
    if (m_CustomStyles != nullptr)
    {
        for (size_t i = 0; i < ArrayLength(m_CustomStyles); ++i)
        {
            auto* style = static_cast<GUIStyle*>(ArrayGetObject(m_CustomStyles, i));
            if (style == nullptr)
                continue;
            // A dictionary key cannot be null, so a custom style without a name ends the indexing
            // with the exception a .NET dictionary would raise.
            String* name = style->get_name();
            if (name == nullptr)
            {
                static Class* argumentNull = ClassFromFullName("System.ArgumentNullException");
                Raise(ExceptionNew(argumentNull, "Value cannot be null.\nParameter name: key"));
            }
            Enter(m_Styles, name, style);
        }
    }
    GUIStyle* error = get_error();
    error->set_stretchHeight(true);
    error->get_normal()->set_textColor(Color{1.0f, 0.0f, 0.0f, 1.0f});
}

GUIStyle* GUISkin::LookUpStyle(String* styleName)
{
    // The skin is passed to a static test before m_Styles is read, so a skin that fails it gives a
    // log entry and null instead of a lookup.
    if (!KemraEngine::Object::op_Implicit(this))
    {
        Debug::LogErrorMessage(StringNew("GUISkin is NULL"));
        return nullptr;
    }
    if (m_Styles == nullptr)
        IndexSkinStyles();
    const int32_t index = DictionaryFind(m_Styles, &styleName);
    return index >= 0 ? reinterpret_cast<GUIStyle**>(ArrayElements(m_Styles->_values))[index] : nullptr;
}

GUIStyle* GUISkin::GetStyle(String* styleName)
{
    if (GUIStyle* style = LookUpStyle(styleName))
        return style;
    // The event is needed for the warning's text alone, yet a missing one raises, so an unknown
    // name yields the error style just while an event is current. A name that is found returns
    // before this point.
    Event* event = Event::get_current();
    if (event == nullptr)
    {
        static Class* nullClass = ClassFromFullName("System.NullReferenceException");
        Raise(ExceptionNew(nullClass, "Object reference not set to an instance of an object"));
    }
    const std::string text = "Unable to find style '" + StringToUTF8(styleName) + "' in skin '" +
        StringToUTF8(get_name()) + "' " + std::to_string(event->get_type());
    Debug::LogWarningMessage(StringNew(text.c_str()));
    return get_error();
}

// The current skin and the default font are set before the delegate runs, so handlers already see
// the new skin. An exception from a handler is raised on, with the new skin left in place.
void GUISkin::MakeCurrent()
{
    current = this;
    GUIStyle::SetDefaultFont(m_Font);
    if (m_SkinChanged != nullptr)
    {
        covane::Object* exception = nullptr;
        DelegateInvoke(m_SkinChanged, nullptr, 0, &exception);
        if (exception != nullptr)
            Raise(static_cast<Exception*>(exception));
    }
}

// Copies the first _count values straight from the dictionary's storage. That works because
// IndexSkinStyles fills a new dictionary by adding and overwriting; removing an entry could leave
// a hole in the range.
Array* GUISkin::GetStyles()
{
    if (m_Styles == nullptr)
        IndexSkinStyles();
    static Class* styleClass = ClassFromFullName(GUIStyle::kScriptTypeName);
    Array* styles = ArrayNew(styleClass, static_cast<size_t>(m_Styles->_count));
    for (int32_t i = 0; i < m_Styles->_count; ++i)
        ArraySetObject(styles, static_cast<size_t>(i), reinterpret_cast<GUIStyle**>(ArrayElements(m_Styles->_values))[i]);
    return styles;
}

// ---------------------------------------------------------------- the plain default skin

GUISkin* GUISkin::s_PlainSkin = nullptr;

namespace
{
// One pixel is enough, as a flat colour looks the same at whatever size it is drawn.
Texture2D* SolidTexture(Color color)
{
    Texture2D* texture = Texture2D::New(1, 1);
    texture->SetPixel(0, 0, color);
    texture->Apply(false, false);
    return texture;
}

void Pad(GUIStyle* style, int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    RectOffset* padding = style->get_padding();
    padding->set_left(left);
    padding->set_right(right);
    padding->set_top(top);
    padding->set_bottom(bottom);
}

// Sets the normal state alone; a style that should look different when held or switched on needs
// its other states set as well.
void Look(GUIStyle* style, Texture2D* background, Color text)
{
    style->get_normal()->set_background(background);
    style->get_normal()->set_textColor(text);
}
}

// What a player whose data carries no built-in skin draws with: flat
// backgrounds of one colour each. The button is white with dark text (black
// with white text while held), the label white text; boxes and troughs grey.
GUISkin* GUISkin::MakePlainDefaultSkin()
{
    // The pointer alone does not decide: a cached skin that no longer passes the engine's object
    // test is built anew.
    if (s_PlainSkin != nullptr && KemraEngine::Object::op_Implicit(s_PlainSkin))
        return s_PlainSkin;
    // The style slots are used below without a null check, so creating the instance has to leave
    // them filled.
    auto* skin = static_cast<GUISkin*>(ScriptableObject::CreateInstanceFromType(TypeOf<GUISkin>()));
    const Color white{1.0f, 1.0f, 1.0f, 1.0f};
    const Color dark{0.1f, 0.1f, 0.1f, 1.0f};
    Texture2D* whiteTexture = SolidTexture(white);
    Texture2D* blackTexture = SolidTexture(Color{0.0f, 0.0f, 0.0f, 1.0f});
    Texture2D* greyTexture = SolidTexture(Color{0.4f, 0.4f, 0.4f, 1.0f});

    GUIStyle* button = skin->m_button;
    Look(button, whiteTexture, dark);
    button->get_active()->set_background(blackTexture);
    button->get_active()->set_textColor(white);
    Pad(button, 6, 6, 3, 3);
    button->set_alignment(TextAnchor::MiddleCenter);

    // With no background, a label draws its text over whatever lies behind it.
    Look(skin->m_label, nullptr, white);
    Pad(skin->m_label, 3, 3, 3, 3);
    skin->m_label->set_alignment(TextAnchor::MiddleLeft);

    for (GUIStyle* box : {skin->m_box, skin->m_window})
    {
        Look(box, greyTexture, white);
        Pad(box, 4, 4, 4, 4);
        box->set_alignment(TextAnchor::UpperCenter);
    }

    GUIStyle* toggle = skin->m_toggle;
    Look(toggle, greyTexture, white);
    // The switched-on state turns white on grey into dark on white, which is how the two states
    // are told apart here.
    toggle->get_onNormal()->set_background(whiteTexture);
    toggle->get_onNormal()->set_textColor(dark);
    Pad(toggle, 6, 6, 3, 3);
    toggle->set_alignment(TextAnchor::MiddleLeft);

    Look(skin->m_horizontalSlider, greyTexture, white);
    // Sliders fix their thickness and leave the length open. The thumb is fixed both ways, 10 long
    // and 12 thick; the vertical pair swaps width and height.
    skin->m_horizontalSlider->set_fixedHeight(12.0f);
    Look(skin->m_horizontalSliderThumb, whiteTexture, dark);
    skin->m_horizontalSliderThumb->set_fixedWidth(10.0f);
    skin->m_horizontalSliderThumb->set_fixedHeight(12.0f);
    Look(skin->m_verticalSlider, greyTexture, white);
    skin->m_verticalSlider->set_fixedWidth(12.0f);
    Look(skin->m_verticalSliderThumb, whiteTexture, dark);
    skin->m_verticalSliderThumb->set_fixedWidth(12.0f);
    skin->m_verticalSliderThumb->set_fixedHeight(10.0f);

    Look(skin->m_horizontalScrollbar, greyTexture, white);
    // Scrollbars and their thumbs fix the thickness alone, so the thumb's length stays free. A
    // GUIScrollStack using these bar styles reserves 15 plus the bar's margin towards the content.
    skin->m_horizontalScrollbar->set_fixedHeight(15.0f);
    Look(skin->m_horizontalScrollbarThumb, whiteTexture, dark);
    skin->m_horizontalScrollbarThumb->set_fixedHeight(15.0f);
    Look(skin->m_verticalScrollbar, greyTexture, white);
    skin->m_verticalScrollbar->set_fixedWidth(15.0f);
    Look(skin->m_verticalScrollbarThumb, whiteTexture, dark);
    skin->m_verticalScrollbarThumb->set_fixedWidth(15.0f);
    // Stored last, so a skin whose building was cut short by an exception is not cached.
    s_PlainSkin = skin;
    return skin;
}

namespace
{
using namespace GUIDeclaration;

// Native body of the delegate's Invoke: target is the delegate itself, there are no arguments, and
// an exception from a handler is raised on to the caller. Null stands for the void result.
covane::Object* InvokeSkinChanged(const Method*, covane::Object* target, void**)
{
    covane::Object* exception = nullptr;
    DelegateInvoke(static_cast<Delegate*>(target), nullptr, 0, &exception);
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
    return nullptr;
}

// Reference fields of the instance name their script types as text. m_Styles is marked as not
// serialized, since IndexSkinStyles can rebuild it from the slots and m_CustomStyles.
constexpr FieldDef kSkinFields[] = {
    COVANE_FIELD_TYPED(GUISkin, m_Font, "KemraEngine.Font", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_box, "KemraEngine.GUIStyle", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_button, "KemraEngine.GUIStyle", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_toggle, "KemraEngine.GUIStyle", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_label, "KemraEngine.GUIStyle", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_spareStyleA, "KemraEngine.GUIStyle", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_spareStyleB, "KemraEngine.GUIStyle", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_window, "KemraEngine.GUIStyle", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_horizontalSlider, "KemraEngine.GUIStyle", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_horizontalSliderThumb, "KemraEngine.GUIStyle", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_verticalSlider, "KemraEngine.GUIStyle", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_verticalSliderThumb, "KemraEngine.GUIStyle", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_horizontalScrollbar, "KemraEngine.GUIStyle", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_horizontalScrollbarThumb, "KemraEngine.GUIStyle", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_horizontalScrollbarLeftButton, "KemraEngine.GUIStyle", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_horizontalScrollbarRightButton, "KemraEngine.GUIStyle", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_verticalScrollbar, "KemraEngine.GUIStyle", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_verticalScrollbarThumb, "KemraEngine.GUIStyle", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_verticalScrollbarUpButton, "KemraEngine.GUIStyle", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_verticalScrollbarDownButton, "KemraEngine.GUIStyle", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_ScrollView, "KemraEngine.GUIStyle", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_CustomStyles, "KemraEngine.GUIStyle[]", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_Settings, "KemraEngine.GUISettings", kFieldPrivate),
    COVANE_FIELD_TYPED(GUISkin, m_Styles, kStyleDictionary, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(GUISkin, ms_Error, kFieldPrivate),
    COVANE_STATIC_FIELD(GUISkin, m_SkinChanged, kFieldPublic),
    COVANE_STATIC_FIELD(GUISkin, s_PlainSkin, kFieldPrivate),
    COVANE_STATIC_FIELD(GUISkin, current, kFieldPublic),
};
// Script code finds methods through this table, so one that is not listed, like
// MakePlainDefaultSkin, is left to native callers. get_error is the one static entry.
constexpr MethodDef kSkinMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &GUISkin::Construct, kPublic),
    COVANE_METHOD(GUISkin, OnEnable, kMethodPrivate),
    COVANE_METHOD(GUISkin, get_font, kPublic),
    COVANE_METHOD(GUISkin, set_font, kPublic),
    COVANE_METHOD(GUISkin, get_box, kPublic),
    COVANE_METHOD(GUISkin, set_box, kPublic),
    COVANE_METHOD(GUISkin, get_button, kPublic),
    COVANE_METHOD(GUISkin, set_button, kPublic),
    COVANE_METHOD(GUISkin, get_toggle, kPublic),
    COVANE_METHOD(GUISkin, set_toggle, kPublic),
    COVANE_METHOD(GUISkin, get_label, kPublic),
    COVANE_METHOD(GUISkin, set_label, kPublic),
    COVANE_METHOD(GUISkin, get_spareStyleA, kPublic),
    COVANE_METHOD(GUISkin, set_spareStyleA, kPublic),
    COVANE_METHOD(GUISkin, get_spareStyleB, kPublic),
    COVANE_METHOD(GUISkin, set_spareStyleB, kPublic),
    COVANE_METHOD(GUISkin, get_window, kPublic),
    COVANE_METHOD(GUISkin, set_window, kPublic),
    COVANE_METHOD(GUISkin, get_horizontalSlider, kPublic),
    COVANE_METHOD(GUISkin, set_horizontalSlider, kPublic),
    COVANE_METHOD(GUISkin, get_horizontalSliderThumb, kPublic),
    COVANE_METHOD(GUISkin, set_horizontalSliderThumb, kPublic),
    COVANE_METHOD(GUISkin, get_verticalSlider, kPublic),
    COVANE_METHOD(GUISkin, set_verticalSlider, kPublic),
    COVANE_METHOD(GUISkin, get_verticalSliderThumb, kPublic),
    COVANE_METHOD(GUISkin, set_verticalSliderThumb, kPublic),
    COVANE_METHOD(GUISkin, get_horizontalScrollbar, kPublic),
    COVANE_METHOD(GUISkin, set_horizontalScrollbar, kPublic),
    COVANE_METHOD(GUISkin, get_horizontalScrollbarThumb, kPublic),
    COVANE_METHOD(GUISkin, set_horizontalScrollbarThumb, kPublic),
    COVANE_METHOD(GUISkin, get_horizontalScrollbarLeftButton, kPublic),
    COVANE_METHOD(GUISkin, set_horizontalScrollbarLeftButton, kPublic),
    COVANE_METHOD(GUISkin, get_horizontalScrollbarRightButton, kPublic),
    COVANE_METHOD(GUISkin, set_horizontalScrollbarRightButton, kPublic),
    COVANE_METHOD(GUISkin, get_verticalScrollbar, kPublic),
    COVANE_METHOD(GUISkin, set_verticalScrollbar, kPublic),
    COVANE_METHOD(GUISkin, get_verticalScrollbarThumb, kPublic),
    COVANE_METHOD(GUISkin, set_verticalScrollbarThumb, kPublic),
    COVANE_METHOD(GUISkin, get_verticalScrollbarUpButton, kPublic),
    COVANE_METHOD(GUISkin, set_verticalScrollbarUpButton, kPublic),
    COVANE_METHOD(GUISkin, get_verticalScrollbarDownButton, kPublic),
    COVANE_METHOD(GUISkin, set_verticalScrollbarDownButton, kPublic),
    COVANE_METHOD(GUISkin, get_scrollView, kPublic),
    COVANE_METHOD(GUISkin, set_scrollView, kPublic),
    COVANE_METHOD(GUISkin, get_customStyles, kPublic),
    COVANE_METHOD(GUISkin, set_customStyles, kPublic),
    COVANE_METHOD(GUISkin, get_settings, kPublic),
    COVANE_METHOD(GUISkin, get_error, kStatic),
    COVANE_METHOD(GUISkin, Apply, kMethodPrivate),
    COVANE_METHOD(GUISkin, IndexSkinStyles, kMethodPrivate),
    COVANE_METHOD(GUISkin, GetStyle, kPublic),
    COVANE_METHOD(GUISkin, LookUpStyle, kPublic),
    COVANE_METHOD(GUISkin, MakeCurrent, kPublic),
    COVANE_METHOD(GUISkin, GetStyles, kPublic),
};
// The declared size is that of the C++ struct, so an instance made by the runtime has room for the
// fields native code uses.
KEMRA_ENGINE_CLASS(GUISkin, With(DeclareEngineClass("KemraEngine", "GUISkin", "KemraEngine.ScriptableObject",
    kTypePublic | kTypeSealed | kTypeSerializable, sizeof(GUISkin)), kSkinFields, kSkinMethods))

constexpr MethodDef kHandlerMethods[] = {
    COVANE_METHOD_RAW0("Invoke", InvokeSkinChanged, "System.Void", kMethodPublic | kMethodVirtual),
};
// The delegate type adds no fields of its own, so the size of Delegate is enough.
KEMRA_ENGINE_CLASS(SkinChangedHandler, WithMethods(DeclareEngineClass("KemraEngine", "GUISkin/SkinChangedHandler",
    "System.MulticastDelegate", kTypePublic | kTypeSealed, sizeof(covane::Delegate)), kHandlerMethods))
}
}
