#include "ScriptAPI/core/Coroutines.h"
#include "ScriptAPI/core/Curves.h"
#include "ScriptAPI/core/EngineAssembly.h"

// Every class and method of the engine assembly that the engine looks up by
// name, declared so that start-up finds them. A declared method has no body
// yet: calling it throws NotImplementedException naming it, until the family
// that owns it is written.
namespace KemraEngine
{
namespace
{
using namespace covane;

constexpr ClassDef Declare(const char* nameSpace, const char* name, const char* parent, uint32_t flags, size_t size)
{
    return DeclareEngineClass(nameSpace, name, parent, flags, size);
}

#define DECLARED_CLASS(id, ...) KEMRA_ENGINE_CLASS(id, __VA_ARGS__)

constexpr FieldDef kAnimationCurve_5Fields[] = {COVANE_FIELD(AnimationCurve, m_Ptr, kFieldPrivate)};
constexpr MethodDef kAnimationCurve_5Methods[] = {
    COVANE_METHOD_NAMED(".ctor", &AnimationCurve::Construct, kMethodPublic),
    COVANE_METHOD_NAMED(".ctor", &AnimationCurve::ConstructWithKeys, kMethodPublic),
    COVANE_METHOD(AnimationCurve, Init, kMethodPrivate),
    COVANE_METHOD(AnimationCurve, Cleanup, kMethodPrivate),
    COVANE_METHOD(AnimationCurve, Evaluate, kMethodPublic),
    COVANE_METHOD(AnimationCurve, get_Item, kMethodPublic),
    COVANE_METHOD(AnimationCurve, GetKey_Internal, kMethodPrivate),
    COVANE_METHOD(AnimationCurve, get_length, kMethodPublic),
};
DECLARED_CLASS(AnimationCurve_5, [] {
    ClassDef def = With(Declare("KemraEngine", "AnimationCurve", "System.Object", kTypePublic | kTypeSealed, sizeof(AnimationCurve)),
        kAnimationCurve_5Fields, kAnimationCurve_5Methods);
    def.finalizer = &AnimationCurve::Finalize;
    return def;
}())
DECLARED_CLASS(AssemblyIsEditorAssembly_7, Declare("KemraEngine", "AssemblyIsEditorAssembly", "System.Attribute", kTypePublic | kTypeSealed, sizeof(covane::Object)))
DECLARED_CLASS(BitStream_13, Declare("KemraEngine", "BitStream", "System.Object", kTypePublic, sizeof(covane::Object)))
// The light component's script class: scripts reach its colour through its
// internal calls.
DECLARED_CLASS(Light_47, Declare("KemraEngine", "Light", "KemraEngine.Behaviour", kTypePublic, sizeof(ScriptingEngineObject)))
// The native group's address sits in the first field, which Dispose clears.
struct CullingGroupHandle : covane::Object
{
    void* m_Ptr;
};
constexpr FieldDef kCullingGroup_16Fields[] = {COVANE_FIELD(CullingGroupHandle, m_Ptr, kFieldPrivate)};
constexpr MethodDef kCullingGroup_16Methods[] = {
    COVANE_METHOD_DECLARED0("SendEvents", "System.Void", kMethodPublic | kMethodStatic),
};
DECLARED_CLASS(CullingGroup_16, With(Declare("KemraEngine", "CullingGroup", "System.Object", kTypePublic, sizeof(CullingGroupHandle)), kCullingGroup_16Fields, kCullingGroup_16Methods))
constexpr MethodDef kDisplay_17Methods[] = {
    COVANE_METHOD_DECLARED0("FireDisplaysUpdated", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("RecreateDisplayList", "System.Void", kMethodPublic | kMethodStatic),
};
DECLARED_CLASS(Display_17, WithMethods(Declare("KemraEngine", "Display", "System.Object", kTypePublic, sizeof(covane::Object)), kDisplay_17Methods))
constexpr FieldDef kGradient_19Fields[] = {COVANE_FIELD(Gradient, m_Ptr, kFieldPrivate)};
constexpr MethodDef kGradient_19Methods[] = {
    COVANE_METHOD_NAMED(".ctor", &Gradient::Construct, kMethodPublic),
    COVANE_METHOD(Gradient, Init, kMethodPrivate),
    COVANE_METHOD(Gradient, Cleanup, kMethodPrivate),
};
DECLARED_CLASS(Gradient_19, [] {
    ClassDef def = With(Declare("KemraEngine", "Gradient", "System.Object", kTypePublic | kTypeSealed, sizeof(Gradient)),
        kGradient_19Fields, kGradient_19Methods);
    def.finalizer = &Gradient::Finalize;
    return def;
}())
DECLARED_CLASS(HostData_20, Declare("KemraEngine", "HostData", "System.Object", kTypePublic, sizeof(covane::Object)))
constexpr MethodDef kADBannerView_21Methods[] = {
    COVANE_METHOD_DECLARED0("FireBannerFailedToLoad", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("FireBannerWasClicked", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("FireBannerWasLoaded", "System.Void", kMethodPublic | kMethodStatic),
};
DECLARED_CLASS(ADBannerView_21, WithMethods(Declare("KemraEngine.iOS", "ADBannerView", "System.Object", kTypePublic, sizeof(covane::Object)), kADBannerView_21Methods))
constexpr MethodDef kADInterstitialAd_22Methods[] = {
    COVANE_METHOD_DECLARED0("FireInterstitialWasLoaded", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("FireInterstitialWasViewed", "System.Void", kMethodPublic | kMethodStatic),
};
DECLARED_CLASS(ADInterstitialAd_22, WithMethods(Declare("KemraEngine.iOS", "ADInterstitialAd", "System.Object", kTypePublic, sizeof(covane::Object)), kADInterstitialAd_22Methods))
DECLARED_CLASS(LocalNotification_23, Declare("KemraEngine.iOS", "LocalNotification", "System.Object", kTypePublic, sizeof(covane::Object)))
DECLARED_CLASS(RemoteNotification_24, Declare("KemraEngine.iOS", "RemoteNotification", "System.Object", kTypePublic, sizeof(covane::Object)))
constexpr MethodDef kISerializationCallbackReceiver_25Methods[] = {
    COVANE_METHOD_DECLARED0("OnAfterDeserialize", "System.Void", kMethodPublic | kMethodVirtual | kMethodAbstract),
    COVANE_METHOD_DECLARED0("OnBeforeSerialize", "System.Void", kMethodPublic | kMethodVirtual | kMethodAbstract),
};
DECLARED_CLASS(ISerializationCallbackReceiver_25, WithMethods(Declare("KemraEngine", "ISerializationCallbackReceiver", nullptr, kTypePublic | kTypeInterface | kTypeAbstract, sizeof(covane::Object)), kISerializationCallbackReceiver_25Methods))
DECLARED_CLASS(NetworkMessageInfo_28, Declare("KemraEngine", "NetworkMessageInfo", "System.ValueType", kTypePublic | kTypeSealed | kTypeSerializable, covane::kObjectHeaderSize + 8))
DECLARED_CLASS(NetworkPlayer_29, Declare("KemraEngine", "NetworkPlayer", "System.ValueType", kTypePublic | kTypeSealed | kTypeSerializable, covane::kObjectHeaderSize + 8))
DECLARED_CLASS(NetworkViewID_30, Declare("KemraEngine", "NetworkViewID", "System.ValueType", kTypePublic | kTypeSealed | kTypeSerializable, covane::kObjectHeaderSize + 8))
constexpr MethodDef kRectTransform_31Methods[] = {
    COVANE_METHOD_DECLARED0("SendReapplyDrivenProperties", "System.Void", kMethodPublic | kMethodStatic),
};
DECLARED_CLASS(RectTransform_31, WithMethods(Declare("KemraEngine", "RectTransform", "KemraEngine.Transform", kTypePublic, sizeof(ScriptingEngineObject)), kRectTransform_31Methods))
DECLARED_CLASS(RPC_33, Declare("KemraEngine", "RPC", "System.Attribute", kTypePublic | kTypeSealed, sizeof(covane::Object)))
constexpr MethodDef kSendMouseEvents_35Methods[] = {
    COVANE_METHOD_DECLARED0("DoSendMouseEvents", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("SetMouseMoved", "System.Void", kMethodPublic | kMethodStatic),
};
DECLARED_CLASS(SendMouseEvents_35, WithMethods(Declare("KemraEngine", "SendMouseEvents", "System.Object", kTypePublic, sizeof(covane::Object)), kSendMouseEvents_35Methods))
// The run-in-edit-mode mark that component classes carry; it has no state.
struct ExecuteInEditMode : covane::Object
{
    void Construct() {}
};
constexpr MethodDef kExecuteInEditModeMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ExecuteInEditMode::Construct, kMethodPublic),
};
DECLARED_CLASS(ExecuteInEditMode_56, WithMethods(Declare("KemraEngine", "ExecuteInEditMode", "System.Attribute", kTypePublic | kTypeSealed, sizeof(ExecuteInEditMode)), kExecuteInEditModeMethods))
DECLARED_CLASS(SerializePrivateVariables_38, Declare("KemraEngine", "SerializePrivateVariables", "System.Attribute", kTypePublic | kTypeSealed, sizeof(covane::Object)))
DECLARED_CLASS(SharedBetweenAnimatorsAttribute_40, Declare("KemraEngine", "SharedBetweenAnimatorsAttribute", "System.Attribute", kTypePublic | kTypeSealed, sizeof(covane::Object)))
constexpr MethodDef kGameCenterPlatform_41Methods[] = {
    COVANE_METHOD_DECLARED0("AchievementCallbackWrapper", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("AuthenticateCallbackWrapper", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("ClearAchievementDescriptions", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("ClearFriends", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("ClearUsers", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("LeaderboardCallbackWrapper", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("PopulateLocalUser", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("ProgressCallbackWrapper", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("SafeSetUserImage", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("ScoreCallbackWrapper", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("ScoreLoaderCallbackWrapper", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("SetAchievementDescription", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("SetAchievementDescriptionImage", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("SetFriendImage", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("SetFriends", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("SetUser", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("SetUserImage", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("TriggerAchievementDescriptionCallback", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("TriggerFriendsCallbackWrapper", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("TriggerResetAchievementCallback", "System.Void", kMethodPublic | kMethodStatic),
    COVANE_METHOD_DECLARED0("TriggerUsersCallbackWrapper", "System.Void", kMethodPublic | kMethodStatic),
};
DECLARED_CLASS(GameCenterPlatform_41, WithMethods(Declare("KemraEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "System.Object", kTypePublic, sizeof(covane::Object)), kGameCenterPlatform_41Methods))
// The game service's records, laid out as the native side fills them: it
// finds each field by name and writes at its offset.
struct GcAchievementDataLayout
{
    String* m_Identifier;
    double m_PercentCompleted;
    int32_t m_Completed;
    int32_t m_Hidden;
    int32_t m_LastReportedDate;
};
struct GcAchievementDescriptionDataLayout
{
    String* m_Identifier;
    String* m_Title;
    covane::Object* m_Image;
    String* m_AchievedDescription;
    String* m_UnachievedDescription;
    int32_t m_Hidden;
    int32_t m_Points;
};
struct GcScoreDataLayout
{
    String* m_Category;
    int64_t m_Value;
    int32_t m_Date;
    String* m_FormattedValue;
    String* m_PlayerID;
    int32_t m_Rank;
};
struct GcUserProfileDataLayout
{
    String* m_UserName;
    String* m_UserID;
    int32_t m_IsFriend;
    covane::Object* m_Image;
};
constexpr FieldDef kGcAchievementDataFields[] = {
    COVANE_FIELD_TYPED(GcAchievementDataLayout, m_Identifier, "System.String", kFieldPublic),
    COVANE_FIELD(GcAchievementDataLayout, m_PercentCompleted, kFieldPublic),
    COVANE_FIELD(GcAchievementDataLayout, m_Completed, kFieldPublic),
    COVANE_FIELD(GcAchievementDataLayout, m_Hidden, kFieldPublic),
    COVANE_FIELD(GcAchievementDataLayout, m_LastReportedDate, kFieldPublic),
};
constexpr FieldDef kGcAchievementDescriptionDataFields[] = {
    COVANE_FIELD_TYPED(GcAchievementDescriptionDataLayout, m_Identifier, "System.String", kFieldPublic),
    COVANE_FIELD_TYPED(GcAchievementDescriptionDataLayout, m_Title, "System.String", kFieldPublic),
    COVANE_FIELD_TYPED(GcAchievementDescriptionDataLayout, m_Image, "KemraEngine.Object", kFieldPublic),
    COVANE_FIELD_TYPED(GcAchievementDescriptionDataLayout, m_AchievedDescription, "System.String", kFieldPublic),
    COVANE_FIELD_TYPED(GcAchievementDescriptionDataLayout, m_UnachievedDescription, "System.String", kFieldPublic),
    COVANE_FIELD(GcAchievementDescriptionDataLayout, m_Hidden, kFieldPublic),
    COVANE_FIELD(GcAchievementDescriptionDataLayout, m_Points, kFieldPublic),
};
constexpr FieldDef kGcScoreDataFields[] = {
    COVANE_FIELD_TYPED(GcScoreDataLayout, m_Category, "System.String", kFieldPublic),
    COVANE_FIELD(GcScoreDataLayout, m_Value, kFieldPublic),
    COVANE_FIELD(GcScoreDataLayout, m_Date, kFieldPublic),
    COVANE_FIELD_TYPED(GcScoreDataLayout, m_FormattedValue, "System.String", kFieldPublic),
    COVANE_FIELD_TYPED(GcScoreDataLayout, m_PlayerID, "System.String", kFieldPublic),
    COVANE_FIELD(GcScoreDataLayout, m_Rank, kFieldPublic),
};
constexpr FieldDef kGcUserProfileDataFields[] = {
    COVANE_FIELD_TYPED(GcUserProfileDataLayout, m_UserName, "System.String", kFieldPublic),
    COVANE_FIELD_TYPED(GcUserProfileDataLayout, m_UserID, "System.String", kFieldPublic),
    COVANE_FIELD(GcUserProfileDataLayout, m_IsFriend, kFieldPublic),
    COVANE_FIELD_TYPED(GcUserProfileDataLayout, m_Image, "KemraEngine.Object", kFieldPublic),
};
// A script leaderboard: the native side keeps its handle in the object and
// hands it its scores through the four instance methods.
struct GcLeaderboardLayout : covane::Object
{
    void* m_InternalLeaderboard;
};
constexpr FieldDef kGcLeaderboardFields[] = {
    COVANE_FIELD(GcLeaderboardLayout, m_InternalLeaderboard, kFieldPrivate),
};
constexpr MethodDef kGcLeaderboardMethods[] = {
    COVANE_METHOD_DECLARED0("SetScores", "System.Void", kMethodPublic),
    COVANE_METHOD_DECLARED0("SetLocalScore", "System.Void", kMethodPublic),
    COVANE_METHOD_DECLARED0("SetMaxRange", "System.Void", kMethodPublic),
    COVANE_METHOD_DECLARED0("SetTitle", "System.Void", kMethodPublic),
};
DECLARED_CLASS(GcLeaderboard_46, With(Declare("KemraEngine.SocialPlatforms.GameCenter", "GcLeaderboard", "System.Object",
    kTypePublic, sizeof(GcLeaderboardLayout)), kGcLeaderboardFields, kGcLeaderboardMethods))
constexpr uint32_t kGcRecordFlags = kTypePublic | kTypeSealed | kTypeSerializable;
DECLARED_CLASS(GcAchievementData_42, WithFields(Declare("KemraEngine.SocialPlatforms.GameCenter", "GcAchievementData",
    "System.ValueType", kGcRecordFlags, kObjectHeaderSize + sizeof(GcAchievementDataLayout)), kGcAchievementDataFields))
DECLARED_CLASS(GcAchievementDescriptionData_43, WithFields(Declare("KemraEngine.SocialPlatforms.GameCenter",
    "GcAchievementDescriptionData", "System.ValueType", kGcRecordFlags,
    kObjectHeaderSize + sizeof(GcAchievementDescriptionDataLayout)), kGcAchievementDescriptionDataFields))
DECLARED_CLASS(GcScoreData_44, WithFields(Declare("KemraEngine.SocialPlatforms.GameCenter", "GcScoreData",
    "System.ValueType", kGcRecordFlags, kObjectHeaderSize + sizeof(GcScoreDataLayout)), kGcScoreDataFields))
DECLARED_CLASS(GcUserProfileData_45, WithFields(Declare("KemraEngine.SocialPlatforms.GameCenter", "GcUserProfileData",
    "System.ValueType", kGcRecordFlags, kObjectHeaderSize + sizeof(GcUserProfileDataLayout)), kGcUserProfileDataFields))

#undef DECLARED_CLASS
}
}
