/*
 * Runs libcurl against a tiny HTTP server inside the test process, then against a port where
 * nobody listens. The server binds in its constructor, so the port is known before its thread
 * starts. That thread accepts one client, collects the request up to the blank line, sends a fixed
 * reply and closes the connection. The test thread reads the collected request only after joining
 * the server thread, which is what keeps the shared string free of a race.
 */
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Serves one request on 127.0.0.1 and stops: it gives up by itself when no
// client comes or the client stalls, so a failing test cannot hang the run.
class OneShotHttpServer
{
public:
    OneShotHttpServer()
    {
        m_Listener = socket(AF_INET, SOCK_STREAM, 0);
        // Port 0 from the zeroed address lets the system pick a free port, which getsockname then
        // reports.
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        // On any failure here the port stays 0 and no thread starts; the test checks the port for
        // this.
        if (m_Listener < 0 || bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(m_Listener, 1) != 0 || getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_Port = ntohs(address.sin_port);
        m_Thread = std::thread([this] { Serve(); });
    }

    ~OneShotHttpServer()
    {
        // Joining comes before closing, since the thread may still be polling or accepting on the
        // listener.
        if (m_Thread.joinable())
            m_Thread.join();
        if (m_Listener >= 0)
            close(m_Listener);
    }

    int Port() const { return m_Port; }
    // The request line and headers received; valid once the server stopped.
    std::string Request()
    {
        if (m_Thread.joinable())
            m_Thread.join();
        return m_Request;
    }

    static constexpr const char* kBody = "served over loopback";

private:
    static constexpr int kTimeoutMs = 5000;

    static bool WaitReadable(int fd)
    {
        pollfd entry = {fd, POLLIN, 0};
        return poll(&entry, 1, kTimeoutMs) == 1;
    }

    void Serve()
    {
        if (!WaitReadable(m_Listener))
            return;
        const int client = accept(m_Listener, nullptr, nullptr);
        if (client < 0)
            return;
        char buffer[1024];
        // The blank line can arrive split across reads, so all the text collected so far is
        // searched each time. Reaching 16384 bytes, a timeout or a closed peer ends the loop too,
        // and the reply is still sent.
        while (m_Request.find("\r\n\r\n") == std::string::npos && m_Request.size() < 16384 && WaitReadable(client))
        {
            const ssize_t received = recv(client, buffer, sizeof(buffer), 0);
            if (received <= 0)
                break;
            m_Request.append(buffer, static_cast<size_t>(received));
        }
        const std::string body = kBody;
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        // MSG_NOSIGNAL turns a write to a client that has gone into an error instead of a SIGPIPE,
        // which by default would end the process.
        send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        close(client);
    }

    int m_Listener = -1;
    int m_Port = 0;
    std::string m_Request;
    std::thread m_Thread;
};

size_t AppendToString(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    // Returning fewer bytes than were offered would make curl abort the transfer with a write
    // error.
    return size * count;
}
}

TEST(CurlTests, GetFromLoopbackServer)
{
    OneShotHttpServer server;
    ASSERT_NE(server.Port(), 0);

    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/player/data.txt?v=1";
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendToString);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
    // Keeps curl from using signals for its timeouts, since this process runs a second thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    ASSERT_EQ(result, CURLE_OK) << curl_easy_strerror(result);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, OneShotHttpServer::kBody);
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
    // Request() joins the server thread before it returns the text.
    EXPECT_EQ(server.Request().rfind("GET /player/data.txt?v=1 HTTP/1.1\r\n", 0), 0u) << server.Request();
}

TEST(CurlTests, ReportsRefusedConnection)
{
    // A port that was just bound and released has no listener.
    int port = 0;
    {
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port = ntohs(address.sin_port);
        close(probe);
    }
    CURL* curl = curl_easy_init();
    ASSERT_NE(curl, nullptr);
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    EXPECT_EQ(curl_easy_perform(curl), CURLE_COULDNT_CONNECT);
    curl_easy_cleanup(curl);
}
