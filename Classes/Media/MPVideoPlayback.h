#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "Classes/Media/ViewControllerListener.h"
#include "Platform/Foundation/NSURL.h"

class CancelOnTouchView;
class MPMoviePlayerController;

// A colour as red, green, blue and alpha from 0 to 1.
struct MovieColor
{
    double red, green, blue, alpha;
};

// A full-screen movie through the movie player while the engine is paused;
// the engine resumes when it finishes (its end, leaving full screen, an
// undetermined source, no media, a touch on the cancel view, or the
// object's end).
// Thread safety: main thread; finish is serialised by the object's lock.
class MPVideoPlayback : public KemraViewControllerListener, public std::enable_shared_from_this<MPVideoPlayback>
{
public:
    // Pauses the engine and schedules the start for the next run-loop turn.
    static std::shared_ptr<MPVideoPlayback> initAndPlay(
        const NSURL& url, MovieColor bgColor, int controls, int scaling, bool cancelOnTouch);
    ~MPVideoPlayback() override;

    void actuallyStartTheMovie(const NSURL& url);
    void moviePlayBackDidFinish(const NSNotification&);
    void moviePlayBackSourceTypeAvailable(const NSNotification&);
    void moviePlayBackMediaTypesAvailable(const NSNotification&);
    void moviePlayBackNaturalSizeAvailable(const NSNotification&);
    void audioRouteChanged(const NSNotification&);
    void viewDidLayoutSubviews(const NSNotification&) override;
    bool RespondsToSelector(const char* selector) const override;
    // Repeatable: later runs only resume a paused engine.
    void finish();

    std::shared_ptr<MPMoviePlayerController> moviePlayer;
    CancelOnTouchView* cancelOnTouchView = nullptr;
    MovieColor bgColor{0, 0, 0, 1};
    int controlMode = 0;
    int scalingMode = 0;
    bool cancelOnTouch = false;

private:
    MPVideoPlayback() = default;
    void observe(const char* name, const void* sender, void (MPVideoPlayback::*handler)(const NSNotification&));
    std::recursive_mutex m_Lock;
    std::vector<int> m_Observers;
};

// The media player playback in progress, none when none; cleared by its
// finish. The cancel view's block finishes the one it names.
std::shared_ptr<MPVideoPlayback>& CurrentMPMoviePlayback();
