#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#ifdef KEMRA_KEEP_GL_DRIVER_LOADED
#include <dlfcn.h>
#endif

#include "Runtime/Core/MemoryManager.h"

// A test program that must watch the memory manager's set-up itself defines
// this to answer true; every other program starts like an engine thread.
__attribute__((weak)) bool TestProgramSetsUpMemoryManager()
{
    return false;
}

namespace
{

// GoogleTest meets a failed global set-up by skipping every test, and ctest
// reads a skipped test as no failure: a fixture that stopped building its
// data would hide a whole program. A failed set-up ends the program with a
// failure instead, before any test is reported as skipped.
class EnvironmentSetUpFailureIsFatal : public testing::EmptyTestEventListener
{
    void OnEnvironmentsSetUpEnd(const testing::UnitTest& unitTest) override
    {
        if (!unitTest.ad_hoc_test_result().Failed())
            return;
        std::fprintf(stderr, "A global test environment failed to set up: no test of this program ran.\n");
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }
};

// Each test program runs over a data home of its own: what a test, or a
// player it starts, stores there (preferences with a quality level, volumes,
// documents) reaches no other test and no developer's own player, and a
// developer's stored settings reach no picture a test compares.
class OwnDataHome
{
public:
    OwnDataHome()
    {
        char pattern[] = "/tmp/kemra-test-home-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        m_Path = pattern;
        setenv("XDG_DATA_HOME", m_Path.c_str(), 1);
    }
    ~OwnDataHome()
    {
        std::error_code ignored;
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path, ignored);
    }
    OwnDataHome(const OwnDataHome&) = delete;
    OwnDataHome& operator=(const OwnDataHome&) = delete;

private:
    std::string m_Path;
};

} // namespace

// The one main of every test program, so engine start-up calls that tests
// rely on live in a single place.
int main(int argc, char** argv)
{
    if (!TestProgramSetsUpMemoryManager())
    {
        GetMemoryManager().ThreadInitialize();
#ifdef KEMRA_KEEP_GL_DRIVER_LOADED
        // EGL unloads its software driver when a program terminates its last
        // display. The driver's caches for the life of the process then lie in
        // no module LeakSanitizer can name, and the suppression of the driver
        // in Tests/lsan.supp misses them. Held loaded, they keep its name;
        // leaks of our own are reported as before.
        static_cast<void>(dlopen(KEMRA_KEEP_GL_DRIVER_LOADED, RTLD_LAZY | RTLD_NODELETE));
#endif
    }
    const OwnDataHome dataHome;
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new EnvironmentSetUpFailureIsFatal());
    return RUN_ALL_TESTS();
}
