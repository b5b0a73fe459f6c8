#pragma once

#include <chrono>
#include <string>
#include <thread>

#include <httplib.h>

// A loopback HTTP server on a port of its own, stopped by its destructor.
class LoopbackServer
{
public:
    LoopbackServer()
    {
        // One request per connection: a stop never waits out a kept-alive client.
        m_Server.set_keep_alive_max_count(1);
        m_Port = m_Server.bind_to_any_port("127.0.0.1");
        Launch();
    }
    ~LoopbackServer() { Stop(); }

    httplib::Server& Get() { return m_Server; }
    int Port() const { return m_Port; }
    std::string URL(const std::string& path = "/zerdo/bi/v1") const
    {
        return "http://127.0.0.1:" + std::to_string(m_Port) + path;
    }
    void Stop()
    {
        m_Server.stop();
        if (m_Thread.joinable())
            m_Thread.join();
    }

private:
    void Launch()
    {
        m_Thread = std::thread([this] { m_Server.listen_after_bind(); });
        for (int i = 0; i < 2000 && !m_Server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    httplib::Server m_Server;
    int m_Port = 0;
    std::thread m_Thread;
};

