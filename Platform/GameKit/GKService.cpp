/*
 * Answers game-service requests from state kept in memory. A request takes the mutex, copies what
 * it needs and notes any set failure, then queues a closure through Complete; one worker thread
 * runs the closures in turn after a delay. So an answer shows the state at the time of the
 * request, not at the time it is delivered. Completions run with the mutex free and may call the
 * service again, except for calls that wait for the worker to go idle. Reported achievements and
 * scores go both into the live state that later loads read and into separate logs for the host.
 */
#include "Platform/GameKit/GKService.h"

#include <algorithm>
#include <chrono>

#include "Platform/GameKit/GKFramework.h"

namespace
{
GKErrorPtr MakeError(const std::string& text)
{
    return std::make_shared<const GKError>(GKError{text});
}

// Exact, case-sensitive match by linear search; an empty list contains nothing, so LoadScores
// tests for an empty filter before it asks.
bool Contains(const std::vector<std::string>& list, const std::string& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}
}

GKService& GKService::Shared()
{
    // Built on first use, which the language makes thread-safe, and destroyed at program exit,
    // where the destructor joins the worker.
    static GKService s_Service;
    return s_Service;
}

GKService::GKService() = default;

// Stops the worker in a fixed order. The flag is set under the mutex so that the worker cannot
// miss it between testing its condition and going to sleep. The mutex is free again before the
// join, because the worker needs it to finish.
GKService::~GKService()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stopping = true;
    }
    m_WorkReady.notify_all();
    // The worker leaves only when the queue is empty, so work already queued still runs here, each
    // piece after its delay. The thread exists only if something was ever queued, hence the test.
    if (m_Worker.joinable())
        m_Worker.join();
    // Comes after the join, since queued sign-in steps may still hand this view to a handler.
    if (m_SignInView != nullptr)
        m_SignInView->Release();
}

// Every answer goes through here. Work queued from inside a completion is allowed and goes to the
// back of the queue.
void GKService::Complete(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Once the destructor has begun, new work is dropped and its completion never runs.
    if (m_Stopping)
        return;
    m_Work.push_back(std::move(work));
    // The thread starts with the first piece of work. It blocks on the mutex at the top of
    // WorkerLoop until this call lets go, so m_Worker is fully set before any completion runs.
    if (!m_Worker.joinable())
        m_Worker = std::thread(&GKService::WorkerLoop, this);
    m_WorkReady.notify_one();
}

void GKService::WorkerLoop()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        // The condition is tested under the lock, so spurious wake-ups do no harm. Stopping alone
        // does not end the loop: the return below needs an empty queue as well.
        m_WorkReady.wait(lock, [this] { return m_Stopping || !m_Work.empty(); });
        if (m_Work.empty())
            return;
        // Set before the lock is dropped and cleared only after the work returned. Without it
        // WaitUntilIdle could return while the last piece, already off the queue, is still
        // running.
        m_Running = true;
        // Read anew for each piece, so a changed delay applies to work already queued but not to a
        // sleep that has begun.
        const int delay = m_DelayMilliseconds;
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        lock.lock();
        // The front is still the piece the loop woke for, because requests only append and this
        // thread alone removes.
        std::function<void()> work = std::move(m_Work.front());
        m_Work.pop_front();
        // The mutex is not recursive, so a completion that calls back into the service would
        // deadlock if it were still held here.
        lock.unlock();
        work();
        lock.lock();
        m_Running = false;
        if (m_Work.empty())
            m_Idle.notify_all();
    }
}

// Must not be called from a completion: m_Running stays true until that completion returns, so the
// wait would never end. With nothing queued or running it returns at once.
void GKService::WaitUntilIdle()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Idle.wait(lock, [this] { return m_Work.empty() && !m_Running; });
}

// The caller must hold m_Mutex. An empty text means the operation succeeds, and `operation` must
// be below kOperationCount because it indexes the array. Requests call this when they are made, so
// a failure set later leaves queued answers as they are.
GKErrorPtr GKService::FailureLocked(Operation operation) const
{
    return m_Failures[operation].empty() ? nullptr : MakeError(m_Failures[operation]);
}

// Returns a copy. Its `authenticated` flag changes on the worker just before the sign-in handler
// is called, so a handler already sees the new value.
GKLocalPlayer GKService::GetLocalPlayer() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_LocalPlayer;
}

// Chooses between two paths under the lock. With a view, the handler gets the view now and the
// outcome later from CompleteSignIn; otherwise one queued step sets `authenticated` and calls the
// handler with a null view.
void GKService::Authenticate(AuthenticateHandler handler)
{
    UIViewController* view = nullptr;
    bool accepted = false;
    GKErrorPtr error;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_SignIn == kSignInWithView)
        {
            // One view is made on first need and used again for later sign-ins.
            if (m_SignInView == nullptr)
                m_SignInView = UIViewController::Create();
            view = m_SignInView;
            // This extra reference belongs to the queued step, which gives it back after the
            // handler returns; the service keeps its own until the destructor.
            view->Retain();
            // Only one sign-in can be pending: a later request replaces the handler kept here.
            m_PendingSignIn = handler;
        }
        accepted = m_SignIn == kSignInAccepted && m_Failures[kAuthenticate].empty();
        // A set failure text wins over the plain refusal. Refused with no text gives "The player
        // cancelled"; accepted with the text "offline" gives "offline" and leaves the player
        // unauthenticated.
        if (!accepted)
            error = MakeError(m_Failures[kAuthenticate].empty() ? "The player cancelled" : m_Failures[kAuthenticate]);
    }
    if (view != nullptr)
    {
        Complete([handler, view] {
            handler(view, nullptr);
            view->Release();
        });
        return;
    }
    Complete([this, handler, accepted, error] {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_LocalPlayer.authenticated = accepted;
        }
        handler(nullptr, error);
    });
}

void GKService::AuthenticateWithCompletion(ErrorCompletion completion)
{
    // The older call shows its sign-in view itself and answers once.
    Authenticate([completion](UIViewController* view, GKErrorPtr error) {
        // A call with a view is only a step on the way, so it is skipped; the completion runs when
        // CompleteSignIn brings the call with a null view.
        if (view == nullptr)
            completion(error);
    });
}

void GKService::CompleteSignIn(bool signedIn)
{
    AuthenticateHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The handler is taken out under the lock, so a second call finds none and does nothing. A
        // moved-from std::function has no specified content, hence the explicit null after it.
        handler = std::move(m_PendingSignIn);
        m_PendingSignIn = nullptr;
    }
    if (!handler)
        return;
    Complete([this, handler, signedIn] {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_LocalPlayer.authenticated = signedIn;
        }
        handler(nullptr, signedIn ? nullptr : MakeError("The player cancelled"));
    });
}

// Copies the friends while the lock is held, so players added or cleared afterwards do not alter
// this answer. On a failure the list stays empty and the error goes with it.
void GKService::LoadFriendPlayers(PlayersCompletion completion)
{
    std::vector<GKPlayerPtr> friends;
    GKErrorPtr error;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        error = FailureLocked(kLoadFriends);
        if (!error)
            for (const GKPlayer& player : m_Players)
                if (player.isFriend)
                    friends.push_back(std::make_shared<const GKPlayer>(player));
    }
    Complete([completion, friends, error] { completion(friends, error); });
}

// Gives the friends' IDs alone, under the same kLoadFriends failure as LoadFriendPlayers.
void GKService::LoadFriendIdentifiers(IdentifiersCompletion completion)
{
    std::vector<std::string> identifiers;
    GKErrorPtr error;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        error = FailureLocked(kLoadFriends);
        if (!error)
            for (const GKPlayer& player : m_Players)
                if (player.isFriend)
                    identifiers.push_back(player.playerID.value);
    }
    Complete([completion, identifiers, error] { completion(identifiers, error); });
}

void GKService::LoadPlayers(const std::vector<std::string>& identifiers, PlayersCompletion completion)
{
    std::vector<GKPlayerPtr> players;
    GKErrorPtr error;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        error = FailureLocked(kLoadPlayers);
        // The identifiers form the outer loop, which gives the answer their order. Asking for G:2,
        // G:9, G:1 when only G:1 and G:2 are known gives G:2, G:1. An identifier asked for twice
        // is answered twice.
        for (const std::string& identifier : identifiers)
            for (const GKPlayer& player : m_Players)
                if (!error && player.playerID.value == identifier)
                    players.push_back(std::make_shared<const GKPlayer>(player));
    }
    Complete([completion, players, error] { completion(players, error); });
}

void GKService::LoadPhoto(GKPlayerPtr player, int size, ImageCompletion completion)
{
    (void)size;
    GKErrorPtr error;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        error = FailureLocked(kLoadPhoto);
    }
    // A null player gives no photo and no error, the same answer as a player without a photo.
    // `size` plays no part in the choice.
    GKImagePtr photo = player != nullptr && !error ? player->photo : nullptr;
    Complete([completion, photo, error] { completion(photo, error); });
}

void GKService::LoadAchievementDescriptions(DescriptionsCompletion completion)
{
    std::vector<GKAchievementDescriptionPtr> descriptions;
    GKErrorPtr error;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        error = FailureLocked(kLoadAchievementDescriptions);
        if (!error)
            for (const GKAchievementDescription& description : m_Descriptions)
                descriptions.push_back(std::make_shared<const GKAchievementDescription>(description));
    }
    Complete([completion, descriptions, error] { completion(descriptions, error); });
}

void GKService::LoadAchievementImage(GKAchievementDescriptionPtr description, ImageCompletion completion)
{
    GKErrorPtr error;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        error = FailureLocked(kLoadAchievementImage);
    }
    // As in LoadPhoto, a null description yields a null image without an error.
    GKImagePtr image = description != nullptr && !error ? description->image : nullptr;
    Complete([completion, image, error] { completion(image, error); });
}

void GKService::LoadAchievements(AchievementsCompletion completion)
{
    std::vector<GKAchievementPtr> achievements;
    GKErrorPtr error;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        error = FailureLocked(kLoadAchievements);
        // Each answer holds new, writable copies. Changing one leaves the service's state alone
        // until it is passed to ReportAchievements.
        if (!error)
            for (const GKAchievement& achievement : m_Achievements)
                achievements.push_back(std::make_shared<GKAchievement>(achievement));
    }
    Complete([completion, achievements, error] { completion(achievements, error); });
}

// Stores the achievements before the completion is queued, so a LoadAchievements made right after
// this call already sees them. Null entries are skipped, and a set failure stores nothing.
void GKService::ReportAchievements(std::vector<GKAchievementPtr> achievements, ErrorCompletion completion)
{
    GKErrorPtr error;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        error = FailureLocked(kReportAchievements);
        for (const GKAchievementPtr& reported : achievements)
        {
            if (error || reported == nullptr)
                continue;
            GKAchievement copy = *reported;
            // Worked out from the percentage, whatever the caller had set: 99.9 is not completed,
            // 100.0 is.
            copy.completed = copy.percentComplete >= 100.0;
            m_Reported.push_back(copy);
            // The log above gains an entry for every report, while the live list is updated by
            // identifier. Reporting "first" at 20 and then at 50 leaves two log entries and one
            // achievement at 50.
            auto kept = std::find_if(m_Achievements.begin(), m_Achievements.end(),
                [&](const GKAchievement& a) { return a.identifier.value == copy.identifier.value; });
            if (kept != m_Achievements.end())
                *kept = copy;
            else
                m_Achievements.push_back(copy);
        }
    }
    Complete([completion, error] { completion(error); });
}

void GKService::ResetAchievements(ErrorCompletion completion)
{
    GKErrorPtr error;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        error = FailureLocked(kResetAchievements);
        if (!error)
        {
            m_Achievements.clear();
            // Counts successful resets only. The log of reported achievements is kept.
            ++m_Resets;
        }
    }
    Complete([completion, error] { completion(error); });
}

void GKService::ReportScores(std::vector<GKScorePtr> scores, ErrorCompletion completion)
{
    GKErrorPtr error;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        error = FailureLocked(kReportScores);
        for (const GKScorePtr& score : scores)
            if (!error && score != nullptr)
            {
                GKScore copy = *score;
                // A report counts for the local player, so any player ID the caller put into the
                // score is replaced in the copy; the caller's object stays unchanged.
                copy.playerID = m_LocalPlayer.playerID;
                m_ReportedScores.push_back(copy);
                m_Scores.push_back(copy);
            }
    }
    Complete([completion, error] { completion(error); });
}

void GKService::ReportScore(GKScorePtr score, ErrorCompletion completion)
{
    // A null score becomes a list with one null entry, which is skipped, and the completion still
    // runs.
    ReportScores({score}, completion);
}

// Decides by `present`, not by emptiness: an identifier that is present but empty is used as it
// is. The result refers into one of the arguments and must not outlive it.
const std::string& GKService::BoardName(const GKText& identifier, const GKText& category)
{
    return identifier.present ? identifier.value : category.value;
}

// Works in two halves. The calling thread picks and sorts the board's scores; the worker then
// ranks them and fills the leaderboard before it calls the completion. A null leaderboard ends the
// call without running the completion.
void GKService::LoadScores(GKLeaderboardPtr leaderboard, ScoresCompletion completion)
{
    if (leaderboard == nullptr)
        return;
    // Set here rather than on the worker, so the caller sees it as soon as the call returns.
    leaderboard->loading.store(true);
    GKErrorPtr error;
    std::vector<GKScore> board;
    std::string title;
    std::string localID;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        error = FailureLocked(kLoadScores);
        localID = m_LocalPlayer.playerID.value;
        const std::string& name = BoardName(leaderboard->identifier, leaderboard->category);
        // A score needs the same board name and, if the leaderboard lists player IDs, a player
        // from that list. An empty list lets all players through.
        for (const GKScore& score : m_Scores)
            if (BoardName(score.leaderboardIdentifier, score.category) == name &&
                (leaderboard->playerIDs.empty() || Contains(leaderboard->playerIDs, score.playerID.value)))
                board.push_back(score);
        auto found = m_LeaderboardTitles.find(name);
        if (found != m_LeaderboardTitles.end())
            title = found->second;
    }
    // Highest value first, sorted without the lock because `board` is a local copy. The stable
    // sort keeps equal values in the order they were added, and they still get separate ranks: 30,
    // 20, 20 become ranks 1, 2 and 3.
    std::stable_sort(board.begin(), board.end(), [](const GKScore& a, const GKScore& b) { return a.value > b.value; });
    Complete([leaderboard, completion, error, board, title, localID] {
        std::vector<GKScorePtr> scores;
        if (!error)
        {
            leaderboard->title = GKText(title);
            // Counts the scores left after the player filter, before the requested range is cut
            // out.
            leaderboard->maxRange = (uint32_t)board.size();
            for (size_t i = 0; i < board.size(); ++i)
            {
                GKScorePtr score = std::make_shared<GKScore>(board[i]);
                score->rank = (int32_t)i + 1;
                if (score->playerID.value == localID)
                    leaderboard->localPlayerScore = score;
                if (!GKBundleIsOlder())
                {
                    // A newer service names the player through its object only.
                    GKPlayer player;
                    // The ID moves into the player object and the score's own field is emptied.
                    // The comparison with localID above has to come before this.
                    player.playerID = score->playerID;
                    score->player = std::make_shared<const GKPlayer>(player);
                    score->playerID = GKText();
                }
                // Ranks start at 1, so a smaller location counts as 1. Location 2 with length 2
                // over five scores gives ranks 2 and 3; location 0 with length 3 gives ranks 1 to
                // 3.
                const int32_t first = std::max(1, leaderboard->rangeLocation);
                if (score->rank >= first && score->rank < first + leaderboard->rangeLength)
                    scores.push_back(score);
            }
        }
        completion(scores, error);
        // Cleared on the error path too, and only after the completion returned, so `loading`
        // still reads true inside the completion.
        leaderboard->loading.store(false);
    });
}

void GKService::LoadCategories(CategoriesCompletion completion)
{
    std::vector<std::string> categories;
    std::vector<std::string> titles;
    GKErrorPtr error;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        error = FailureLocked(kLoadCategories);
        if (!error)
            for (const std::string& identifier : m_LeaderboardOrder)
            {
                // The two lists run in parallel: titles[i] belongs to categories[i].
                categories.push_back(identifier);
                titles.push_back(m_LeaderboardTitles[identifier]);
            }
    }
    Complete([completion, categories, titles, error] { completion(categories, titles, error); });
}

void GKService::Reset()
{
    // Waits before taking the lock, because WaitUntilIdle locks the same mutex. A sign-in step
    // already queued thus sets its flag before the player is cleared, not after. Must not be
    // called from a completion, which would wait for itself.
    WaitUntilIdle();
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_LocalPlayer = GKLocalPlayer();
    m_Players.clear();
    m_Descriptions.clear();
    m_Achievements.clear();
    m_Scores.clear();
    m_LeaderboardTitles.clear();
    m_LeaderboardOrder.clear();
    for (std::string& failure : m_Failures)
        failure.clear();
    // The worker thread and the sign-in view are left in place for later requests.
    m_SignIn = kSignInAccepted;
    m_PendingSignIn = nullptr;
    m_Reported.clear();
    m_ReportedScores.clear();
    m_Resets = 0;
    m_DelayMilliseconds = 1;
}

void GKService::SetLocalPlayer(const GKLocalPlayer& player)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_LocalPlayer = player;
}

void GKService::AddPlayer(const GKPlayer& player)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Players.push_back(player);
}

void GKService::SetAchievementDescriptions(std::vector<GKAchievementDescription> descriptions)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Descriptions = std::move(descriptions);
}

// Adds the achievement as given: `completed` is not worked out from the percentage, and nothing is
// logged as reported.
void GKService::SetAchievement(const GKAchievement& achievement)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Achievements.push_back(achievement);
}

// Keeps the score's own player ID, unlike ReportScores, so other players' scores can be set up. It
// does not count as reported.
void GKService::AddScore(const GKScore& score)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Scores.push_back(score);
}

void GKService::SetLeaderboardTitle(const std::string& identifier, const std::string& title)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The map sorts by key, so the set-up order lives in its own list. A known identifier gets a
    // new title but keeps its place: setting b, a, b leaves the order b, a.
    if (m_LeaderboardTitles.find(identifier) == m_LeaderboardTitles.end())
        m_LeaderboardOrder.push_back(identifier);
    m_LeaderboardTitles[identifier] = title;
}

void GKService::SetSignIn(SignIn signIn)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_SignIn = signIn;
}

void GKService::SetFailure(Operation operation, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Failures[operation] = text;
}

void GKService::SetCompletionDelayMilliseconds(int milliseconds)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // A negative delay becomes 0.
    m_DelayMilliseconds = std::max(0, milliseconds);
}

std::vector<GKAchievement> GKService::GetReportedAchievements() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Reported;
}

std::vector<GKScore> GKService::GetReportedScores() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_ReportedScores;
}

int GKService::GetResetCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Resets;
}

std::thread::id GKService::GetWorkerThreadID() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // A default ID, equal to no running thread, until the first request has started the worker.
    return m_Worker.get_id();
}
