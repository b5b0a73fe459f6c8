// publisher-stub --port N [--seconds N] [--log FILE] [--scene FILE]
//
// Listens on 127.0.0.1 only and answers every POST with status 1, as the
// publisher's analytics service does. Each request's "api_sig" is checked
// with the application secret of the scene's analytics bootstrap (the player
// data's own configuration), and one line per request is logged:
// "method=<m> signature=ok|bad". It ends by itself after --seconds (60 by
// default). No secret is ever written.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendConnection.h"
#include "Platform/Foundation/PropertyList.h"

namespace
{
struct Options
{
    int port = 0;
    int seconds = 60;
    std::string logPath;
    std::string scenePath = std::string(KEMRA_SOURCE_DATA) + "/Scenes/level0.json";
};

// Accepts a decimal number only when it takes up the whole text and lies within low and high, both
// included. "80x" and an empty text are refused, and out keeps its old value on failure. A number
// too large for long is clamped by strtol to the largest long, which the high bound then refuses.
bool ReadNumber(const char* text, int low, int high, int& out)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high)
        return false;
    out = int(value);
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        // Each option takes a value, so a name standing last on the command line is refused.
        if (i + 1 >= argc)
            return false;
        const char* value = argv[++i];
        // A bad number makes this condition false. The name then matches none of the tests below
        // and the loop body ends in the usage failure, so "--port 0" is an error and not a
        // default.
        if (name == "--port" && ReadNumber(value, 1, 65535, options.port))
            continue;
        if (name == "--seconds" && ReadNumber(value, 1, 3600, options.seconds))
            continue;
        if (name == "--log")
        {
            options.logPath = value;
            continue;
        }
        if (name == "--scene")
        {
            options.scenePath = value;
            continue;
        }
        return false;
    }
    // ReadNumber accepts no port below 1, so 0 can only mean that --port was not given.
    return options.port != 0;
}

// The "appSecret" field of the scene's AnalyticsBootstrap component.
bool ReadApplicationSecret(const std::string& scenePath, std::string& secret)
{
    std::ifstream file(scenePath);
    // With exceptions turned off, a file that cannot be opened or parsed gives a discarded value,
    // which the next test catches.
    const nlohmann::json scene = nlohmann::json::parse(file, nullptr, false);
    if (scene.is_discarded() || !scene.contains("gameObjects") || !scene["gameObjects"].is_array())
        return false;
    for (const auto& object : scene["gameObjects"])
    {
        if (!object.contains("components") || !object["components"].is_array())
            continue;
        for (const auto& component : object["components"])
        {
            // A bootstrap without a string secret does not end the search; the first one that has
            // it wins.
            if (component.value("script", "") != "AnalyticsBootstrap" || !component.contains("fields"))
                continue;
            const auto& fields = component["fields"];
            if (fields.contains("appSecret") && fields["appSecret"].is_string())
            {
                secret = fields["appSecret"].get<std::string>();
                return true;
            }
        }
    }
    return false;
}

// The form's text fields as the client signed them: every part but files.
PropertyListValue FormFields(const httplib::Request& request)
{
    PropertyListValue fields;
    fields.kind = PropertyListValue::kDictionary;
    for (const auto& part : request.files)
    {
        if (part.second.filename.empty())
            JQVSetValue(fields, part.first, PropertyListValue::String(part.second.content));
    }
    // Parameters from the query or a URL-encoded body are added too, so a request need not be
    // multipart to be checked.
    for (const auto& param : request.params)
        JQVSetValue(fields, param.first, PropertyListValue::String(param.second));
    return fields;
}

// Builds {status: {code: 1, reason: "ok"}} as a binary property list. The inner dictionary is
// filled before it is added to the root, because the root receives a copy.
std::string StatusAnswer()
{
    PropertyListValue status;
    status.kind = PropertyListValue::kDictionary;
    status.dictionary.emplace_back("code", PropertyListValue::Integer(1));
    status.dictionary.emplace_back("reason", PropertyListValue::String("ok"));
    PropertyListValue root;
    root.kind = PropertyListValue::kDictionary;
    root.dictionary.emplace_back("status", status);
    return WriteBinaryPropertyList(root);
}
}

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
    {
        std::fprintf(stderr, "usage: %s --port N [--seconds N] [--log FILE] [--scene FILE]\n", argv[0]);
        return 2;
    }
    std::string secret;
    if (!ReadApplicationSecret(options.scenePath, secret))
    {
        std::fprintf(stderr, "publisher-stub: %s has no analytics bootstrap with an application secret\n",
            options.scenePath.c_str());
        return 1;
    }
    // Only the signing is used: the connection's key is not needed for it.
    const auto signer = JQVBackendConnection::InitWithURL("http://127.0.0.1/", "", secret);
    std::ofstream logFile;
    if (!options.logPath.empty())
        logFile.open(options.logPath, std::ios::app);
    std::mutex logLock;
    // Built once before the server starts; the request handlers only read it.
    const std::string answer = StatusAnswer();

    httplib::Server server;
    server.Post(".*", [&](const httplib::Request& request, httplib::Response& response) {
        const PropertyListValue fields = FormFields(request);
        const PropertyListValue* method = fields.Find("method");
        const PropertyListValue* signature = fields.Find("api_sig");
        // A request without "api_sig" counts as bad. The verdict affects only the log line: the
        // same answer is sent either way.
        const bool signed_ok =
            signature != nullptr && signature->text == signer->AnalyticsSignatureFromArguments(fields, "POST");
        std::ostringstream line;
        line << "method=" << (method != nullptr ? method->text : "") << " signature=" << (signed_ok ? "ok" : "bad");
        {
            // The server runs handlers on several threads. One lock over both outputs keeps lines
            // whole and in the same order on the console and in the log file.
            std::lock_guard<std::mutex> lock(logLock);
            std::printf("%s\n", line.str().c_str());
            // Flushed per line so that a program reading this output through a pipe sees each
            // request at once.
            std::fflush(stdout);
            if (logFile.is_open())
                logFile << line.str() << std::endl;
        }
        response.set_content(answer, "application/x-plist");
    });
    // Binding comes before the timer thread is started. A failed bind can then return straight
    // away, whereas leaving main with an unjoined thread would terminate the process.
    if (!server.bind_to_port("127.0.0.1", options.port))
    {
        std::fprintf(stderr, "publisher-stub: cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    // The thread holds references to server and options, so both must outlive it; the join below
    // ensures that.
    std::thread stopper([&server, &options] {
        std::this_thread::sleep_for(std::chrono::seconds(options.seconds));
        server.stop();
    });
    // Blocks until the timer calls stop. Should listening end earlier, the join still waits for
    // the rest of the time.
    server.listen_after_bind();
    stopper.join();
    return 0;
}
