#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/GameKit/GKObjects.h"

// The game service, in the process: a local player, other players and
// friends, achievement descriptions, the player's achievements and the
// leaderboards' scores, kept in memory and set up by the host (tests). No
// network. Every operation answers through its completion, which runs on the
// service's own worker thread after the completion delay, in request order.
// Thread safety: every member from any thread; one mutex guards the state.
class GKService
{
public:
    // Operations that can be made to fail, each with an error text.
    enum Operation
    {
        kAuthenticate,
        kLoadFriends,
        kLoadPlayers,
        kLoadPhoto,
        kLoadAchievementDescriptions,
        kLoadAchievementImage,
        kLoadAchievements,
        kReportAchievements,
        kResetAchievements,
        kReportScores,
        kLoadScores,
        kLoadCategories,
        kOperationCount
    };
    // How authentication goes: at once, or through a sign-in view that the
    // service hands over first and that CompleteSignIn closes.
    enum SignIn
    {
        kSignInAccepted,
        kSignInRefused,
        kSignInWithView,
    };

    typedef std::function<void(UIViewController*, GKErrorPtr)> AuthenticateHandler;
    typedef std::function<void(std::vector<GKPlayerPtr>, GKErrorPtr)> PlayersCompletion;
    typedef std::function<void(std::vector<std::string>, GKErrorPtr)> IdentifiersCompletion;
    typedef std::function<void(GKImagePtr, GKErrorPtr)> ImageCompletion;
    typedef std::function<void(std::vector<GKAchievementDescriptionPtr>, GKErrorPtr)> DescriptionsCompletion;
    typedef std::function<void(std::vector<GKAchievementPtr>, GKErrorPtr)> AchievementsCompletion;
    typedef std::function<void(std::vector<GKScorePtr>, GKErrorPtr)> ScoresCompletion;
    typedef std::function<void(GKErrorPtr)> ErrorCompletion;
    typedef std::function<void(std::vector<std::string>, std::vector<std::string>, GKErrorPtr)> CategoriesCompletion;

    static GKService& Shared();

    // ---- The engine's side ----
    GKLocalPlayer GetLocalPlayer() const;
    // The newer call: `handler` is kept and called for each step of the sign-in.
    void Authenticate(AuthenticateHandler handler);
    // The older call: one completion when authentication ended.
    void AuthenticateWithCompletion(ErrorCompletion completion);
    void LoadFriendPlayers(PlayersCompletion completion);
    void LoadFriendIdentifiers(IdentifiersCompletion completion);
    // The known players among `identifiers`, in their order; nil (no players,
    // no error) when none is known.
    void LoadPlayers(const std::vector<std::string>& identifiers, PlayersCompletion completion);
    void LoadPhoto(GKPlayerPtr player, int size, ImageCompletion completion);
    void LoadAchievementDescriptions(DescriptionsCompletion completion);
    void LoadAchievementImage(GKAchievementDescriptionPtr description, ImageCompletion completion);
    void LoadAchievements(AchievementsCompletion completion);
    void ReportAchievements(std::vector<GKAchievementPtr> achievements, ErrorCompletion completion);
    void ResetAchievements(ErrorCompletion completion);
    void ReportScores(std::vector<GKScorePtr> scores, ErrorCompletion completion);
    // The older call: one score alone.
    void ReportScore(GKScorePtr score, ErrorCompletion completion);
    // Fills the leaderboard's title, maximum range and local score with the
    // scores; `loading` is true from the request until the completion ran.
    void LoadScores(GKLeaderboardPtr leaderboard, ScoresCompletion completion);
    // The leaderboards' identifiers and titles, in the order they were set up.
    void LoadCategories(CategoriesCompletion completion);
    // The small photo size.
    static constexpr int kPhotoSizeSmall = 0;

    // ---- The host's side ----
    // Forgets every player, achievement, score and failure; waits for the
    // worker first. The delay returns to 1 ms, sign-in to accepted.
    void Reset();
    void SetLocalPlayer(const GKLocalPlayer& player);
    // A player the service knows; `isFriend` also lists it among the friends.
    void AddPlayer(const GKPlayer& player);
    void SetAchievementDescriptions(std::vector<GKAchievementDescription> descriptions);
    void SetAchievement(const GKAchievement& achievement);
    void AddScore(const GKScore& score);
    void SetLeaderboardTitle(const std::string& identifier, const std::string& title);
    // Sets the service up from a seed text (GKSeed.h); false, with `error`
    // set and nothing changed, when the text is no seed.
    bool ApplySeed(const std::string& json, std::string& error);
    void SetSignIn(SignIn signIn);
    // Closes the sign-in view: the player signed in or gave up.
    void CompleteSignIn(bool signedIn);
    // Makes every later call of `operation` fail with `text` (empty: succeed again).
    void SetFailure(Operation operation, const std::string& text);
    void SetCompletionDelayMilliseconds(int milliseconds);
    // Blocks until every requested completion has run.
    void WaitUntilIdle();
    // A score's or leaderboard's name: its identifier, else (an older
    // service's) its category.
    static const std::string& BoardName(const GKText& identifier, const GKText& category);
    // What was reported, in order.
    std::vector<GKAchievement> GetReportedAchievements() const;
    std::vector<GKScore> GetReportedScores() const;
    int GetResetCount() const;
    std::thread::id GetWorkerThreadID() const;

    ~GKService();

private:
    GKService();
    // Runs `work` on the worker after the delay.
    void Complete(std::function<void()> work);
    GKErrorPtr FailureLocked(Operation operation) const;
    void WorkerLoop();

    mutable std::mutex m_Mutex;
    std::condition_variable m_WorkReady;
    std::condition_variable m_Idle;
    std::deque<std::function<void()>> m_Work;
    bool m_Running = false;
    bool m_Stopping = false;
    std::thread m_Worker;
    int m_DelayMilliseconds = 1;

    GKLocalPlayer m_LocalPlayer;
    std::vector<GKPlayer> m_Players;
    std::vector<GKAchievementDescription> m_Descriptions;
    std::vector<GKAchievement> m_Achievements;
    std::vector<GKScore> m_Scores;
    std::map<std::string, std::string> m_LeaderboardTitles;
    std::vector<std::string> m_LeaderboardOrder;
    std::string m_Failures[kOperationCount];
    SignIn m_SignIn = kSignInAccepted;
    AuthenticateHandler m_PendingSignIn;
    UIViewController* m_SignInView = nullptr;
    std::vector<GKAchievement> m_Reported;
    std::vector<GKScore> m_ReportedScores;
    int m_Resets = 0;
};
