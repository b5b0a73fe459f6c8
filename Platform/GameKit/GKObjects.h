#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/UIKit/UIViewController.h"

// The game service's objects as the engine reads them. Shared pointers stand
// in for the platform's reference counting: a completion keeps what it was
// handed alive however long its caller has gone. A string the service does
// not know is absent (`has...` false), which scripts see as null.
// Thread safety: a record is filled before it is handed out and only read
// afterwards; a leaderboard's loading flag is atomic.

struct GKError
{
    std::string localizedDescription;
};
typedef std::shared_ptr<const GKError> GKErrorPtr;

// An image as the service hands it out: a size in points and its PNG bytes.
struct GKImage
{
    double width = 0.0;
    double height = 0.0;
    std::vector<uint8_t> png;
};
typedef std::shared_ptr<const GKImage> GKImagePtr;

// A text the service may not have.
struct GKText
{
    GKText() = default;
    GKText(const char* text) : value(text != nullptr ? text : ""), present(text != nullptr) {}
    GKText(const std::string& text) : value(text), present(true) {}
    std::string value;
    bool present = false;
};

struct GKPlayer
{
    GKText alias;
    GKText playerID;
    bool isFriend = false;
    // What the player's photo load answers; null: the player has no photo.
    GKImagePtr photo;
};
typedef std::shared_ptr<const GKPlayer> GKPlayerPtr;

struct GKLocalPlayer : GKPlayer
{
    bool authenticated = false;
    bool underage = false;
};

struct GKAchievementDescription
{
    GKText identifier;
    GKText title;
    GKText achievedDescription;
    GKText unachievedDescription;
    bool hidden = false;
    int32_t maximumPoints = 0;
    // What the description's image load answers; null: no image.
    GKImagePtr image;
};
typedef std::shared_ptr<const GKAchievementDescription> GKAchievementDescriptionPtr;

struct GKAchievement
{
    GKText identifier;
    double percentComplete = 0.0;
    bool completed = false;
    bool hidden = false;
    bool showsCompletionBanner = false;
    // Seconds since 1970.
    double lastReportedDate = 0.0;
};
typedef std::shared_ptr<GKAchievement> GKAchievementPtr;

// An older service names a leaderboard by its category only; a newer one by
// its identifier, and names a score's player through the player object.
struct GKScore
{
    GKText leaderboardIdentifier;
    GKText category;
    GKPlayerPtr player;
    int64_t value = 0;
    double date = 0.0;
    GKText formattedValue;
    GKText playerID;
    int32_t rank = 0;
};
typedef std::shared_ptr<GKScore> GKScorePtr;

// Scopes as the service numbers them: players 0 global, 1 friends; time 0
// today, 1 week, 2 all time.
struct GKLeaderboard
{
    GKText identifier;
    GKText category;
    int32_t playerScope = 0;
    int32_t timeScope = 2;
    // Ranks from `rangeLocation` (1 the best), `rangeLength` of them.
    int32_t rangeLocation = 1;
    int32_t rangeLength = 25;
    // Non-empty: only these players' scores.
    std::vector<std::string> playerIDs;
    std::atomic<bool> loading{false};

    // Filled by a scores load.
    GKText title;
    uint32_t maxRange = 0;
    GKScorePtr localPlayerScore;
};
typedef std::shared_ptr<GKLeaderboard> GKLeaderboardPtr;

// The service's own view of achievements (state 1) or leaderboards (state 0),
// presented over the application's root controller; it tells its delegate
// when the player closes it.
class GKGameCenterViewController : public UIViewController
{
public:
    static GKGameCenterViewController* Create();

    int viewState = 0;
    // Called on the main thread when the player closes the view.
    std::function<void(GKGameCenterViewController*)> didFinish;

    // The player closes the view (the host's tests and shell call it).
    void Finish();

private:
    GKGameCenterViewController() = default;
};
