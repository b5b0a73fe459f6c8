// The main of every bench_* program: Google Benchmark's own, with one
// reporter in front of the console and of the --benchmark_out file. Each case
// that has a target (the table of scripts/bench_summary.py, compiled in as
// BenchmarkTargets.inc) gets, on its rows of this run, the counter "ratio" (its
// real time over its reference's real time) and the label
// "target <= T vs REFERENCE". Rows of repetitions pair with the reference's
// last repetition, mean and median rows with the reference's mean and median.
// A case reported before its reference is held back, with every later row,
// until the reference has run; so the output keeps its order.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct Target
{
    const char* caseName;
    const char* reference;
    double target;
};

const Target kTargets[] = {
#include "BenchmarkTargets.inc"
};

bool TakesARatio(const benchmark::BenchmarkReporter::Run& run)
{
    if (run.error_occurred)
        return false;
    if (run.run_type == benchmark::BenchmarkReporter::Run::RT_Iteration)
        return true;
    return run.aggregate_name == "mean" || run.aggregate_name == "median";
}

std::string Key(const std::string& name, const benchmark::BenchmarkReporter::Run& run)
{
    return run.run_type == benchmark::BenchmarkReporter::Run::RT_Iteration ? name : name + "|" + run.aggregate_name;
}

double Seconds(const benchmark::BenchmarkReporter::Run& run)
{
    return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
}

std::string FormatTarget(double target)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", target);
    return text;
}

class RatioReporter : public benchmark::BenchmarkReporter
{
public:
    // `inner` stays the caller's.
    explicit RatioReporter(benchmark::BenchmarkReporter& inner) : m_Inner(&inner) {}

    bool ReportContext(const Context& context) override
    {
        // The library points this reporter at the console or the file.
        m_Inner->SetOutputStream(&GetOutputStream());
        m_Inner->SetErrorStream(&GetErrorStream());
        return m_Inner->ReportContext(context);
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (TakesARatio(run))
                m_Seconds[Key(run.run_name.str(), run)] = Seconds(run);
        m_Held.push_back(runs);
        Release(false);
    }

    void Finalize() override
    {
        Release(true);
        m_Inner->Finalize();
    }

private:
    bool Ready(const std::vector<Run>& runs) const
    {
        for (const Run& run : runs)
            for (const Target& target : kTargets)
                if (TakesARatio(run) && run.run_name.str() == target.caseName &&
                    m_Seconds.count(Key(target.reference, run)) == 0)
                    return false;
        return true;
    }

    void Decorate(Run& run) const
    {
        for (const Target& target : kTargets)
        {
            if (run.run_name.str() != target.caseName)
                continue;
            std::string label = "target <= " + FormatTarget(target.target) + " vs " + target.reference;
            auto reference = m_Seconds.find(Key(target.reference, run));
            if (TakesARatio(run) && reference == m_Seconds.end())
                label += " (not run)";
            else if (TakesARatio(run) && reference->second > 0 && run.counters.count("ratio") == 0)
                run.counters["ratio"] = benchmark::Counter(Seconds(run) / reference->second);
            run.report_label = run.report_label.empty() ? label : run.report_label + "; " + label;
        }
    }

    void Release(bool all)
    {
        while (!m_Held.empty() && (all || Ready(m_Held.front())))
        {
            std::vector<Run> runs = std::move(m_Held.front());
            m_Held.pop_front();
            for (Run& run : runs)
                Decorate(run);
            m_Inner->ReportRuns(runs);
        }
    }

    benchmark::BenchmarkReporter* m_Inner;
    std::map<std::string, double> m_Seconds;
    std::deque<std::vector<Run>> m_Held;
};

// The value of --NAME=VALUE among the arguments, or null.
const char* FlagValue(int argc, char** argv, const char* name)
{
    const size_t length = std::strlen(name);
    const char* value = nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--", 2) == 0 && std::strncmp(argv[i] + 2, name, length) == 0 &&
            argv[i][2 + length] == '=')
            value = argv[i] + 3 + length;
    return value;
}

// The file's reporter for --benchmark_out_format; null for the deprecated
// CSV format, which the library then writes itself, without the ratios.
std::unique_ptr<benchmark::BenchmarkReporter> FileReporter(const char* format)
{
    if (format == nullptr || std::strcmp(format, "json") == 0)
        return std::make_unique<benchmark::JSONReporter>();
    if (std::strcmp(format, "console") == 0)
        return std::make_unique<benchmark::ConsoleReporter>(benchmark::ConsoleReporter::OO_None);
    return nullptr;
}
}

int main(int argc, char** argv)
{
    // Read before Initialize, which takes the library's flags out of argv.
    const char* out = FlagValue(argc, argv, "benchmark_out");
    const char* outFormat = FlagValue(argc, argv, "benchmark_out_format");
    std::unique_ptr<benchmark::BenchmarkReporter> fileFormat;
    std::unique_ptr<RatioReporter> file;
    if (out != nullptr && *out != '\0')
    {
        fileFormat = FileReporter(outFormat);
        if (fileFormat != nullptr)
            file = std::make_unique<RatioReporter>(*fileFormat);
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The library's default display reporter is its own, for the process.
    RatioReporter display(*benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&display, file.get());
    benchmark::Shutdown();
    return 0;
}
