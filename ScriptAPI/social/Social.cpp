/*
 * Fills in the script-side social objects, renders them as text and registers their classes with
 * the script runtime. The shorter constructors pass defaults on to the fullest one of their class,
 * so a field's assignment is written once; LocalUser runs its base's constructor first and then
 * sets its own fields. The ToString methods turn each field into UTF-8 through the TextOf
 * overloads and make one script string at the end. The tables in the second half bind fields and
 * methods to script names, so a member added to a struct stays unknown to scripts until its table
 * has an entry.
 */
#include "ScriptAPI/social/Social.h"

#include <string>

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Mono/ScriptingBindings.h"

namespace KemraEngine
{
namespace SocialPlatforms
{
using namespace covane;

namespace
{
// Boxes the value under its script class and asks the runtime for the text, so numbers and dates
// read as the runtime prints them. T needs a ScriptTypeName, and the class is looked up once for
// each T.
template<class T>
std::string TextOf(T value)
{
    static Class* klass = ClassFromFullName(ScriptTypeName<T>::value);
    return ObjectToDisplayText(BoxValue(klass, &value));
}

// Script strings are converted directly. As a non-template with an exact match, this overload is
// chosen before the boxing template, which would treat the pointer as a value to box.
std::string TextOf(String* text)
{
    return StringToUTF8(text);
}

// Also wins over the template, so a flag is spelled here without boxing.
std::string TextOf(bool value)
{
    return value ? "True" : "False";
}

// Puts the separator between parts, not before the first or after the last. An empty part keeps
// its place: "a", "" and "b" joined with " - " give "a -  - b", so the position of each field
// stays fixed.
String* Joined(std::initializer_list<std::string> parts, const char* separator)
{
    std::string text;
    bool first = true;
    for (const std::string& part : parts)
    {
        if (!first)
            text += separator;
        text += part;
        first = false;
    }
    return StringNew(text.c_str());
}

// Takes the name of the element class, not of the array: "System.String" gives a String[] of
// length 0. Defaults use it in place of null so that a new object's arrays can be measured at
// once.
Array* EmptyArray(const char* elementClass)
{
    return ArrayNew(ClassFromFullName(elementClass), 0);
}

// A new 32 x 32 texture of the engine's default format.
KemraEngine::Object* NewPlaceholderImage()
{
    // Looked up on the first call and kept for later ones.
    static Class* textureClass = ClassFromFullName("KemraEngine.Texture2D");
    auto* texture = static_cast<KemraEngine::Object*>(NewObject(textureClass));
    // The script object has to exist before this call, because it is the first argument and the
    // engine creates the texture for it. The C++ function type must follow the signature text
    // parameter by parameter; the texture format, an enum there, travels as an int32_t.
    KEMRA_INTERNAL_CALL("KemraEngine.Texture2D::Internal_Create(KemraEngine.Texture2D,System.Int32,System.Int32,"
                 "KemraEngine.TextureFormat,System.Boolean,System.Boolean,System.IntPtr)",
        void(ScriptingObjectPtr, int32_t, int32_t, int32_t, bool, bool, void*))(
        texture, 32, 32, 4, true, false, nullptr);
    return texture;
}
}

// The other two constructors end here. Nothing is checked or derived: a percent of 100 with
// completed false is stored just so, and the percent is not limited to a range.
void Achievement::Construct(String* achievementID, double percent, bool completed, bool hidden,
    DateTime lastReportedDate)
{
    id = achievementID;
    percentCompleted = percent;
    m_Completed = completed;
    m_Hidden = hidden;
    m_LastReportedDate = lastReportedDate;
}

// Zero ticks of unspecified kind stand for a date nobody has reported. Completion does not follow
// from the percent, so ("a", 100.0) still gives an achievement that is not completed.
void Achievement::ConstructWithPercent(String* achievementID, double percent)
{
    Construct(achievementID, percent, false, false, DateTime::FromTicks(0, DateTime::kUnspecified));
}

void Achievement::ConstructDefault()
{
    ConstructWithPercent(StringNew("unknown"), 0.0);
}

// The order is id, percent, completed, hidden, date, so a default achievement starts with
// "unknown" and has "False - False" before its date.
String* Achievement::ToString()
{
    return Joined({TextOf(id), TextOf(percentCompleted), TextOf(m_Completed), TextOf(m_Hidden),
                      TextOf(m_LastReportedDate)},
        " - ");
}

// Keeps the references it is given, the image included; SetImage can replace the image later
// without touching the other fields.
void AchievementDescription::Construct(String* descriptionID, String* title, KemraEngine::Object* image,
    String* achievedDescription, String* unachievedDescription, bool hidden, int32_t points)
{
    id = descriptionID;
    m_Title = title;
    m_Image = image;
    m_AchievedDescription = achievedDescription;
    m_UnachievedDescription = unachievedDescription;
    m_Hidden = hidden;
    m_Points = points;
}

// Points come before hidden here, the reverse of the constructor's parameters, and the image is
// left out.
String* AchievementDescription::ToString()
{
    return Joined({TextOf(id), TextOf(m_Title), TextOf(m_AchievedDescription), TextOf(m_UnachievedDescription),
                      TextOf(m_Points), TextOf(m_Hidden)},
        " - ");
}

// Each call creates a texture of its own, so making many default profiles also makes as many
// textures.
void UserProfile::ConstructDefault()
{
    Construct(StringNew(kPlaceholderUserName), StringNew(kPlaceholderID), false, kProfileState, NewPlaceholderImage());
}

void UserProfile::Construct(String* name, String* profileID, bool isFriend, int32_t state, KemraEngine::Object* image)
{
    m_UserName = name;
    m_ID = profileID;
    m_IsFriend = isFriend;
    m_State = state;
    m_Image = image;
}

// The id comes before the name, unlike in the constructor. LocalUser registers no ToString of its
// own, so its text leaves out the friends and both flags.
String* UserProfile::ToString()
{
    return Joined({TextOf(m_ID), TextOf(m_UserName), TextOf(m_IsFriend), TextOf(m_State)}, " - ");
}

// The base part must be filled by an explicit call, since no C++ constructor runs it here. The
// friends start as an empty array, which a script can walk without a null check.
void LocalUser::ConstructDefault()
{
    UserProfile::ConstructDefault();
    m_Friends = EmptyArray(UserProfile::kScriptTypeName);
    m_Authenticated = false;
    m_Underage = false;
}

// The date is read at the moment of the call, so it tells when the object was made, not when the
// score was earned.
void Score::Construct(String* board, int64_t scoreValue)
{
    ConstructFull(board, scoreValue, StringNew(kPlaceholderID), DateTime::get_Now(), StringNew(""), -1);
}

// Stores all six values as given; neither the rank nor the formatted text is compared with the
// score value.
void Score::ConstructFull(String* board, int64_t scoreValue, String* userID, DateTime date, String* formattedValue,
    int32_t rank)
{
    leaderboardID = board;
    value = scoreValue;
    m_UserID = userID;
    m_Date = date;
    m_FormattedValue = formattedValue;
    m_Rank = rank;
}

// Prints the raw value and leaves out the formatted one. A score made by Construct for board "b"
// with value 5 starts "Rank: '-1' Value: '5' Category: 'b' PlayerID: '0'".
String* Score::ToString()
{
    return StringNew(("Rank: '" + TextOf(m_Rank) + "' Value: '" + TextOf(value) + "' Category: '" +
        TextOf(leaderboardID) + "' PlayerID: '" + TextOf(m_UserID) + "' Date: '" + TextOf(m_Date) + "'")
                         .c_str());
}

// Leaves no reference field null, which ToString relies on when it measures the two arrays.
void Leaderboard::Construct()
{
    id = StringNew(kPlaceholderBoardID);
    // The second number is a count, not an end: from 1 with count 10 covers entries 1 to 10.
    range = Range{1, 10};
    userScope = 0;
    timeScope = 2;
    m_Loading = false;
    static Class* scoreClass = ClassFromFullName(Score::kScriptTypeName);
    // NewObject is followed by an explicit Construct, which gives the score its placeholder user,
    // date and rank.
    m_LocalUserScore = static_cast<Score*>(NewObject(scoreClass));
    m_LocalUserScore->Construct(StringNew(kPlaceholderBoardID), 0);
    m_MaxRange = 0;
    m_Scores = EmptyArray(Score::kScriptTypeName);
    m_Title = StringNew(kPlaceholderBoardID);
    m_UserIDs = EmptyArray("System.String");
}

// The array lengths are cast to int32_t so that TextOf boxes them as plain script integers. The
// range shows start and count, so [11,10] means entries 11 to 20. A new board reads "Range: [1,10]
// MaxRange: '0' Scores: '0' UserScope: '0' TimeScope: '2' UserFilter: '0'".
String* Leaderboard::ToString()
{
    return StringNew(("ID: '" + TextOf(id) + "' Title: '" + TextOf(m_Title) + "' Loading: '" + TextOf(m_Loading) +
        "' Range: [" + TextOf(range.from) + "," + TextOf(range.count) + "] MaxRange: '" + TextOf(m_MaxRange) +
        "' Scores: '" + TextOf(int32_t(ArrayLength(m_Scores))) + "' UserScope: '" + TextOf(userScope) +
        "' TimeScope: '" + TextOf(timeScope) + "' UserFilter: '" + TextOf(int32_t(ArrayLength(m_UserIDs))) + "'")
                         .c_str());
}

namespace
{
constexpr const char* kNamespace = "KemraEngine.SocialPlatforms";

// Here and in the tables below, plain values use COVANE_FIELD, while pointer members use
// COVANE_FIELD_TYPED with the script type written out, because a covane::Array* or an Object* does
// not say which class it holds.
constexpr FieldDef kRangeFields[] = {
    COVANE_FIELD(Range, from, kFieldPublic),
    COVANE_FIELD(Range, count, kFieldPublic),
};
// Range is a value type and its C++ struct has no object header, so the header size is added to
// its two integers. The classes below derive from covane::Object, and their sizeof already covers
// it.
KEMRA_ENGINE_CLASS(Range, WithFields(DeclareEngineClass(kNamespace, "Range", "System.ValueType",
    kTypePublic | kTypeSealed, kObjectHeaderSize + sizeof(Range)), kRangeFields))

constexpr FieldDef kAchievementFields[] = {
    COVANE_FIELD(Achievement, m_Completed, kFieldPrivate),
    COVANE_FIELD(Achievement, m_Hidden, kFieldPrivate),
    COVANE_FIELD(Achievement, m_LastReportedDate, kFieldPrivate),
    COVANE_FIELD_TYPED(Achievement, id, "System.String", kFieldPrivate),
    COVANE_FIELD(Achievement, percentCompleted, kFieldPrivate),
};
// The three constructors share the script name ".ctor" and are told apart by their parameters, so
// no two may have the same list. Completed, hidden and the date have getters but no setters.
constexpr MethodDef kAchievementMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &Achievement::Construct, kMethodPublic),
    COVANE_METHOD_NAMED(".ctor", &Achievement::ConstructWithPercent, kMethodPublic),
    COVANE_METHOD_NAMED(".ctor", &Achievement::ConstructDefault, kMethodPublic),
    COVANE_METHOD(Achievement, get_id, kMethodPublic),
    COVANE_METHOD(Achievement, set_id, kMethodPublic),
    COVANE_METHOD(Achievement, get_percentCompleted, kMethodPublic),
    COVANE_METHOD(Achievement, set_percentCompleted, kMethodPublic),
    COVANE_METHOD(Achievement, get_completed, kMethodPublic),
    COVANE_METHOD(Achievement, get_hidden, kMethodPublic),
    COVANE_METHOD(Achievement, get_lastReportedDate, kMethodPublic),
    COVANE_METHOD(Achievement, ToString, kMethodPublic | kMethodVirtual),
};
// The size comes from sizeof, so it follows the struct when members are added; the field table has
// to be extended by hand.
KEMRA_ENGINE_CLASS(Achievement, With(DeclareEngineClass(kNamespace, "Achievement", "System.Object", kTypePublic,
    sizeof(Achievement)), kAchievementFields, kAchievementMethods))

constexpr FieldDef kDescriptionFields[] = {
    COVANE_FIELD_TYPED(AchievementDescription, m_Title, "System.String", kFieldPrivate),
    COVANE_FIELD_TYPED(AchievementDescription, m_Image, "KemraEngine.Texture2D", kFieldPrivate),
    COVANE_FIELD_TYPED(AchievementDescription, m_AchievedDescription, "System.String", kFieldPrivate),
    COVANE_FIELD_TYPED(AchievementDescription, m_UnachievedDescription, "System.String", kFieldPrivate),
    COVANE_FIELD(AchievementDescription, m_Hidden, kFieldPrivate),
    COVANE_FIELD(AchievementDescription, m_Points, kFieldPrivate),
    COVANE_FIELD_TYPED(AchievementDescription, id, "System.String", kFieldPrivate),
};
// There is no constructor without arguments, so a script has to supply all seven values.
// Afterwards the id and the image can be changed through methods.
constexpr MethodDef kDescriptionMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &AchievementDescription::Construct, kMethodPublic),
    COVANE_METHOD(AchievementDescription, SetImage, kMethodPublic),
    COVANE_METHOD(AchievementDescription, get_id, kMethodPublic),
    COVANE_METHOD(AchievementDescription, set_id, kMethodPublic),
    COVANE_METHOD(AchievementDescription, get_title, kMethodPublic),
    COVANE_METHOD(AchievementDescription, get_image, kMethodPublic),
    COVANE_METHOD(AchievementDescription, get_achievedDescription, kMethodPublic),
    COVANE_METHOD(AchievementDescription, get_unachievedDescription, kMethodPublic),
    COVANE_METHOD(AchievementDescription, get_hidden, kMethodPublic),
    COVANE_METHOD(AchievementDescription, get_points, kMethodPublic),
    COVANE_METHOD(AchievementDescription, ToString, kMethodPublic | kMethodVirtual),
};
KEMRA_ENGINE_CLASS(AchievementDescription, With(DeclareEngineClass(kNamespace, "AchievementDescription",
    "System.Object", kTypePublic, sizeof(AchievementDescription)), kDescriptionFields, kDescriptionMethods))

constexpr FieldDef kProfileFields[] = {
    COVANE_FIELD_TYPED(UserProfile, m_UserName, "System.String", kFieldPrivate),
    COVANE_FIELD_TYPED(UserProfile, m_ID, "System.String", kFieldPrivate),
    COVANE_FIELD(UserProfile, m_IsFriend, kFieldPrivate),
    COVANE_FIELD(UserProfile, m_State, kFieldPrivate),
    COVANE_FIELD_TYPED(UserProfile, m_Image, "KemraEngine.Texture2D", kFieldPrivate),
};
// Name, id and image can be set after construction; the friend flag and the state have no setter.
constexpr MethodDef kProfileMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UserProfile::ConstructDefault, kMethodPublic),
    COVANE_METHOD_NAMED(".ctor", &UserProfile::Construct, kMethodPublic),
    COVANE_METHOD(UserProfile, SetUserName, kMethodPublic),
    COVANE_METHOD(UserProfile, SetUserID, kMethodPublic),
    COVANE_METHOD(UserProfile, SetImage, kMethodPublic),
    COVANE_METHOD(UserProfile, get_userName, kMethodPublic),
    COVANE_METHOD(UserProfile, get_id, kMethodPublic),
    COVANE_METHOD(UserProfile, get_isFriend, kMethodPublic),
    COVANE_METHOD(UserProfile, get_state, kMethodPublic),
    COVANE_METHOD(UserProfile, get_image, kMethodPublic),
    COVANE_METHOD(UserProfile, ToString, kMethodPublic | kMethodVirtual),
};
KEMRA_ENGINE_CLASS(UserProfile, With(DeclareEngineClass(kNamespace, "UserProfile", "System.Object", kTypePublic,
    sizeof(UserProfile)), kProfileFields, kProfileMethods))

constexpr FieldDef kLocalUserFields[] = {
    COVANE_FIELD_TYPED(LocalUser, m_Friends, "KemraEngine.SocialPlatforms.UserProfile[]", kFieldPrivate),
    COVANE_FIELD(LocalUser, m_Authenticated, kFieldPrivate),
    COVANE_FIELD(LocalUser, m_Underage, kFieldPrivate),
};
// Lists what LocalUser adds; the name, id, image and text methods come from the parent class.
constexpr MethodDef kLocalUserMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &LocalUser::ConstructDefault, kMethodPublic),
    COVANE_METHOD(LocalUser, SetFriends, kMethodPublic),
    COVANE_METHOD(LocalUser, SetAuthenticated, kMethodPublic),
    COVANE_METHOD(LocalUser, SetUnderage, kMethodPublic),
    COVANE_METHOD(LocalUser, get_authenticated, kMethodPublic),
    COVANE_METHOD(LocalUser, get_underage, kMethodPublic),
    COVANE_METHOD(LocalUser, get_friends, kMethodPublic),
};
// The parent named here must stay the same as the C++ base, because sizeof(LocalUser) includes the
// UserProfile members that the parent class describes.
KEMRA_ENGINE_CLASS(LocalUser, With(DeclareEngineClass(kNamespace, "LocalUser", "KemraEngine.SocialPlatforms.UserProfile",
    kTypePublic, sizeof(LocalUser)), kLocalUserFields, kLocalUserMethods))

constexpr FieldDef kScoreFields[] = {
    COVANE_FIELD(Score, m_Date, kFieldPrivate),
    COVANE_FIELD_TYPED(Score, m_FormattedValue, "System.String", kFieldPrivate),
    COVANE_FIELD_TYPED(Score, m_UserID, "System.String", kFieldPrivate),
    COVANE_FIELD(Score, m_Rank, kFieldPrivate),
    COVANE_FIELD_TYPED(Score, leaderboardID, "System.String", kFieldPrivate),
    COVANE_FIELD(Score, value, kFieldPrivate),
};
// Board id and value have setters, as a script needs them to prepare a score. User, date,
// formatted text and rank are fixed at construction.
constexpr MethodDef kScoreMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &Score::Construct, kMethodPublic),
    COVANE_METHOD_NAMED(".ctor", &Score::ConstructFull, kMethodPublic),
    COVANE_METHOD(Score, get_leaderboardID, kMethodPublic),
    COVANE_METHOD(Score, set_leaderboardID, kMethodPublic),
    COVANE_METHOD(Score, get_value, kMethodPublic),
    COVANE_METHOD(Score, set_value, kMethodPublic),
    COVANE_METHOD(Score, get_userID, kMethodPublic),
    COVANE_METHOD(Score, get_date, kMethodPublic),
    COVANE_METHOD(Score, get_formattedValue, kMethodPublic),
    COVANE_METHOD(Score, get_rank, kMethodPublic),
    COVANE_METHOD(Score, ToString, kMethodPublic | kMethodVirtual),
};
KEMRA_ENGINE_CLASS(Score, With(DeclareEngineClass(kNamespace, "Score", "System.Object", kTypePublic, sizeof(Score)),
    kScoreFields, kScoreMethods))

constexpr FieldDef kLeaderboardFields[] = {
    COVANE_FIELD(Leaderboard, m_Loading, kFieldPrivate),
    COVANE_FIELD_TYPED(Leaderboard, m_LocalUserScore, "KemraEngine.SocialPlatforms.Score", kFieldPrivate),
    COVANE_FIELD(Leaderboard, m_MaxRange, kFieldPrivate),
    COVANE_FIELD_TYPED(Leaderboard, m_Scores, "KemraEngine.SocialPlatforms.Score[]", kFieldPrivate),
    COVANE_FIELD_TYPED(Leaderboard, m_Title, "System.String", kFieldPrivate),
    COVANE_FIELD_TYPED(Leaderboard, m_UserIDs, "System.String[]", kFieldPrivate),
    COVANE_FIELD_TYPED(Leaderboard, id, "System.String", kFieldPrivate),
    COVANE_FIELD(Leaderboard, userScope, kFieldPrivate),
    COVANE_FIELD(Leaderboard, range, kFieldPrivate),
    COVANE_FIELD(Leaderboard, timeScope, kFieldPrivate),
};
// The loading flag has a getter and no setter. The user filter is exposed as a pair of ordinary
// methods, not as a get_ and set_ pair like the id, the scopes and the range.
constexpr MethodDef kLeaderboardMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &Leaderboard::Construct, kMethodPublic),
    COVANE_METHOD(Leaderboard, SetLocalUserScore, kMethodPublic),
    COVANE_METHOD(Leaderboard, SetMaxRange, kMethodPublic),
    COVANE_METHOD(Leaderboard, SetScores, kMethodPublic),
    COVANE_METHOD(Leaderboard, SetTitle, kMethodPublic),
    COVANE_METHOD(Leaderboard, GetUserFilter, kMethodPublic),
    COVANE_METHOD(Leaderboard, SetUserFilter, kMethodPublic),
    COVANE_METHOD(Leaderboard, get_id, kMethodPublic),
    COVANE_METHOD(Leaderboard, set_id, kMethodPublic),
    COVANE_METHOD(Leaderboard, get_userScope, kMethodPublic),
    COVANE_METHOD(Leaderboard, set_userScope, kMethodPublic),
    COVANE_METHOD(Leaderboard, get_range, kMethodPublic),
    COVANE_METHOD(Leaderboard, set_range, kMethodPublic),
    COVANE_METHOD(Leaderboard, get_timeScope, kMethodPublic),
    COVANE_METHOD(Leaderboard, set_timeScope, kMethodPublic),
    COVANE_METHOD(Leaderboard, get_loading, kMethodPublic),
    COVANE_METHOD(Leaderboard, get_localUserScore, kMethodPublic),
    COVANE_METHOD(Leaderboard, get_maxRange, kMethodPublic),
    COVANE_METHOD(Leaderboard, get_scores, kMethodPublic),
    COVANE_METHOD(Leaderboard, get_title, kMethodPublic),
    COVANE_METHOD(Leaderboard, ToString, kMethodPublic | kMethodVirtual),
};
KEMRA_ENGINE_CLASS(Leaderboard, With(DeclareEngineClass(kNamespace, "Leaderboard", "System.Object", kTypePublic,
    sizeof(Leaderboard)), kLeaderboardFields, kLeaderboardMethods))
}
}
}
