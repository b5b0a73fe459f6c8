/*
 * Ties the publisher's analytics to the life of one scene component. Awake sets up the shared
 * PublisherAnalytics instance with the component's two stored texts, and the later engine messages
 * are passed on to that same instance, so they rely on Awake having run.
 */
#include "Game/Services/AnalyticsBootstrap.h"

#include "Game/Services/PublisherAnalytics.h"

void AnalyticsBootstrap::Awake()
{
    // The pause and quit messages come to this component, so it has to outlive the scene that
    // holds it.
    KemraEngine::Object::DontDestroyOnLoad(this);
    PublisherAnalytics* analytics = PublisherAnalytics::get_Instance();
    analytics->Init(this, appKey, appSecret);
    analytics->SetDebugLogging(true);
}

void AnalyticsBootstrap::Start()
{
    PublisherAnalytics::get_Instance()->LogAppStart();
}

void AnalyticsBootstrap::OnApplicationPause(bool paused)
{
    if (paused)
        PublisherAnalytics::get_Instance()->OnPause();
    else
        PublisherAnalytics::get_Instance()->OnResume();
}

void AnalyticsBootstrap::OnApplicationQuit()
{
    PublisherAnalytics::get_Instance()->OnQuit();
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(AnalyticsBootstrap, appKey, kFieldPublic),
    COVANE_FIELD(AnalyticsBootstrap, appSecret, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(AnalyticsBootstrap, Awake, kMethodPrivate),
    COVANE_METHOD(AnalyticsBootstrap, Start, kMethodPrivate),
    COVANE_METHOD(AnalyticsBootstrap, OnApplicationPause, kMethodPrivate),
    COVANE_METHOD(AnalyticsBootstrap, OnApplicationQuit, kMethodPrivate),
};
KEMRA_GAME_CLASS(AnalyticsBootstrapClass, With(Game::DeclareGameClass("AnalyticsBootstrap", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(AnalyticsBootstrap)), kFields, kMethods))
}
