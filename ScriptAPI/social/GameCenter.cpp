/*
 * Carries player, achievement, score and leaderboard requests from scripts to the engine's game
 * service and brings the answers back as script objects. A request stores its callback in a static
 * slot and makes an internal call; the engine later enters through a wrapper or trigger method
 * that calls the stored delegate. Friends, users and achievement descriptions arrive in pieces:
 * the array is sized, entries and images are set by index, then a trigger hands it over.
 * Leaderboard loads instead pass results through a GcLeaderboard into the script's own board.
 * Tables at the end declare it to the script runtime.
 */
#include "ScriptAPI/social/GameCenter.h"

#include <string>

#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/HandleFinalizer.h"

namespace KemraEngine
{
namespace SocialPlatforms
{
namespace GameCenter
{
using namespace covane;

namespace
{
// The full script name of the list type behind m_GcBoards. The field table at the end spells the
// same type for that slot, so a change here has to be made there too.
constexpr const char* kBoardList =
    "System.Collections.Generic.List`1<KemraEngine.SocialPlatforms.GameCenter.GcLeaderboard>";

// Allocates a script object by its class name and runs no constructor: callers follow it with one
// of the Construct methods before the object is used.
template<class T>
T* New()
{
    // A static per T, so the lookup by name happens once for each script type and not on each
    // allocation.
    static Class* klass = ClassFromFullName(T::kScriptTypeName);
    return static_cast<T*>(NewObject(klass));
}

// The name is that of the element class, not of the array. References in a fresh array start out
// null, which is why readers of single entries below test for an empty slot.
Array* NewArray(const char* elementClass, int64_t length)
{
    return ArrayNew(ClassFromFullName(elementClass), length);
}

// Ticks are 100 nanoseconds, so one second is 10,000,000 of them. The seconds are widened to 64
// bits before the multiplication, since even 215 seconds would overflow 32 bits: 86400 seconds
// become 864,000,000,000 ticks, one day after the epoch. Negative seconds give dates before it.
DateTime FromUnixSeconds(int32_t seconds)
{
    return DateTime::FromTicks(kUnixEpochTicks + int64_t(seconds) * 10000000, DateTime::kUnspecified);
}

void Log(const char* text)
{
    Debug::Log(StringNew(text));
}

// A callback of one argument: the value's address for values, the reference
// itself for objects. A handler's exception goes to the caller.
void Call(Delegate* callback, void* argument)
{
    // A null callback is skipped, so a script may pass none to a request that really goes to the
    // engine.
    if (callback == nullptr)
        return;
    void* arguments[] = {argument};
    // The invoke hands a handler's exception back through this pointer instead of throwing it; it
    // is raised again once the invoke has returned.
    covane::Object* exception = nullptr;
    DelegateInvoke(callback, arguments, 1, &exception);
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
}

void CallWithBool(Delegate* callback, bool value)
{
    // Passes the address of the parameter itself, which lives until the invoke has returned. That
    // is enough because the delegate runs inside this call.
    Call(callback, &value);
}

// A callback answered at once, without the engine: a null one raises.
void AnswerNow(Delegate* callback, void* argument)
{
    if (callback == nullptr)
        RaiseNullException(callback);
    Call(callback, argument);
}

void EnsureStatics()
{
    // The board list stands for all four statics, because StaticConstruct creates it last.
    if (GameCenterPlatform::m_GcBoards == nullptr)
        GameCenterPlatform::StaticConstruct();
}

// Creates the one local user on first need and returns the same object afterwards, so references
// handed to scripts see what PopulateLocalUser fills in later.
LocalUser* EnsureLocalUser()
{
    if (GameCenterPlatform::m_LocalUser == nullptr)
    {
        GameCenterPlatform::m_LocalUser = New<LocalUser>();
        GameCenterPlatform::m_LocalUser->ConstructDefault();
    }
    return GameCenterPlatform::m_LocalUser;
}

// Checked downcast for boards that arrive as plain objects. Null passes through unchanged, so a
// caller that needs a board has to test the result itself; another class raises
// InvalidCastException naming both types.
Leaderboard* AsLeaderboard(covane::Object* board)
{
    static Class* leaderboardClass = ClassFromFullName(Leaderboard::kScriptTypeName);
    if (board != nullptr && !ObjectIsInstanceOf(board, leaderboardClass))
        RaiseNew("System", "InvalidCastException",
            (std::string("Cannot cast from ") + board->m_Class->fullName.c_str() + " to " + Leaderboard::kScriptTypeName)
                .c_str());
    return static_cast<Leaderboard*>(board);
}

// Turns an array of engine records into an array of script objects, entry by entry and in the same
// order. The conversion is a template argument, so each record type supplies its own const member
// function. Null raises; an empty array gives an empty one.
template<class Record, class Result, Result* (Record::*Convert)() const>
Array* Converted(Array* records, const char* resultClass)
{
    if (records == nullptr)
        RaiseNullException(records);
    Array* results = NewArray(resultClass, int64_t(ArrayLength(records)));
    // The script array holds the records themselves, not references, so its storage is read
    // directly as Record values. This works only while the C++ struct and the declared script
    // value type have the same layout and size.
    const Record* data = reinterpret_cast<const Record*>(ArrayElements(records));
    for (size_t i = 0; i < ArrayLength(records); ++i)
        ArraySetObject(results, i, (data[i].*Convert)());
    return results;
}
}

// One slot for each kind of request and no queue: a second request of the same kind replaces the
// callback of the first, even if that one is still unanswered. Only the authentication slot is
// emptied before its call; the others keep their delegate until the next request.
Delegate* GameCenterPlatform::s_AuthenticateCallback = nullptr;
Delegate* GameCenterPlatform::s_FriendsCallback = nullptr;
Delegate* GameCenterPlatform::s_AchievementDescriptionLoaderCallback = nullptr;
Delegate* GameCenterPlatform::s_AchievementLoaderCallback = nullptr;
Delegate* GameCenterPlatform::s_ProgressCallback = nullptr;
Delegate* GameCenterPlatform::s_ScoreCallback = nullptr;
Delegate* GameCenterPlatform::s_ScoreLoaderCallback = nullptr;
Delegate* GameCenterPlatform::s_LeaderboardCallback = nullptr;
Delegate* GameCenterPlatform::s_UsersCallback = nullptr;
// Gathering arrays for answers that come one entry at a time. The engine-invoked methods size
// them, fill them by index and then pass them to the waiting callback.
Array* GameCenterPlatform::s_adCache = nullptr;
Array* GameCenterPlatform::s_friends = nullptr;
Array* GameCenterPlatform::s_users = nullptr;
Delegate* GameCenterPlatform::s_ResetAchievements = nullptr;
LocalUser* GameCenterPlatform::m_LocalUser = nullptr;
// The native leaderboards in use, at most one for each script board. LoadScoresFor adds and
// removes entries and GetLoading searches them.
ListObject* GameCenterPlatform::m_GcBoards = nullptr;

// ---- Records ----

Achievement* GcAchievementData::ToAchievement() const
{
    auto* achievement = New<Achievement>();
    // The record's flags are integers; here anything but zero counts as true.
    achievement->Construct(m_Identifier, m_PercentCompleted, m_Completed != 0, m_Hidden != 0,
        FromUnixSeconds(m_LastReportedDate));
    return achievement;
}

AchievementDescription* GcAchievementDescriptionData::ToAchievementDescription() const
{
    auto* description = New<AchievementDescription>();
    description->Construct(m_Identifier, m_Title, m_Image, m_AchievedDescription, m_UnachievedDescription,
        m_Hidden != 0, m_Points);
    return description;
}

Score* GcScoreData::ToScore() const
{
    // Splits the value into a signed high and an unsigned low half and joins them again below,
    // which gives back the same number, negatives included. For -1 the high half is -1 and the low
    // half 4294967295, and -4294967296 + 4294967295 is -1 again.
    const uint64_t bits = static_cast<uint64_t>(m_Value);
    const int32_t high = static_cast<int32_t>(bits >> 32);
    const uint32_t low = static_cast<uint32_t>(bits);
    auto* score = New<Score>();
    // The low half must stay unsigned when widened: read as signed, a low half of 4294967295 would
    // count as -1 and the score would come out 4294967296 too small.
    score->ConstructFull(m_Category, int64_t(high) * 4294967296LL + int64_t(low), m_PlayerID,
        FromUnixSeconds(m_Date), m_FormattedValue, m_Rank);
    return score;
}

UserProfile* GcUserProfileData::ToUserProfile() const
{
    auto* profile = New<UserProfile>();
    // Only exactly 1 marks a friend, unlike the flags of the achievement records, where any
    // nonzero value counts. Each profile starts with the same fixed state, since the record
    // carries none.
    profile->Construct(m_UserName, m_UserID, m_IsFriend == 1, kProfileState, m_Image);
    return profile;
}

// ---- GcLeaderboard ----

void GcLeaderboard::SetScores(Array* scoreDatas)
{
    // With no script board attached the scores are dropped before any conversion, so even a null
    // array passes without an exception. With one attached, a null array raises from Converted.
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->SetScores(
            Converted<GcScoreData, Score, &GcScoreData::ToScore>(scoreDatas, Score::kScriptTypeName));
}

void GcLeaderboard::SetLocalScore(GcScoreData scoreData)
{
    // The record arrives by value and is converted only when a board is there to take it, as in
    // the other setters of this class.
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->SetLocalUserScore(scoreData.ToScore());
}

void GcLeaderboard::SetMaxRange(uint32_t maxRange)
{
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->SetMaxRange(maxRange);
}

void GcLeaderboard::SetTitle(String* title)
{
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->SetTitle(title);
}

void GcLeaderboard::Internal_LoadScores(String* category, int32_t from, int32_t count, int32_t userScope,
    int32_t timeScope)
{
    // The adjacent literals join into one name, which states the script signature, while the C++
    // function type states it again with the object in front as first argument. Both have to
    // change together, and the argument order has to match in each.
    KEMRA_INTERNAL_CALL("KemraEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScores(System.String,System.Int32,"
                 "System.Int32,System.Int32,System.Int32)",
        void(covane::Object*, String*, int32_t, int32_t, int32_t, int32_t))(this, category, from, count, userScope, timeScope);
}

void GcLeaderboard::Internal_LoadScoresWithUsers(String* category, int32_t timeScope, Array* userIDs)
{
    // The variant for a fixed set of players: it takes their IDs and has no range or user scope,
    // unlike Internal_LoadScores.
    KEMRA_INTERNAL_CALL("KemraEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScoresWithUsers(System.String,"
                 "System.Int32,System.String[])",
        void(covane::Object*, String*, int32_t, Array*))(this, category, timeScope, userIDs);
}

bool GcLeaderboard::Loading()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.SocialPlatforms.GameCenter.GcLeaderboard::Loading()",
        bool(covane::Object*))(this);
}

void GcLeaderboard::Dispose()
{
    // Reached from LoadScoresFor when a board is loaded again, and handed to the finalizer below
    // for objects that are simply dropped.
    KEMRA_INTERNAL_CALL("KemraEngine.SocialPlatforms.GameCenter.GcLeaderboard::Dispose()",
        void(covane::Object*))(this);
}

void GcLeaderboard::Finalize(covane::Object* self)
{
    // The capture-free lambda gives the shared helper a plain way to dispose an object it knows
    // only by its base type. The last argument names the script base class of GcLeaderboard, the
    // same one its class declaration uses.
    FinalizeHandleObject(
        self, [](covane::Object* object) { static_cast<GcLeaderboard*>(object)->Dispose(); }, "System.Object");
}

// ---- GameCenterPlatform: script-facing ----

void GameCenterPlatform::StaticConstruct()
{
    // Empty arrays rather than null, so the triggers have something to hand out before the engine
    // has sent an entry.
    s_adCache = NewArray(AchievementDescription::kScriptTypeName, 0);
    s_friends = NewArray(UserProfile::kScriptTypeName, 0);
    s_users = NewArray(UserProfile::kScriptTypeName, 0);
    // Last on purpose: EnsureStatics takes a non-null list as the sign that the arrays above exist
    // too. If an allocation raises earlier, the list stays null and the next call tries again.
    m_GcBoards = ListNew(ClassFromFullName(kBoardList));
}

// ---- GameCenterPlatform: the natives' forwarders ----

void GameCenterPlatform::Internal_Authenticate()
{
    // The static forwarders have no object to pass, so their C++ types list just the script
    // parameters. The quoted name and the C++ type describe one signature twice and must be kept
    // in step.
    KEMRA_INTERNAL_CALL("KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Authenticate()",
        void())();
}

bool GameCenterPlatform::Internal_Authenticated()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Authenticated()",
        bool())();
}

String* GameCenterPlatform::Internal_UserName()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserName()",
        String*())();
}

String* GameCenterPlatform::Internal_UserID()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID()",
        String*())();
}

bool GameCenterPlatform::Internal_Underage()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Underage()",
        bool())();
}

KemraEngine::Object* GameCenterPlatform::Internal_UserImage()
{
    // The call is typed to return the runtime's base object; the cast down to the engine's object
    // type is not checked at run time.
    return static_cast<KemraEngine::Object*>(
        KEMRA_INTERNAL_CALL("KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserImage()",
            covane::Object*())());
}

void GameCenterPlatform::Internal_LoadFriends()
{
    KEMRA_INTERNAL_CALL("KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadFriends()",
        void())();
}

void GameCenterPlatform::Internal_LoadAchievementDescriptions()
{
    KEMRA_INTERNAL_CALL("KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadAchievementDescriptions()",
        void())();
}

void GameCenterPlatform::Internal_LoadAchievements()
{
    KEMRA_INTERNAL_CALL("KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadAchievements()",
        void())();
}

void GameCenterPlatform::Internal_ReportProgress(String* id, double progress)
{
    KEMRA_INTERNAL_CALL("KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ReportProgress(System.String,System.Double)",
        void(String*, double))(id, progress);
}

void GameCenterPlatform::Internal_ReportScore(int64_t score, String* board)
{
    KEMRA_INTERNAL_CALL("KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ReportScore(System.Int64,System.String)",
        void(int64_t, String*))(score, board);
}

void GameCenterPlatform::Internal_LoadScores(String* category)
{
    KEMRA_INTERNAL_CALL("KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadScores(System.String)",
        void(String*))(category);
}

void GameCenterPlatform::Internal_LoadUsers(Array* userIds)
{
    KEMRA_INTERNAL_CALL("KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadUsers(System.String[])",
        void(Array*))(userIds);
}

void GameCenterPlatform::Internal_ResetAllAchievements()
{
    KEMRA_INTERNAL_CALL("KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ResetAllAchievements()",
        void())();
}

void GameCenterPlatform::Internal_ShowAchievementsUI()
{
    KEMRA_INTERNAL_CALL("KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowAchievementsUI()",
        void())();
}

void GameCenterPlatform::Internal_ShowLeaderboardUI()
{
    KEMRA_INTERNAL_CALL("KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowLeaderboardUI()",
        void())();
}

void GameCenterPlatform::Internal_ShowSpecificLeaderboardUI(String* id, int32_t timeScope)
{
    KEMRA_INTERNAL_CALL("KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowSpecificLeaderboardUI(System.String,System.Int32)",
        void(String*, int32_t))(id, timeScope);
}

void GameCenterPlatform::Internal_ShowDefaultAchievementBanner(bool value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowDefaultAchievementBanner(System.Boolean)",
        void(bool))(value);
}

void GameCenterPlatform::Authenticate(LocalUser*, Delegate* callback)
{
    // Stored before the internal call, so the callback is already in place if the engine answers
    // during that call. The other requests keep the same order. The user argument is ignored, as
    // there is a single local user.
    s_AuthenticateCallback = callback;
    Internal_Authenticate();
}

void GameCenterPlatform::LoadFriends(LocalUser*, Delegate* callback)
{
    s_FriendsCallback = callback;
    Internal_LoadFriends();
}

LocalUser* GameCenterPlatform::get_localUser()
{
    LocalUser* user = EnsureLocalUser();
    // Refreshes the user only when the engine reports a sign-in but the object still has its
    // placeholder ID, for example when no authentication answer has come through here yet. Once
    // the real ID is set, later calls skip the refill. `user` stays valid because
    // PopulateLocalUser updates the same object.
    if (Internal_Authenticated() && StringToUTF8(user->get_id()) == kPlaceholderID)
        PopulateLocalUser();
    return user;
}

bool GameCenterPlatform::VerifyAuthentication()
{
    // Goes through get_localUser so that a sign-in the script object does not know of yet is
    // picked up first. A failure is logged here, which leaves the callers to deal only with their
    // own answer.
    if (get_localUser()->get_authenticated())
        return true;
    Log("Not authenticated to the game service: sign the local user in first");
    return false;
}

void GameCenterPlatform::LoadAchievementDescriptions(Delegate* callback)
{
    if (!VerifyAuthentication())
    {
        // Without a signed-in user the callback gets an empty array before this method returns,
        // and the slot of any request still waiting is left alone. A null callback raises on this
        // path, while on the engine path it is merely stored and later skipped.
        AnswerNow(callback, NewArray(AchievementDescription::kScriptTypeName, 0));
        return;
    }
    s_AchievementDescriptionLoaderCallback = callback;
    Internal_LoadAchievementDescriptions();
}

void GameCenterPlatform::LoadAchievements(Delegate* callback)
{
    if (!VerifyAuthentication())
    {
        AnswerNow(callback, NewArray(Achievement::kScriptTypeName, 0));
        return;
    }
    s_AchievementLoaderCallback = callback;
    Internal_LoadAchievements();
}

void GameCenterPlatform::ReportProgress(String* id, double progress, Delegate* callback)
{
    if (!VerifyAuthentication())
    {
        // A bool goes to the delegate by address, so it needs a named variable that outlives the
        // call.
        bool failed = false;
        AnswerNow(callback, &failed);
        return;
    }
    s_ProgressCallback = callback;
    Internal_ReportProgress(id, progress);
}

void GameCenterPlatform::ReportScore(int64_t score, String* board, Delegate* callback)
{
    if (!VerifyAuthentication())
    {
        bool failed = false;
        AnswerNow(callback, &failed);
        return;
    }
    s_ScoreCallback = callback;
    Internal_ReportScore(score, board);
}

void GameCenterPlatform::LoadScores(String* category, Delegate* callback)
{
    if (!VerifyAuthentication())
    {
        // This form loads by category alone and answers with a score array; LoadScoresFor fills a
        // board and answers with a bool.
        AnswerNow(callback, NewArray(Score::kScriptTypeName, 0));
        return;
    }
    s_ScoreLoaderCallback = callback;
    Internal_LoadScores(category);
}

void GameCenterPlatform::LoadScoresFor(covane::Object* board, Delegate* callback)
{
    if (!VerifyAuthentication())
    {
        bool failed = false;
        AnswerNow(callback, &failed);
        return;
    }
    s_LeaderboardCallback = callback;
    // Raises for an object of another class; null gets through the cast and is caught by the next
    // test.
    Leaderboard* leaderboard = AsLeaderboard(board);
    if (leaderboard == nullptr)
        RaiseNullException(leaderboard);
    EnsureStatics();
    // One entry per script leaderboard: an earlier native one is released
    // now, and its late answer finds no owner.
    for (int32_t i = 0; i < m_GcBoards->_size; ++i)
    {
        // The list gives the address of its slot, so one more dereference reaches the object. It
        // is read afresh on each pass and no slot address is kept across a list change.
        GcLeaderboard* served = *static_cast<GcLeaderboard**>(ListElementAddress(m_GcBoards, i));
        if (served != nullptr && served->Contains(leaderboard))
        {
            // The engine side is released while the list still refers to the object; after that
            // the entry can go.
            served->Dispose();
            ListRemoveAt(m_GcBoards, i);
            // Removing an entry shifts the later ones down, so the loop must not go on with the
            // old index. One match is enough, because each load takes out its board's earlier
            // entry before adding a new one.
            break;
        }
    }
    auto* native = New<GcLeaderboard>();
    native->Construct(leaderboard);
    // Listed before the load starts, so GetLoading can find it as soon as the engine is at work.
    // The list takes the address of the element, here of the local pointer.
    ListAdd(m_GcBoards, &native);
    Array* userIDs = leaderboard->GetUserFilter();
    // A player filter that is not empty takes precedence, and the board's range and user scope are
    // then not sent. A null or empty filter selects the ranged load: a range with from 1 and count
    // 10 passes exactly those two numbers on.
    if (userIDs != nullptr && ArrayLength(userIDs) > 0)
        native->Internal_LoadScoresWithUsers(leaderboard->id, leaderboard->timeScope, userIDs);
    else
        native->Internal_LoadScores(leaderboard->id, leaderboard->range.from, leaderboard->range.count,
            leaderboard->userScope, leaderboard->timeScope);
}

bool GameCenterPlatform::GetLoading(covane::Object* board)
{
    // Three cases answer false: no signed-in user, a board never passed to LoadScoresFor, and a
    // load that the engine no longer reports as running.
    if (!VerifyAuthentication())
        return false;
    EnsureStatics();
    for (int32_t i = 0; i < m_GcBoards->_size; ++i)
    {
        GcLeaderboard* served = *static_cast<GcLeaderboard**>(ListElementAddress(m_GcBoards, i));
        if (served->Contains(AsLeaderboard(board)))
            return served->Loading();
    }
    return false;
}

void GameCenterPlatform::LoadUsers(Array* userIds, Delegate* callback)
{
    if (!VerifyAuthentication())
    {
        AnswerNow(callback, NewArray(UserProfile::kScriptTypeName, 0));
        return;
    }
    s_UsersCallback = callback;
    Internal_LoadUsers(userIds);
}

void GameCenterPlatform::ResetAllAchievements(Delegate* callback)
{
    // Goes to the engine without the sign-in check that the loads and reports make, so there is no
    // immediate answer and a null callback never raises here.
    s_ResetAchievements = callback;
    Internal_ResetAllAchievements();
}

void GameCenterPlatform::ShowAchievementsUI()
{
    Internal_ShowAchievementsUI();
}

void GameCenterPlatform::ShowLeaderboardUI()
{
    Internal_ShowLeaderboardUI();
}

void GameCenterPlatform::ShowSpecificLeaderboardUI(String* id, int32_t timeScope)
{
    Internal_ShowSpecificLeaderboardUI(id, timeScope);
}

void GameCenterPlatform::ShowDefaultAchievementCompletionBanner(bool value)
{
    Internal_ShowDefaultAchievementBanner(value);
}

Leaderboard* GameCenterPlatform::CreateLeaderboard()
{
    auto* board = New<Leaderboard>();
    // New only allocates; the board is not usable until this has run. CreateAchievement follows
    // the same two steps.
    board->Construct();
    return board;
}

Achievement* GameCenterPlatform::CreateAchievement()
{
    auto* achievement = New<Achievement>();
    achievement->ConstructDefault();
    return achievement;
}

// ---- GameCenterPlatform: engine-invoked ----

void GameCenterPlatform::AuthenticateCallbackWrapper(int32_t result)
{
    // Done first and regardless of the result, so the handler already sees the current user data,
    // and the data is updated even when nobody is waiting.
    PopulateLocalUser();
    if (s_AuthenticateCallback == nullptr)
        return;
    Delegate* callback = s_AuthenticateCallback;
    // Emptied before the call, so a handler that calls Authenticate again keeps its new callback,
    // and a further answer does not invoke the old one a second time.
    s_AuthenticateCallback = nullptr;
    // Just the value 1 means success; any other number reaches the script as false. The other
    // integer results are read the same way.
    CallWithBool(callback, result == 1);
}

void GameCenterPlatform::PopulateLocalUser()
{
    // Copies the engine's present answers into the existing object rather than replacing it, so
    // scripts holding the local user see the change.
    LocalUser* user = EnsureLocalUser();
    user->SetAuthenticated(Internal_Authenticated());
    user->SetUserName(Internal_UserName());
    user->SetUserID(Internal_UserID());
    user->SetUnderage(Internal_Underage());
    user->SetImage(Internal_UserImage());
}

// Takes the slot by reference so that it can put a new array in it. An array that already has the
// right length is kept together with its entries; otherwise a new one of null entries replaces it.
// With 3 entries, a size of 3 keeps the array and 5 allocates.
void GameCenterPlatform::SafeClearArray(Array*& array, int32_t size)
{
    if (array != nullptr && ArrayLength(array) == size_t(size))
        return;
    array = NewArray(UserProfile::kScriptTypeName, size);
}

void GameCenterPlatform::AddToArray(Array* array, GcUserProfileData data, int32_t number)
{
    // The sign is tested before the cast, since -1 as size_t would be a huge number. For an array
    // of 3, indexes 0 to 2 are accepted and 3 is logged and dropped. Nothing grows here, so the
    // array must have been sized beforehand.
    if (array == nullptr || number < 0 || size_t(number) >= ArrayLength(array))
    {
        Log(("No room in the player list for the profile at " + std::to_string(number)).c_str());
        return;
    }
    ArraySetObject(array, size_t(number), data.ToUserProfile());
}

void GameCenterPlatform::SafeSetUserImage(Array* array, KemraEngine::Object* texture, int32_t number)
{
    if (array == nullptr || number < 0 || size_t(number) >= ArrayLength(array))
    {
        Log(("No player at " + std::to_string(number) + " for the image").c_str());
        Log("The image was dropped");
        return;
    }
    // An index in range may still hold null if its profile was never set, and the image is then
    // dropped without a log line. Profiles therefore have to be set before their images.
    if (auto* profile = static_cast<UserProfile*>(ArrayGetObject(array, size_t(number))))
        profile->SetImage(texture);
}

void GameCenterPlatform::ClearFriends(int32_t size)
{
    SafeClearArray(s_friends, size);
}

void GameCenterPlatform::SetFriends(GcUserProfileData data, int32_t number)
{
    AddToArray(s_friends, data, number);
}

void GameCenterPlatform::SetFriendImage(KemraEngine::Object* texture, int32_t number)
{
    SafeSetUserImage(s_friends, texture, number);
}

void GameCenterPlatform::TriggerFriendsCallbackWrapper(int32_t result)
{
    // The local user gets the list before the handler runs, so the handler can read the friends
    // from it. This happens for failed results too.
    if (s_friends != nullptr)
        EnsureLocalUser()->SetFriends(s_friends);
    CallWithBool(s_FriendsCallback, result == 1);
}

void GameCenterPlatform::FriendsCallbackWrapper(bool result)
{
    // Reports a result on its own, without touching the gathered list or the local user's friends.
    CallWithBool(s_FriendsCallback, result);
}

void GameCenterPlatform::ClearUsers(int32_t size)
{
    SafeClearArray(s_users, size);
}

void GameCenterPlatform::SetUser(GcUserProfileData data, int32_t number)
{
    AddToArray(s_users, data, number);
}

void GameCenterPlatform::SetUserImage(KemraEngine::Object* texture, int32_t number)
{
    SafeSetUserImage(s_users, texture, number);
}

void GameCenterPlatform::TriggerUsersCallbackWrapper()
{
    // The handler gets the very array the slot refers to, not a copy, and unlike the friends
    // callback it gets no success flag.
    Call(s_UsersCallback, s_users);
}

void GameCenterPlatform::ClearAchievementDescriptions(int32_t size)
{
    // Same rule as SafeClearArray, but with the element class of descriptions: a cache of matching
    // length stays as it is.
    if (s_adCache == nullptr || ArrayLength(s_adCache) != size_t(size))
        s_adCache = NewArray(AchievementDescription::kScriptTypeName, size);
}

void GameCenterPlatform::SetAchievementDescription(GcAchievementDescriptionData data, int32_t number)
{
    // A bad index raises here, where the player lists only log it. A missing cache takes the same
    // exit and is reported as an index error as well.
    if (s_adCache == nullptr || number < 0 || size_t(number) >= ArrayLength(s_adCache))
        RaiseIndexOutOfRangeException("Index was outside the bounds of the array.");
    ArraySetObject(s_adCache, size_t(number), data.ToAchievementDescription());
}

void GameCenterPlatform::SetAchievementDescriptionImage(KemraEngine::Object* texture, int32_t number)
{
    if (s_adCache == nullptr || number < 0 || size_t(number) >= ArrayLength(s_adCache))
    {
        Log(("No achievement description at " + std::to_string(number) + " for the image").c_str());
        return;
    }
    // As with the player images, an entry not set yet is passed over silently, so the description
    // has to come before its image.
    if (auto* description = static_cast<AchievementDescription*>(ArrayGetObject(s_adCache, size_t(number))))
        description->SetImage(texture);
}

void GameCenterPlatform::TriggerAchievementDescriptionCallback()
{
    if (s_AchievementDescriptionLoaderCallback == nullptr || s_adCache == nullptr)
        return;
    // An empty cache is logged but still delivered, so the script gets its answer either way.
    if (ArrayLength(s_adCache) == 0)
        Log("The game service answered no achievement descriptions");
    Call(s_AchievementDescriptionLoaderCallback, s_adCache);
}

void GameCenterPlatform::AchievementCallbackWrapper(Array* result)
{
    // Tested up front so that no objects are built when nobody is waiting; Call alone would skip
    // the null only after the conversion.
    if (s_AchievementLoaderCallback == nullptr)
        return;
    if (result != nullptr && ArrayLength(result) == 0)
        Log("The game service answered no achievements");
    Call(s_AchievementLoaderCallback, Converted<GcAchievementData, Achievement, &GcAchievementData::ToAchievement>(
        result, Achievement::kScriptTypeName));
}

void GameCenterPlatform::ProgressCallbackWrapper(int32_t success)
{
    CallWithBool(s_ProgressCallback, success == 1);
}

void GameCenterPlatform::ScoreCallbackWrapper(int32_t success)
{
    CallWithBool(s_ScoreCallback, success == 1);
}

void GameCenterPlatform::ScoreLoaderCallbackWrapper(Array* result)
{
    if (s_ScoreLoaderCallback == nullptr)
        return;
    // A null result raises from Converted before the callback is reached; an empty one is
    // delivered as an empty array.
    Call(s_ScoreLoaderCallback, Converted<GcScoreData, Score, &GcScoreData::ToScore>(result, Score::kScriptTypeName));
}

void GameCenterPlatform::LeaderboardCallbackWrapper(int32_t success)
{
    // Carries only the success flag. The scores themselves reach the script's board through the
    // GcLeaderboard setters.
    CallWithBool(s_LeaderboardCallback, success == 1);
}

void GameCenterPlatform::TriggerResetAchievementCallback(int32_t result)
{
    CallWithBool(s_ResetAchievements, result == 1);
}


namespace
{
constexpr const char* kNamespace = "KemraEngine.SocialPlatforms.GameCenter";
// Shared by the four record types, which are declared as value types.
constexpr uint32_t kRecordFlags = kTypePublic | kTypeSealed | kTypeSerializable;

// References to script objects are declared with their script type name, while the plain numbers
// go without one. Strings and textures therefore use the typed form in all of these tables.
constexpr FieldDef kGcAchievementDataFields[] = {
    COVANE_FIELD_TYPED(GcAchievementData, m_Identifier, "System.String", kFieldPublic),
    COVANE_FIELD(GcAchievementData, m_PercentCompleted, kFieldPublic),
    COVANE_FIELD(GcAchievementData, m_Completed, kFieldPublic),
    COVANE_FIELD(GcAchievementData, m_Hidden, kFieldPublic),
    COVANE_FIELD(GcAchievementData, m_LastReportedDate, kFieldPublic),
};
// The struct has no object header of its own, so the declared size adds one, which is the room a
// boxed record needs. The classes declared further down are objects already and pass their bare
// size.
KEMRA_ENGINE_CLASS(GcAchievementData, WithFields(DeclareEngineClass(kNamespace, "GcAchievementData", "System.ValueType",
    kRecordFlags, kObjectHeaderSize + sizeof(GcAchievementData)), kGcAchievementDataFields))
constexpr FieldDef kGcAchievementDescriptionDataFields[] = {
    COVANE_FIELD_TYPED(GcAchievementDescriptionData, m_Identifier, "System.String", kFieldPublic),
    COVANE_FIELD_TYPED(GcAchievementDescriptionData, m_Title, "System.String", kFieldPublic),
    COVANE_FIELD_TYPED(GcAchievementDescriptionData, m_Image, "KemraEngine.Texture2D", kFieldPublic),
    COVANE_FIELD_TYPED(GcAchievementDescriptionData, m_AchievedDescription, "System.String", kFieldPublic),
    COVANE_FIELD_TYPED(GcAchievementDescriptionData, m_UnachievedDescription, "System.String", kFieldPublic),
    COVANE_FIELD(GcAchievementDescriptionData, m_Hidden, kFieldPublic),
    COVANE_FIELD(GcAchievementDescriptionData, m_Points, kFieldPublic),
};
KEMRA_ENGINE_CLASS(GcAchievementDescriptionData, WithFields(DeclareEngineClass(kNamespace,
    "GcAchievementDescriptionData", "System.ValueType", kRecordFlags,
    kObjectHeaderSize + sizeof(GcAchievementDescriptionData)), kGcAchievementDescriptionDataFields))
constexpr FieldDef kGcScoreDataFields[] = {
    COVANE_FIELD_TYPED(GcScoreData, m_Category, "System.String", kFieldPublic),
    COVANE_FIELD(GcScoreData, m_Value, kFieldPublic),
    COVANE_FIELD(GcScoreData, m_Date, kFieldPublic),
    COVANE_FIELD_TYPED(GcScoreData, m_FormattedValue, "System.String", kFieldPublic),
    COVANE_FIELD_TYPED(GcScoreData, m_PlayerID, "System.String", kFieldPublic),
    COVANE_FIELD(GcScoreData, m_Rank, kFieldPublic),
};
KEMRA_ENGINE_CLASS(GcScoreData, WithFields(DeclareEngineClass(kNamespace, "GcScoreData", "System.ValueType",
    kRecordFlags, kObjectHeaderSize + sizeof(GcScoreData)), kGcScoreDataFields))
constexpr FieldDef kGcUserProfileDataFields[] = {
    COVANE_FIELD_TYPED(GcUserProfileData, m_UserName, "System.String", kFieldPublic),
    COVANE_FIELD_TYPED(GcUserProfileData, m_UserID, "System.String", kFieldPublic),
    COVANE_FIELD(GcUserProfileData, m_IsFriend, kFieldPublic),
    COVANE_FIELD_TYPED(GcUserProfileData, m_Image, "KemraEngine.Texture2D", kFieldPublic),
};
KEMRA_ENGINE_CLASS(GcUserProfileData, WithFields(DeclareEngineClass(kNamespace, "GcUserProfileData", "System.ValueType",
    kRecordFlags, kObjectHeaderSize + sizeof(GcUserProfileData)), kGcUserProfileDataFields))

constexpr FieldDef kGcLeaderboardFields[] = {
    COVANE_FIELD(GcLeaderboard, m_InternalLeaderboard, kFieldPrivate),
    COVANE_FIELD_TYPED(GcLeaderboard, m_GenericLeaderboard, "KemraEngine.SocialPlatforms.Leaderboard", kFieldPrivate),
};
// The script constructor is the Construct method under the name .ctor; the others keep their C++
// names.
constexpr MethodDef kGcLeaderboardMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &GcLeaderboard::Construct, kMethodPrivate),
    COVANE_METHOD(GcLeaderboard, Contains, kMethodPrivate),
    COVANE_METHOD(GcLeaderboard, SetScores, kMethodPublic),
    COVANE_METHOD(GcLeaderboard, SetLocalScore, kMethodPublic),
    COVANE_METHOD(GcLeaderboard, SetMaxRange, kMethodPublic),
    COVANE_METHOD(GcLeaderboard, SetTitle, kMethodPublic),
    COVANE_METHOD(GcLeaderboard, Internal_LoadScores, kMethodPrivate),
    COVANE_METHOD(GcLeaderboard, Internal_LoadScoresWithUsers, kMethodPrivate),
    COVANE_METHOD(GcLeaderboard, Loading, kMethodPrivate),
    COVANE_METHOD(GcLeaderboard, Dispose, kMethodPublic),
};
// Built in a lambda because the finalizer has to be set on the finished definition, which the
// plain declaration calls of the other classes do not do.
KEMRA_ENGINE_CLASS(GcLeaderboard, [] {
    ClassDef def = With(DeclareEngineClass(kNamespace, "GcLeaderboard", "System.Object", kTypePublic,
        sizeof(GcLeaderboard)), kGcLeaderboardFields, kGcLeaderboardMethods);
    def.finalizer = &GcLeaderboard::Finalize;
    return def;
}())

#define SLOT(member, type) FieldDef{#member, type, 0, kFieldPrivate | kFieldStatic, &GameCenterPlatform::member, nullptr}
constexpr FieldDef kPlatformFields[] = {
    SLOT(s_AuthenticateCallback, "System.Action`1<System.Boolean>"),
    SLOT(s_FriendsCallback, "System.Action`1<System.Boolean>"),
    SLOT(s_AchievementDescriptionLoaderCallback,
        "System.Action`1<KemraEngine.SocialPlatforms.AchievementDescription[]>"),
    SLOT(s_AchievementLoaderCallback, "System.Action`1<KemraEngine.SocialPlatforms.Achievement[]>"),
    SLOT(s_ProgressCallback, "System.Action`1<System.Boolean>"),
    SLOT(s_ScoreCallback, "System.Action`1<System.Boolean>"),
    SLOT(s_ScoreLoaderCallback, "System.Action`1<KemraEngine.SocialPlatforms.Score[]>"),
    SLOT(s_LeaderboardCallback, "System.Action`1<System.Boolean>"),
    SLOT(s_UsersCallback, "System.Action`1<KemraEngine.SocialPlatforms.UserProfile[]>"),
    SLOT(s_adCache, "KemraEngine.SocialPlatforms.AchievementDescription[]"),
    SLOT(s_friends, "KemraEngine.SocialPlatforms.UserProfile[]"),
    SLOT(s_users, "KemraEngine.SocialPlatforms.UserProfile[]"),
    SLOT(s_ResetAchievements, "System.Action`1<System.Boolean>"),
    SLOT(m_LocalUser, "KemraEngine.SocialPlatforms.LocalUser"),
    SLOT(m_GcBoards, "System.Collections.Generic.List`1<KemraEngine.SocialPlatforms.GameCenter.GcLeaderboard>"),
};
#undef SLOT
constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
// LoadScores and ShowLeaderboardUI each appear twice: scripts see overloads told apart by their
// parameters, while the C++ side needs separate names for them. The engine-invoked methods are
// declared here as well, next to the ones scripts call.
constexpr MethodDef kPlatformMethods[] = {
    COVANE_METHOD(GameCenterPlatform, Authenticate, kStatic),
    COVANE_METHOD(GameCenterPlatform, LoadFriends, kStatic),
    COVANE_METHOD(GameCenterPlatform, get_localUser, kStatic),
    COVANE_METHOD(GameCenterPlatform, VerifyAuthentication, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GameCenterPlatform, LoadAchievementDescriptions, kStatic),
    COVANE_METHOD(GameCenterPlatform, LoadAchievements, kStatic),
    COVANE_METHOD(GameCenterPlatform, ReportProgress, kStatic),
    COVANE_METHOD(GameCenterPlatform, ReportScore, kStatic),
    COVANE_METHOD(GameCenterPlatform, LoadScores, kStatic),
    COVANE_METHOD_NAMED("LoadScores", &GameCenterPlatform::LoadScoresFor, kStatic),
    COVANE_METHOD(GameCenterPlatform, GetLoading, kStatic),
    COVANE_METHOD(GameCenterPlatform, LoadUsers, kStatic),
    COVANE_METHOD(GameCenterPlatform, ResetAllAchievements, kStatic),
    COVANE_METHOD(GameCenterPlatform, ShowAchievementsUI, kStatic),
    COVANE_METHOD(GameCenterPlatform, ShowLeaderboardUI, kStatic),
    COVANE_METHOD_NAMED("ShowLeaderboardUI", &GameCenterPlatform::ShowSpecificLeaderboardUI, kStatic),
    COVANE_METHOD(GameCenterPlatform, ShowDefaultAchievementCompletionBanner, kStatic),
    COVANE_METHOD(GameCenterPlatform, CreateLeaderboard, kStatic),
    COVANE_METHOD(GameCenterPlatform, CreateAchievement, kStatic),
    COVANE_METHOD(GameCenterPlatform, AuthenticateCallbackWrapper, kStatic),
    COVANE_METHOD(GameCenterPlatform, PopulateLocalUser, kStatic),
    COVANE_METHOD(GameCenterPlatform, ClearFriends, kStatic),
    COVANE_METHOD(GameCenterPlatform, SetFriends, kStatic),
    COVANE_METHOD(GameCenterPlatform, SetFriendImage, kStatic),
    COVANE_METHOD(GameCenterPlatform, TriggerFriendsCallbackWrapper, kStatic),
    COVANE_METHOD(GameCenterPlatform, FriendsCallbackWrapper, kStatic),
    COVANE_METHOD(GameCenterPlatform, ClearUsers, kStatic),
    COVANE_METHOD(GameCenterPlatform, SetUser, kStatic),
    COVANE_METHOD(GameCenterPlatform, SetUserImage, kStatic),
    COVANE_METHOD(GameCenterPlatform, TriggerUsersCallbackWrapper, kStatic),
    COVANE_METHOD(GameCenterPlatform, ClearAchievementDescriptions, kStatic),
    COVANE_METHOD(GameCenterPlatform, SetAchievementDescription, kStatic),
    COVANE_METHOD(GameCenterPlatform, SetAchievementDescriptionImage, kStatic),
    COVANE_METHOD(GameCenterPlatform, TriggerAchievementDescriptionCallback, kStatic),
    COVANE_METHOD(GameCenterPlatform, AchievementCallbackWrapper, kStatic),
    COVANE_METHOD(GameCenterPlatform, ProgressCallbackWrapper, kStatic),
    COVANE_METHOD(GameCenterPlatform, ScoreCallbackWrapper, kStatic),
    COVANE_METHOD(GameCenterPlatform, ScoreLoaderCallbackWrapper, kStatic),
    COVANE_METHOD(GameCenterPlatform, LeaderboardCallbackWrapper, kStatic),
    COVANE_METHOD(GameCenterPlatform, TriggerResetAchievementCallback, kStatic),
    COVANE_METHOD(GameCenterPlatform, SafeSetUserImage, kStatic),
    COVANE_METHOD(GameCenterPlatform, Internal_Authenticate, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GameCenterPlatform, Internal_Authenticated, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GameCenterPlatform, Internal_UserName, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GameCenterPlatform, Internal_UserID, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GameCenterPlatform, Internal_Underage, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GameCenterPlatform, Internal_UserImage, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GameCenterPlatform, Internal_LoadFriends, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GameCenterPlatform, Internal_LoadAchievementDescriptions, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GameCenterPlatform, Internal_LoadAchievements, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GameCenterPlatform, Internal_ReportProgress, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GameCenterPlatform, Internal_ReportScore, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GameCenterPlatform, Internal_LoadScores, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GameCenterPlatform, Internal_LoadUsers, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GameCenterPlatform, Internal_ResetAllAchievements, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GameCenterPlatform, Internal_ShowAchievementsUI, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GameCenterPlatform, Internal_ShowLeaderboardUI, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GameCenterPlatform, Internal_ShowSpecificLeaderboardUI, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(GameCenterPlatform, Internal_ShowDefaultAchievementBanner, kMethodPrivate | kMethodStatic),
};
KEMRA_ENGINE_CLASS(GameCenterPlatform, With(DeclareEngineClass(kNamespace, "GameCenterPlatform", "System.Object",
    kTypePublic, sizeof(GameCenterPlatform)), kPlatformFields, kPlatformMethods))
}
}
}
}
