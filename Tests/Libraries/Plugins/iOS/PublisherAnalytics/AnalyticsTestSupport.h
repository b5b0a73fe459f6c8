#pragma once

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <httplib.h>

#include "Classes/Kemra/KemraPaths.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVAnalytics.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBacklogManager.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendResponse.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVClock.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVPersistentAnalyticsConnection.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/PlayerPrefs.h"
#include "Platform/UIKit/UIApplication.h"
#include "PublisherTestSupport.h"

// The clock at a fixed second; one-shot timers wait until the test fires
// them. Installed while alive.
class FixedClock
{
public:
    explicit FixedClock(time_t now = 1700000000)
    {
        s_Now = now;
        s_Timers().clear();
        JQVClockHooks hooks = {&Now, &Schedule};
        SetJQVClockHooks(&hooks);
    }
    ~FixedClock()
    {
        SetJQVClockHooks(nullptr);
        s_Timers().clear();
    }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
    void Set(time_t now) { s_Now = now; }
    // The delays of the timers waiting.
    std::vector<double> Pending() const
    {
        std::vector<double> delays;
        for (const auto& timer : s_Timers())
            delays.push_back(timer.first);
        return delays;
    }
    // Fires every waiting timer once.
    void FireAll()
    {
        auto timers = std::move(s_Timers());
        s_Timers().clear();
        for (auto& timer : timers)
            timer.second();
    }

private:
    static time_t Now() { return s_Now; }
    static void Schedule(double seconds, std::function<void()> fire) { s_Timers().emplace_back(seconds, std::move(fire)); }
    static std::vector<std::pair<double, std::function<void()>>>& s_Timers()
    {
        static std::vector<std::pair<double, std::function<void()>>> timers;
        return timers;
    }
    static inline time_t s_Now = 0;
};

// A fresh application root (so a fresh Library folder and preferences file),
// TZ=UTC0, an empty backlog scan and no analytics client; all undone after.
class AnalyticsSandbox
{
public:
    AnalyticsSandbox()
    {
        char pattern[] = "/tmp/kemra-analytics-XXXXXX";
        m_Root = mkdtemp(pattern);
        setenv("KEMRA_APP_ROOT", m_Root.c_str(), 1);
        setenv("TZ", "UTC0", 1);
        tzset();
        KemraResetDirectories();
        PlayerPrefsOpenFile(PreferencesPath());
        Forget();
    }
    ~AnalyticsSandbox()
    {
        Forget();
        NSLogSetObserver(nullptr);
        PlayerPrefsOpenFile("");
        unsetenv("KEMRA_APP_ROOT");
        KemraResetDirectories();
        std::error_code ignored;
        std::filesystem::remove_all(m_Root, ignored);
    }
    std::string PreferencesPath() const { return m_Root + "/preferences.plist"; }
    std::string Analytics() const { return m_Root + "/Library/analytics"; }

    // Every ".backlog" file below the analytics folder, sorted.
    std::vector<std::string> BacklogFiles() const
    {
        std::vector<std::string> files;
        std::error_code code;
        for (std::filesystem::recursive_directory_iterator it(Analytics(), code), end; !code && it != end;
             it.increment(code))
        {
            if (it->path().extension() == ".backlog")
                files.push_back(std::filesystem::relative(it->path(), Analytics()).string());
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    // Drops the process-wide analytics state as the next run would find it.
    static void Forget()
    {
        JQVAnalytics::ResetForTests();
        JQVBacklogManager::SharedBacklogManager().Reset();
        UIApplication::Shared().ResetBackgroundTasks();
    }

private:
    std::string m_Root;
};

// Everything NSLog writes while alive.
class LogLines
{
public:
    // `also` sees each message as it comes (on the logging thread).
    explicit LogLines(std::function<void(const std::string&)> also = nullptr)
    {
        NSLogSetObserver([this, also](const std::string& line) {
            if (also)
                also(line);
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Text += line;
        });
    }
    ~LogLines() { NSLogSetObserver(nullptr); }
    std::string Text() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Text;
    }
    bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }

private:
    mutable std::mutex m_Lock;
    std::string m_Text;
};

// The back end's answer with this status code, as a binary property list.
inline std::string StatusAnswer(int code, const char* reason = "fine")
{
    PropertyListValue status;
    status.kind = PropertyListValue::kDictionary;
    status.dictionary.emplace_back("code", PropertyListValue::Integer(code));
    status.dictionary.emplace_back("reason", PropertyListValue::String(reason));
    PropertyListValue root;
    root.kind = PropertyListValue::kDictionary;
    root.dictionary.emplace_back("status", status);
    return WriteBinaryPropertyList(root);
}

// A loopback back end that records the "method" of every POST it receives
// and answers with the code `codeFor` gives that method (1 by default).
class RecordingBackEnd
{
public:
    explicit RecordingBackEnd(const std::string& path = "/zerdo/bi/v1")
    {
        m_Server.Get().Post(path, [this](const httplib::Request& req, httplib::Response& res) {
            std::map<std::string, std::string> fields;
            for (const auto& file : req.files)
                fields[file.first] = file.second.content;
            int code = 1;
            std::string reason;
            {
                std::lock_guard<std::mutex> lock(m_Lock);
                m_Posts.push_back(fields);
                if (m_CodeFor)
                    code = m_CodeFor(fields["method"]);
                reason = m_Reason;
            }
            if (code < 0)
            {
                res.status = 500;
                res.set_content("down", "text/plain");
                return;
            }
            res.set_content(StatusAnswer(code, reason.c_str()), "application/x-plist");
        });
    }
    std::string URL(const std::string& path = "/zerdo/bi/v1") const { return m_Server.URL(path); }
    // A negative code answers HTTP 500.
    void SetCodeFor(std::function<int(const std::string& method)> codeFor)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_CodeFor = std::move(codeFor);
    }
    // The status reason of every answer ("fine" at first).
    void SetReason(const std::string& reason)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Reason = reason;
    }
    std::vector<std::map<std::string, std::string>> Posts() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Posts;
    }
    size_t Count() const { return Posts().size(); }
    std::vector<std::string> Methods() const
    {
        std::vector<std::string> methods;
        for (const auto& post : Posts())
            methods.push_back(post.count("method") ? post.at("method") : "");
        return methods;
    }
    // Waits (turning the main loop) until `count` posts arrived and every
    // send has been answered.
    bool WaitFor(size_t count)
    {
        return PumpMainUntil([&] { return Count() >= count && JQVBackendResponse::GetInFlightCount() == 0; });
    }

private:
    LoopbackServer m_Server;
    mutable std::mutex m_Lock;
    std::vector<std::map<std::string, std::string>> m_Posts;
    std::function<int(const std::string&)> m_CodeFor;
    std::string m_Reason = "fine";
};
