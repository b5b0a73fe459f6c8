/*
 * Attaches attribute records to the script API's classes, fields, properties, methods and
 * parameters. Small constant builders shape the records, a constant table pairs each record with
 * an element named by text, and two registration macros hand the table and a method rule to the
 * runtime. Since text is the only link, a renamed class, member or parameter type needs the same
 * change in its rows. The internal-call mark comes from two sources that must be kept in step: the
 * rule covers methods whose name is unique in their class, and rows cover the chosen overload of a
 * shared name.
 */
#include <cstring>
#include <string>

#include "Platform/ScriptRuntime/AttributeRecords.h"
#include "Platform/ScriptRuntime/BaseAttributes.h"
#include "Platform/ScriptRuntime/InternalCalls.h"

// The engine assembly's attribute records, by element. Rows name their
// element by class and member; rows of classes or members that are not
// written yet stay in the table and apply once their element exists.
namespace KemraEngine
{
namespace
{
using namespace covane;

// Recorded with one argument by Obsolete and with two by ObsoleteWarning, matching two
// constructors of the .NET class.
constexpr const char* kObsolete = "System.ObsoleteAttribute";
// Serves both as the attribute on renamed fields and as the class that a usage row describes. That
// usage row allows several on one element, which m_CallState needs: it has two former names,
// "enabled" and "m_Enabled".
constexpr const char* kFormerly = "KemraEngine.Serialization.FormerlySerializedAsAttribute";
// Recorded without arguments on fields. Its own usage row disallows repeats, so a field should get
// one such row, however many former-name rows stand beside it.
constexpr const char* kSerializeField = "KemraEngine.SerializeField";
// Holds the default as text whatever the parameter's type, so 0, 0.0F, true and null are all
// recorded as strings. Applied through Default, on parameter rows only.
constexpr const char* kDefaultValue = "KemraEngine.Internal.DefaultValueAttribute";
// Goes on the shorter overload, while the default text goes on a parameter of the longer one.
// GetInt(System.String) carries this mark, and parameter 1 of GetInt(System.String,System.Int32)
// carries "0".
constexpr const char* kDefaultsOverload = "KemraEngine.Internal.DefaultsOverloadAttribute";
// Applied through Rule to methods whose result type follows from an argument, such as
// GetComponent(System.Type).
constexpr const char* kResultTypeRule = "KemraEngineInternal.ResultTypeRuleAttribute";
// The enum's type name has to accompany the number, because the attribute argument is recorded as
// an enum value and not as a plain integer.
constexpr const char* kRuleEnum = "KemraEngineInternal.ResultTypeRule";
// Every row using it marks parameter 0 of a creation call, the script object that is to receive
// the new native object. If such a method gains a parameter in front, the index in its row must
// move too.
constexpr const char* kFilledByEngine = "KemraEngine.FilledByEngineAttribute";
// Used on single methods, such as Camera's FireOnPreCull, and on whole classes, such as
// AsyncOperation. A class row does not take the place of a method row: AnimationCurve has one for
// the class and another for its parameterless constructor.
constexpr const char* kEngineCalled = "KemraEngine.EngineCalledAttribute";
// Used on class rows only, for value types such as Vector3 as well as object classes such as
// Camera.
constexpr const char* kEngineUsedType = "KemraEngine.EngineUsedTypeAttribute";
// Describes attribute classes themselves, so its rows target classes that are attributes, some of
// them through the constants above. Applied through Usage, which also fills the two named
// settings.
constexpr const char* kUsage = "System.AttributeUsageAttribute";
// The targets are bit flags and may be combined: the default-value attribute is declared for
// kTargetParameter | kTargetGenericParameter.
constexpr const char* kTargetsEnum = "System.AttributeTargets";
// Marks an enum as a set of bits. In .NET this affects how combined values are formatted as text;
// it does not change the values.
constexpr const char* kFlags = "System.FlagsAttribute";
// Names the member that reflection treats as the class's default. C# indexers compile to a
// property called Item, hence the "Item" argument on the classes that have one.
constexpr const char* kDefaultMember = "System.Reflection.DefaultMemberAttribute";
// Marks a trailing array parameter that callers may fill with loose arguments. In
// LogFormat(System.String,System.Object[]) that is parameter 1, the array.
constexpr const char* kParamArray = "System.ParamArrayAttribute";
// The only attribute here that has both rows and a rule. Rows supply it for overloaded names, and
// IsSoleForwarderOfItsName decides for the rest.
constexpr const char* kInternalCall = "KemraEngine.InternalCallAttribute";

// Records the message alone. The .NET attribute treats a missing error flag as false, so this too
// stands for a warning and not an error; the difference from ObsoleteWarning is the number of
// constructor arguments recorded.
constexpr AttributeRecord Obsolete(const char* text) { return Record(kObsolete, AttributeString(text)); }
// For members whose attribute spells out the error flag. Collision's impactVelocity, frictionSum
// and other use this form.
constexpr AttributeRecord ObsoleteWarning(const char* text)
{
    // The order follows the .NET constructor: first the message, then whether use is an error.
    // False keeps scripts that still use the member compiling.
    return Record(kObsolete, AttributeString(text), AttributeBool(false));
}
// The text is the default as it would be written in source, not its value. A string default must
// therefore bring its own quotation marks, as kEmptyStringDefault does.
constexpr AttributeRecord Default(const char* text) { return Record(kDefaultValue, AttributeString(text)); }
// The number is passed on unchecked, so it must be a value the rule enum has. The table uses 0 to
// 3, and methods that type their result in the same way share a number.
constexpr AttributeRecord Rule(int32_t rule) { return Record(kResultTypeRule, AttributeEnum(kRuleEnum, rule)); }
// Both settings are always recorded, even where they equal the .NET defaults of false for
// AllowMultiple and true for Inherited. A row thus states its full usage.
constexpr AttributeRecord Usage(int32_t targets, bool allowMultiple, bool inherited)
{
    // Built from the inside out: the targets are the constructor argument, then each WithSetting
    // adds one named setting to the record it is given. Usage(kTargetField, true, false) gives a
    // field target with AllowMultiple true and Inherited false. The settings are matched by name,
    // so their spelling must be exactly that of the attribute's properties.
    return WithSetting(WithSetting(Record(kUsage, AttributeEnum(kTargetsEnum, targets)), "AllowMultiple",
        AttributeBool(allowMultiple)), "Inherited", AttributeBool(inherited));
}

// Two quotation marks, the source form of an empty string, so the recorded default is two
// characters long. PlayerPrefs.GetString and TouchScreenKeyboard.Open share it.
constexpr const char* kEmptyStringDefault = "\"\"";

// An element may have several rows, one record each: the RPC class has three. A parameter list
// picks one overload by full type names without spaces, with & for a by-reference parameter and []
// for an array; a bare name such as RegisterLogCallback gives no list. Constructors are called
// .ctor. Parameter positions count from zero, so the delay in
// Destroy(KemraEngine.Object,System.Single) is 1. When a signature changes, look for its text
// throughout the table, as one method can have rows in several groups: PlayerPrefs.GetInt appears
// under defaults and again under forwarders.
constexpr AttributeRow kApiAttributes[] = {
    // Serialized engine fields and their former names.
    OnField("KemraEngine.Events.ArgumentCache", "m_ObjectArgumentAssemblyTypeName", Record(kSerializeField)),
    OnField("KemraEngine.Events.ArgumentCache", "m_ObjectArgumentAssemblyTypeName",
        Record(kFormerly, AttributeString("objectArgumentAssemblyTypeName"))),
    OnField("KemraEngine.Events.PersistentCall", "m_Arguments", Record(kSerializeField)),
    OnField("KemraEngine.Events.PersistentCall", "m_Arguments", Record(kFormerly, AttributeString("arguments"))),
    OnField("KemraEngine.Events.PersistentCall", "m_CallState", Record(kSerializeField)),
    OnField("KemraEngine.Events.PersistentCall", "m_CallState", Record(kFormerly, AttributeString("enabled"))),
    OnField("KemraEngine.Events.PersistentCall", "m_CallState", Record(kFormerly, AttributeString("m_Enabled"))),
    OnField("KemraEngine.Events.PersistentCallGroup", "m_Calls", Record(kSerializeField)),
    OnField("KemraEngine.Events.PersistentCallGroup", "m_Calls", Record(kFormerly, AttributeString("m_Listeners"))),
    OnField("KemraEngine.Events.KemraEventBase", "m_PersistentCalls", Record(kSerializeField)),
    OnField("KemraEngine.Events.KemraEventBase", "m_PersistentCalls",
        Record(kFormerly, AttributeString("m_PersistentListeners"))),
    OnField("KemraEngine.Events.KemraEventBase", "m_TypeName", Record(kSerializeField)),
    // A skin asset stores its font, styles and settings in its private fields.
    OnField("KemraEngine.GUISkin", "m_Font", Record(kSerializeField)),
    OnField("KemraEngine.GUISkin", "m_box", Record(kSerializeField)),
    OnField("KemraEngine.GUISkin", "m_button", Record(kSerializeField)),
    OnField("KemraEngine.GUISkin", "m_toggle", Record(kSerializeField)),
    OnField("KemraEngine.GUISkin", "m_label", Record(kSerializeField)),
    OnField("KemraEngine.GUISkin", "m_spareStyleA", Record(kSerializeField)),
    OnField("KemraEngine.GUISkin", "m_spareStyleB", Record(kSerializeField)),
    OnField("KemraEngine.GUISkin", "m_window", Record(kSerializeField)),
    OnField("KemraEngine.GUISkin", "m_horizontalSlider", Record(kSerializeField)),
    OnField("KemraEngine.GUISkin", "m_horizontalSliderThumb", Record(kSerializeField)),
    OnField("KemraEngine.GUISkin", "m_verticalSlider", Record(kSerializeField)),
    OnField("KemraEngine.GUISkin", "m_verticalSliderThumb", Record(kSerializeField)),
    OnField("KemraEngine.GUISkin", "m_horizontalScrollbar", Record(kSerializeField)),
    OnField("KemraEngine.GUISkin", "m_horizontalScrollbarThumb", Record(kSerializeField)),
    OnField("KemraEngine.GUISkin", "m_horizontalScrollbarLeftButton", Record(kSerializeField)),
    OnField("KemraEngine.GUISkin", "m_horizontalScrollbarRightButton", Record(kSerializeField)),
    OnField("KemraEngine.GUISkin", "m_verticalScrollbar", Record(kSerializeField)),
    OnField("KemraEngine.GUISkin", "m_verticalScrollbarThumb", Record(kSerializeField)),
    OnField("KemraEngine.GUISkin", "m_verticalScrollbarUpButton", Record(kSerializeField)),
    OnField("KemraEngine.GUISkin", "m_verticalScrollbarDownButton", Record(kSerializeField)),
    OnField("KemraEngine.GUISkin", "m_ScrollView", Record(kSerializeField)),
    OnField("KemraEngine.GUISkin", "m_CustomStyles", Record(kSerializeField)),
    OnField("KemraEngine.GUISkin", "m_Settings", Record(kSerializeField)),
    OnField("KemraEngine.GUISettings", "m_DoubleClickSelectsWord", Record(kSerializeField)),
    OnField("KemraEngine.GUISettings", "m_TripleClickSelectsLine", Record(kSerializeField)),
    OnField("KemraEngine.GUISettings", "m_CursorColor", Record(kSerializeField)),
    OnField("KemraEngine.GUISettings", "m_CursorFlashSpeed", Record(kSerializeField)),
    OnField("KemraEngine.GUISettings", "m_SelectionColor", Record(kSerializeField)),

    // Obsolete members, their texts as script authors see them.
    OnClass("KemraEngine.RPC", Obsolete("NetworkView RPC functions are deprecated. Refer to the new Multiplayer Networking system.")),
    OnClass("KemraEngine.RPC", Record(kEngineCalled)),
    OnClass("KemraEngine.RPC", Usage(kTargetMethod, true, true)),
    OnClass("KemraEngine.SerializePrivateVariables",
        Obsolete("Use SerializeField on the private variables that you want to be serialized instead")),
    OnMethod("KemraEngine.Material", ".ctor(System.String)",
        Obsolete("Creating materials from shader source string will be removed in the future. Use Shader assets instead.")),
    OnMethod("KemraEngine.Application", "RegisterLogCallback",
        Obsolete("Application.RegisterLogCallback is deprecated. Use Application.logMessageReceived instead.")),
    OnMethod("KemraEngine.Application", "LoadLevel(System.Int32)", Obsolete("Use SceneManager.LoadScene")),
    OnMethod("KemraEngine.Application", "LoadLevel(System.String)", Obsolete("Use SceneManager.LoadScene")),
    OnProperty("KemraEngine.Camera", "fov", Obsolete("use Camera.fieldOfView instead.")),
    OnProperty("KemraEngine.Camera", "far", Obsolete("use Camera.farClipPlane instead.")),
    OnMethod("KemraEngine.Object", "FindSceneObjectsOfType(System.Type)", Obsolete("use Object.FindObjectsOfType instead.")),
    OnMethod("KemraEngine.Object", "FindObjectsOfTypeIncludingAssets(System.Type)",
        Obsolete("use Resources.FindObjectsOfTypeAll instead.")),
    OnMethod("KemraEngine.GameObject", "SetActiveRecursively(System.Boolean)",
        Obsolete("gameObject.SetActiveRecursively() is obsolete. Use GameObject.SetActive(), which is now inherited by children.")),
    OnProperty("KemraEngine.GameObject", "active",
        Obsolete("GameObject.active is obsolete. Use GameObject.SetActive(), GameObject.activeSelf or GameObject.activeInHierarchy.")),
    OnMethod("KemraEngine.Transform", "RotateAround(KemraEngine.Vector3,System.Single)", Obsolete("use Transform.Rotate instead.")),
    OnMethod("KemraEngine.Transform", "RotateAroundLocal", Obsolete("use Transform.Rotate instead.")),
    OnMethod("KemraEngine.Transform", "GetChildCount()", Obsolete("use Transform.childCount instead.")),
    OnProperty("KemraEngine.Collision", "impactVelocity", ObsoleteWarning("Use Collision.relativeVelocity instead.")),
    OnProperty("KemraEngine.Collision", "frictionSum", ObsoleteWarning("Will always return zero.")),
    OnProperty("KemraEngine.Collision", "other",
        ObsoleteWarning("Please use Collision.rigidbody, Collision.transform or Collision.collider instead")),
    OnProperty("KemraEngine.BoxCollider", "extents", Obsolete("use BoxCollider.size instead.")),
    OnProperty("KemraEngine.AnimationEvent", "data", Obsolete("Use stringParameter instead")),
    OnProperty("KemraEngine.AnimatorStateInfo", "nameHash", Obsolete("Use AnimatorStateInfo.fullPathHash instead.")),
    OnProperty("KemraEngine.GUIStyle", "clipOffset",
        Obsolete("warning Don't use clipOffset - put things inside BeginGroup instead. This functionality will be removed in a later version.")),

    // Optional parameters: the defaults' source text, and the overloads that supply them.
    OnParameter("KemraEngine.PlayerPrefs", "GetInt(System.String,System.Int32)", 1, Default("0")),
    OnMethod("KemraEngine.PlayerPrefs", "GetInt(System.String)", Record(kDefaultsOverload)),
    OnParameter("KemraEngine.PlayerPrefs", "GetFloat(System.String,System.Single)", 1, Default("0.0F")),
    OnParameter("KemraEngine.PlayerPrefs", "GetString(System.String,System.String)", 1, Default(kEmptyStringDefault)),
    OnMethod("KemraEngine.PlayerPrefs", "GetString(System.String)", Record(kDefaultsOverload)),
    OnParameter("KemraEngine.Object", "Destroy(KemraEngine.Object,System.Single)", 1, Default("0.0F")),
    OnMethod("KemraEngine.Object", "Destroy(KemraEngine.Object)", Record(kDefaultsOverload)),
    OnParameter("KemraEngine.Object", "DestroyImmediate(KemraEngine.Object,System.Boolean)", 1, Default("false")),
    OnMethod("KemraEngine.Object", "DestroyImmediate(KemraEngine.Object)", Record(kDefaultsOverload)),
    OnParameter("KemraEngine.Object", "DestroyObject(KemraEngine.Object,System.Single)", 1, Default("0.0F")),
    OnMethod("KemraEngine.Object", "DestroyObject(KemraEngine.Object)", Record(kDefaultsOverload)),
    OnParameter("KemraEngine.MonoBehaviour", "StartCoroutine(System.String,System.Object)", 1, Default("null")),
    OnMethod("KemraEngine.MonoBehaviour", "StartCoroutine(System.String)", Record(kDefaultsOverload)),
    OnParameter("KemraEngine.Screen", "SetResolution(System.Int32,System.Int32,System.Boolean,System.Int32)", 3, Default("0")),
    OnMethod("KemraEngine.Screen", "SetResolution(System.Int32,System.Int32,System.Boolean)", Record(kDefaultsOverload)),
    OnParameter("KemraEngine.TouchScreenKeyboard",
        "Open(System.String,KemraEngine.TouchScreenKeyboardType,System.Boolean,System.Boolean,System.Boolean,System.Boolean,System.String)",
        6, Default(kEmptyStringDefault)),
    OnParameter("KemraEngine.Graphics", "Blit(KemraEngine.Texture,KemraEngine.RenderTexture,KemraEngine.Material,System.Int32)", 3,
        Default("-1")),
    OnParameter("KemraEngine.Mesh", "Clear(System.Boolean)", 0, Default("true")),
    OnMethod("KemraEngine.Mesh", "Clear()", Record(kDefaultsOverload)),
    OnParameter("KemraEngine.QualitySettings", "SetQualityLevel(System.Int32,System.Boolean)", 1, Default("true")),
    OnMethod("KemraEngine.QualitySettings", "SetQualityLevel(System.Int32)", Record(kDefaultsOverload)),

    // Results typed by an argument.
    OnMethod("KemraEngine.Component", "GetComponent(System.Type)", Rule(0)),
    OnMethod("KemraEngine.Component", "GetComponentInChildren(System.Type)", Rule(0)),
    OnMethod("KemraEngine.Component", "GetComponentInChildren(System.Type,System.Boolean)", Rule(0)),
    OnMethod("KemraEngine.Component", "GetComponentInParent(System.Type)", Rule(0)),
    OnMethod("KemraEngine.GameObject", "GetComponent(System.Type)", Rule(0)),
    OnMethod("KemraEngine.GameObject", "GetComponentInChildren(System.Type)", Rule(0)),
    OnMethod("KemraEngine.GameObject", "GetComponentInParent(System.Type)", Rule(0)),
    OnMethod("KemraEngine.GameObject", "AddComponent(System.Type)", Rule(0)),
    OnMethod("KemraEngine.Object", "FindObjectOfType(System.Type)", Rule(0)),
    OnMethod("KemraEngine.Resources", "Load(System.String,System.Type)", Rule(1)),
    OnMethod("KemraEngine.Object", "FindObjectsOfType(System.Type)", Rule(2)),
    OnMethod("KemraEngine.Resources", "FindObjectsOfTypeAll(System.Type)", Rule(2)),
    OnMethod("KemraEngine.Object", "Instantiate(KemraEngine.Object)", Rule(3)),
    OnMethod("KemraEngine.Object", "Instantiate(KemraEngine.Object,KemraEngine.Vector3,KemraEngine.Quaternion)", Rule(3)),

    // The script objects that creation calls bind their new native objects to.
    OnParameter("KemraEngine.ScriptableObject", "Internal_CreateScriptableObject", 0, Record(kFilledByEngine)),
    OnParameter("KemraEngine.Mesh", "Internal_Create", 0, Record(kFilledByEngine)),
    OnParameter("KemraEngine.Texture2D", "Internal_Create", 0, Record(kFilledByEngine)),
    OnParameter("KemraEngine.RenderTexture", "Internal_CreateRenderTexture", 0, Record(kFilledByEngine)),
    OnParameter("KemraEngine.Material", "Internal_CreateWithString", 0, Record(kFilledByEngine)),
    OnParameter("KemraEngine.Material", "Internal_CreateWithShader", 0, Record(kFilledByEngine)),
    OnParameter("KemraEngine.Material", "Internal_CreateWithMaterial", 0, Record(kFilledByEngine)),
    OnParameter("KemraEngine.GameObject", "Internal_CreateGameObject", 0, Record(kFilledByEngine)),

    // Members the engine calls by name and types it creates or reads in place.
    OnMethod("KemraEngine.Application", "CallLogCallback", Record(kEngineCalled)),
    OnMethod("KemraEngine.Camera", "FireOnPreCull", Record(kEngineCalled)),
    OnMethod("KemraEngine.Camera", "FireOnPreRender", Record(kEngineCalled)),
    OnMethod("KemraEngine.Camera", "FireOnPostRender", Record(kEngineCalled)),
    OnMethod("KemraEngine.CullingGroup", "SendEvents", Record(kEngineCalled)),
    OnMethod("KemraEngine.AnimationCurve", ".ctor()", Record(kEngineCalled)),
    OnClass("KemraEngine.AssetBundleCreateRequest", Record(kEngineCalled)),
    OnClass("KemraEngine.AssetBundleRequest", Record(kEngineCalled)),
    OnClass("KemraEngine.AsyncOperation", Record(kEngineCalled)),
    OnClass("KemraEngine.ScriptableObject", Record(kEngineCalled)),
    OnClass("KemraEngine.AnimationCurve", Record(kEngineCalled)),
    OnClass("KemraEngine.GUISkin", Record(kEngineCalled)),
    OnClass("KemraEngine.Color32", Record(kEngineUsedType)),
    OnClass("KemraEngine.Color32", WithSetting(Record("KemraEngine.COVANEStructAlignmentAttribute"), "Align",
        AttributeInt32(4))),
    OnClass("KemraEngine.Quaternion", Record(kEngineUsedType)),
    OnClass("KemraEngine.Matrix4x4", Record(kEngineUsedType)),
    OnClass("KemraEngine.Bounds", Record(kEngineUsedType)),
    OnClass("KemraEngine.Vector2", Record(kEngineUsedType)),
    OnClass("KemraEngine.Vector3", Record(kEngineUsedType)),
    OnClass("KemraEngine.Vector4", Record(kEngineUsedType)),
    OnClass("KemraEngine.Color", Record(kEngineUsedType)),
    OnClass("KemraEngine.Camera", Record(kEngineUsedType)),
    OnClass("KemraEngine.RenderTexture", Record(kEngineUsedType)),
    OnClass("KemraEngine.WWW", Record(kEngineUsedType)),
    OnClass("KemraEngine.AnimationState", Record(kEngineUsedType)),
    OnClass("KemraEngine.GUISkin", Record("KemraEngine.ExecuteInEditMode")),

    // Usage declarations of the API's attribute classes.
    OnClass(kFormerly, Usage(kTargetField, true, false)),
    OnClass(kSerializeField, Usage(kTargetField, false, true)),
    OnClass("KemraEngine.AssemblyIsEditorAssembly", Usage(kTargetAssembly, false, true)),
    OnClass("KemraEngine.AssemblyIsEditorAssembly", Record(kEngineCalled)),
    OnClass(kDefaultValue, Usage(kTargetParameter | kTargetGenericParameter, false, true)),
    OnClass(kDefaultsOverload, Usage(kTargetMethod, false, true)),
    OnClass("KemraEngine.COVANEStructAlignmentAttribute", Usage(kTargetStruct, false, true)),
    OnClass(kFilledByEngine, Usage(kTargetParameter, false, true)),
    OnClass("KemraEngine.RequireComponent", Usage(kTargetClass, true, true)),
    OnClass("KemraEngine.AddComponentMenu", Usage(kTargetClass, false, true)),
    OnClass("KemraEngine.DisallowMultipleInclusion", Usage(kTargetClass, false, false)),

    // Flags enums and indexers.
    OnClass("KemraEngine.HideFlags", Record(kFlags)),
    OnClass("KemraEngine.Transform", Record(kDefaultMember, AttributeString("Item"))),
    OnClass("KemraEngine.AnimationCurve", Record(kDefaultMember, AttributeString("Item"))),
    OnClass("KemraEngine.Animation", Record(kDefaultMember, AttributeString("Item"))),
    OnParameter("KemraEngine.Debug", "LogFormat(System.String,System.Object[])", 1, Record(kParamArray)),

    // Forwarders among overloads: the overload that calls the native. A name
    // without overloads is marked by the rule below.
    OnMethod("KemraEngine.Animation", "Blend(System.String,System.Single,System.Single)", Record(kInternalCall)),
    OnMethod("KemraEngine.Animation", "CrossFade(System.String,System.Single,KemraEngine.PlayMode)", Record(kInternalCall)),
    OnMethod("KemraEngine.Animation", "Play(System.String,KemraEngine.PlayMode)", Record(kInternalCall)),
    OnMethod("KemraEngine.Animation", "PlayQueued(System.String,KemraEngine.QueueMode,KemraEngine.PlayMode)", Record(kInternalCall)),
    OnMethod("KemraEngine.AudioSource", "Play(System.UInt64)", Record(kInternalCall)),
    OnMethod("KemraEngine.AudioSource", "PlayOneShot(KemraEngine.AudioClip,System.Single)", Record(kInternalCall)),
    OnMethod("KemraEngine.BitStream", "Serialize(System.String&)", Record(kInternalCall)),
    OnMethod("KemraEngine.Component", "BroadcastMessage(System.String,System.Object,KemraEngine.SendMessageOptions)", Record(kInternalCall)),
    OnMethod("KemraEngine.Component", "GetComponent(System.String)", Record(kInternalCall)),
    OnMethod("KemraEngine.Component", "SendMessage(System.String,System.Object,KemraEngine.SendMessageOptions)", Record(kInternalCall)),
    OnMethod("KemraEngine.Component", "SendMessageUpwards(System.String,System.Object,KemraEngine.SendMessageOptions)", Record(kInternalCall)),
    OnMethod("KemraEngine.Experimental.Director.Playable", "GetInputs()", Record(kInternalCall)),
    OnMethod("KemraEngine.Experimental.Director.Playable", "GetOutputs()", Record(kInternalCall)),
    OnMethod("KemraEngine.GUIStyle", "Internal_Draw(KemraEngine.GUIContent,KemraEngine.Internal_DrawArguments&)",
        Record(kInternalCall)),
    OnMethod("KemraEngine.GUIUtility", "GetControlID(System.Int32,System.Int32)", Record(kInternalCall)),
    OnMethod("KemraEngine.GameObject", "BroadcastMessage(System.String,System.Object,KemraEngine.SendMessageOptions)", Record(kInternalCall)),
    OnMethod("KemraEngine.GameObject", "GetComponent(System.Type)", Record(kInternalCall)),
    OnMethod("KemraEngine.GameObject", "GetComponentInChildren(System.Type,System.Boolean)", Record(kInternalCall)),
    OnMethod("KemraEngine.GameObject", "SendMessage(System.String,System.Object,KemraEngine.SendMessageOptions)", Record(kInternalCall)),
    OnMethod("KemraEngine.Graphics", "Blit(KemraEngine.Texture,KemraEngine.RenderTexture)", Record(kInternalCall)),
    OnMethod("KemraEngine.Material", "GetFloat(System.Int32)", Record(kInternalCall)),
    OnMethod("KemraEngine.Material", "GetTexture(System.Int32)", Record(kInternalCall)),
    OnMethod("KemraEngine.Material", "HasProperty(System.Int32)", Record(kInternalCall)),
    OnMethod("KemraEngine.Material", "SetFloat(System.Int32,System.Single)", Record(kInternalCall)),
    OnMethod("KemraEngine.Material", "SetTexture(System.Int32,KemraEngine.Texture)", Record(kInternalCall)),
    OnMethod("KemraEngine.Mesh", "Clear(System.Boolean)", Record(kInternalCall)),
    OnMethod("KemraEngine.MonoBehaviour", "CancelInvoke(System.String)", Record(kInternalCall)),
    OnMethod("KemraEngine.MonoBehaviour", "IsInvoking(System.String)", Record(kInternalCall)),
    OnMethod("KemraEngine.MonoBehaviour", "StartCoroutine(System.String,System.Object)", Record(kInternalCall)),
    OnMethod("KemraEngine.MonoBehaviour", "StopCoroutine(System.String)", Record(kInternalCall)),
    OnMethod("KemraEngine.Object", "Destroy(KemraEngine.Object,System.Single)", Record(kInternalCall)),
    OnMethod("KemraEngine.Object", "DestroyImmediate(KemraEngine.Object,System.Boolean)", Record(kInternalCall)),
    OnMethod("KemraEngine.Object", "DestroyObject(KemraEngine.Object,System.Single)", Record(kInternalCall)),
    OnMethod("KemraEngine.PlayerPrefs", "GetInt(System.String,System.Int32)", Record(kInternalCall)),
    OnMethod("KemraEngine.PlayerPrefs", "GetString(System.String,System.String)", Record(kInternalCall)),
    OnMethod("KemraEngine.QualitySettings", "SetQualityLevel(System.Int32,System.Boolean)", Record(kInternalCall)),
    OnMethod("KemraEngine.Random", "Range(System.Single,System.Single)", Record(kInternalCall)),
    OnMethod("KemraEngine.RenderTexture", "GetTemporary(System.Int32,System.Int32,System.Int32,KemraEngine.RenderTextureFormat,KemraEngine.RenderTextureReadWrite,System.Int32)", Record(kInternalCall)),
    OnMethod("KemraEngine.Resources", "Load(System.String,System.Type)", Record(kInternalCall)),
    OnMethod("KemraEngine.Screen", "SetResolution(System.Int32,System.Int32,System.Boolean,System.Int32)", Record(kInternalCall)),
    OnMethod("KemraEngine.ScriptableObject", "CreateInstance(System.String)", Record(kInternalCall)),
    OnMethod("KemraEngine.Texture2D", "Apply(System.Boolean,System.Boolean)", Record(kInternalCall)),
    OnMethod("KemraEngine.Texture2D", "GetPixels(System.Int32,System.Int32,System.Int32,System.Int32,System.Int32)", Record(kInternalCall)),
    OnMethod("KemraEngine.Texture2D", "SetPixels(System.Int32,System.Int32,System.Int32,System.Int32,System.Array,System.Int32)",
        Record(kInternalCall)),
};
// Hands over the rows only. Internal-call marks for names without overloads are not among them and
// depend on the separate rule registration at the end.
COVANE_REGISTER_ATTRIBUTES(ApiAttributes, kApiAttributes)

// A forwarder is the member the internal-call table registers under
// "Class::Member"; the table is the one list of them, so the marks follow it.
// An overloaded name has script-side funnels beside its forwarder: the rule
// leaves such names to the rows that name the forwarding overload.
bool IsSoleForwarderOfItsName(const Method& method)
{
    // The null test must come first, since the comparison reads the class. Eleven characters is
    // the length of "KemraEngine" with no dot after it, so the prefix accepts KemraEngine.Mathf
    // and also KemraEngineInternal.MathfInternal, while System classes are turned away before any
    // counting or lookup.
    if (method.klass == nullptr || std::strncmp(method.klass->fullName.c_str(), "KemraEngine", 11) != 0)
        return false;
    // The method itself is in its class's list and is counted too, so a name without overloads
    // gives 1, not 0.
    int32_t sameName = 0;
    // Only names are compared, not parameters, and by content, so equal names held at different
    // addresses still match. The scan covers the class's own method list and does not climb to a
    // base class.
    for (const Method& other : method.klass->methods)
        sameName += std::strcmp(other.name, method.name) == 0 ? 1 : 0;
    // Random.Range has a float and an integer form, so the count is 2 and the rule declines; the
    // table has a row for the float form. RectOffset.Init counts 1 and goes on to the lookup.
    // Giving a forwarder its first overload therefore takes its mark away without any error, until
    // a row naming the forwarding overload is added.
    if (sameName != 1)
        return false;
    // The key has the class's full name and the member name but no parameter list, for example
    // "KemraEngine.RectOffset::INTERNAL_CALL_Add". Without parameters it could not tell overloads
    // apart, which is why the count has to come before it.
    const std::string key = std::string(method.klass->fullName.c_str()) + "::" + method.name;
    // The lookup needs somewhere to put its result, but only its success or failure matters here;
    // the entry is dropped on return.
    InternalCallEntry entry{};
    // The key is a named local, so the text passed to the lookup stays valid for the whole call.
    return ResolveInternalCall(key.c_str(), entry);
}
// Every method the predicate accepts gets this same argument-free record. The predicate depends
// only on the method, its class's method list and the internal-call table, so a newly registered
// forwarder with a unique name needs no row. Adding one anyway would supply the mark from both
// sources.
COVANE_REGISTER_METHOD_ATTRIBUTE_RULE(InternalCalls, Record(kInternalCall), &IsSoleForwarderOfItsName)
}

}
