/*
 * Drives the shell's motion, game controller and location code with scripted input and checks what
 * reaches the engine. The hooks in kHooks write into an Engine object owned by the fixture, which
 * they find through s_Engine. A test sets the content orientation, posts samples or changes a
 * controller, runs the matching update call and then compares the stored vectors, axes and keys.
 * Accelerations are stored under a lock, as one test posts them from a second thread.
 */
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "Classes/Kemra/KemraApplication.h"
#include "Classes/Kemra/KemraSensors.h"
#include "Platform/CoreMotion/CMMotionManager.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/GameController/GCController.h"

namespace
{
// Atomic because the race test changes it on the main thread while another thread posts samples.
std::atomic<int> s_Orientation{1};
int ContentOrientation()
{
    return s_Orientation.load();
}

// The engine's side as the tests see it.
struct Engine
{
    // Guards accelerations; the hooks write the other members without taking it.
    std::mutex lock;
    std::vector<std::array<float, 3>> accelerations;
    std::map<std::string, std::array<float, 4>> vectors;
    std::map<std::pair<int, int>, float> axes;
    std::map<int, bool> keys;
    int frequency = 60;
};
// The hooks are plain functions without a context argument, so this pointer is their only way to
// the current test's Engine. It is valid from SetUp to TearDown.
Engine* s_Engine = nullptr;

int Frequency()
{
    return s_Engine->frequency;
}
void Accelerate(float x, float y, float z, double)
{
    std::lock_guard<std::mutex> guard(s_Engine->lock);
    s_Engine->accelerations.push_back({x, y, z});
}
// The fourth number defaults to 0, so vectors of three parts are compared as {x, y, z, 0}. Only
// the last value under a name survives.
void Store(const char* name, float x, float y, float z, float w = 0.0f)
{
    s_Engine->vectors[name] = {x, y, z, w};
}
void Rate(int, float x, float y, float z) { Store("rate", x, y, z); }
void Unbiased(int, float x, float y, float z) { Store("unbiased", x, y, z); }
void Gravity(int, float x, float y, float z) { Store("gravity", x, y, z); }
void UserAcceleration(int, float x, float y, float z) { Store("user", x, y, z); }
void Attitude(int, float x, float y, float z, float w) { Store("attitude", x, y, z, w); }
void Axis(int joystick, int axis, float value) { s_Engine->axes[{joystick, axis}] = value; }
void Key(int keyCode, int pressed) { s_Engine->keys[keyCode] = pressed != 0; }

// Key codes by name: "joystick button N" is 1000 + N, "joystick J button N"
// is 1000 * (J + 1) + N.
int KeyCodeByName(const char* name)
{
    // For "joystick button 14" the first pattern fails at its number and the second gives 1014;
    // "joystick 1 button 14" gives 2014. Any other name gives 0.
    int joystick = 0, button = 0;
    if (std::sscanf(name, "joystick %d button %d", &joystick, &button) == 2)
        return 1000 * (joystick + 1) + button;
    if (std::sscanf(name, "joystick button %d", &button) == 1)
        return 1000 + button;
    return 0;
}

void Location(double timestamp, float latitude, float longitude, float altitude, float horizontal, float vertical)
{
    // The time takes the fourth place here but the third in Heading, and is narrowed to float in
    // both.
    Store("location", latitude, longitude, altitude, float(timestamp));
    Store("accuracy", horizontal, vertical, 0.0f);
}
void Heading(float magnetic, float trueHeading, float x, float y, float z, double timestamp)
{
    Store("heading", magnetic, trueHeading, float(timestamp));
    Store("magnetic", x, y, z);
}

// Filled by position, so the order has to follow the members of KemraMotionHooks.
const KemraMotionHooks kHooks = {&Frequency, &Accelerate, &Rate, &Unbiased, &Gravity, &UserAcceleration, &Attitude,
    &Axis, &Key, &KeyCodeByName, &Location, &Heading};

class SensorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Engine = &m_Engine;
        m_AppHooks.contentOrientation = &ContentOrientation;
        KemraSetAppHooks(&m_AppHooks);
        KemraSetMotionHooks(&kHooks);
        s_Orientation = 1;
        // Controllers and their kept state outlive a test, so each test starts by dropping them
        // and numbering begins again at joystick 1.
        KemraResetGameControllersForTests();
        GCController::DisconnectAll();
    }
    void TearDown() override
    {
        // The sensors stop while the hooks and s_Engine are still set, since a sample arriving
        // later would make a hook follow a null pointer.
        KemraStopMotionSensors();
        GCController::DisconnectAll();
        KemraSetMotionHooks(nullptr);
        KemraSetAppHooks(nullptr);
        s_Engine = nullptr;
    }
    // Looking up a key that was never reported inserts it as released. That reads correctly, but
    // it also makes the map grow.
    bool Joystick(int joystick, int button) { return m_Engine.keys[1000 * (joystick + 1) + button]; }
    bool Merged(int button) { return m_Engine.keys[1000 + button]; }

    Engine m_Engine;
    KemraAppHooks m_AppHooks = {};
};
}

TEST_F(SensorsTest, AccelerationIsTurnedToTheContentOrientation)
{
    KemraStartMotionSensors();
    // For the sample (x, y, z), orientation 3 reports (-y, x, z), 4 reports (y, -x, z) and 2
    // reports (-x, -y, z), so (1, 2, 3) becomes (-2, 1, 3) under 3.
    const struct
    {
        int orientation;
        std::array<float, 3> reported;
    } cases[] = {{3, {-2, 1, 3}}, {4, {2, -1, 3}}, {2, {-1, -2, 3}}, {1, {1, 2, 3}}};
    for (const auto& c : cases)
    {
        s_Orientation = c.orientation;
        KemraPostScriptedAcceleration(1, 2, 3);
        // Taken after the post, because Accelerate locks the same mutex.
        std::lock_guard<std::mutex> guard(m_Engine.lock);
        ASSERT_FALSE(m_Engine.accelerations.empty());
        EXPECT_EQ(c.reported, m_Engine.accelerations.back()) << c.orientation;
    }
}

TEST_F(SensorsTest, GyroscopeAndAttitudeFollowTheOrientationAndHaveDefaultsWithoutData)
{
    KemraSetGyroscopeAndDeviceMotionEnabled(1);
    KemraStartMotionSensors();
    s_Orientation = 2;
    KemraUpdateGyroscopeData(0);
    EXPECT_EQ((std::array<float, 4>{0, 0, 0, 0}), m_Engine.vectors["rate"]);
    // Without data the attitude is not zero: {0, 0, 1, 0} is the quaternion of a half turn about
    // z, matching orientation 2.
    EXPECT_EQ((std::array<float, 4>{0, 0, 1, 0}), m_Engine.vectors["attitude"]);

    KemraGetMotionManager()->SetGyroRotationRate(1, 2, 3);
    // Each vector has a single 1, so the turn can be followed: under orientation 3 the first, (1,
    // 0, 0), becomes (0, 1, 0) and the second, (0, 1, 0), becomes (-1, 0, 0).
    CMDeviceMotion motion{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0, 1}};
    // Marks the attitude as absent although the motion carries one, so zeros must be reported and
    // not a turned default.
    motion.hasAttitude = false;
    KemraGetMotionManager()->SetDeviceMotion(motion);
    s_Orientation = 3;
    KemraUpdateGyroscopeData(0);
    EXPECT_EQ((std::array<float, 4>{-2, 1, 3, 0}), m_Engine.vectors["rate"]);
    EXPECT_EQ((std::array<float, 4>{0, 1, 0, 0}), m_Engine.vectors["unbiased"]);
    EXPECT_EQ((std::array<float, 4>{-1, 0, 0, 0}), m_Engine.vectors["gravity"]);
    EXPECT_EQ((std::array<float, 4>{0, 0, 1, 0}), m_Engine.vectors["user"]);
    EXPECT_EQ((std::array<float, 4>{0, 0, 0, 0}), m_Engine.vectors["attitude"]);
}

TEST_F(SensorsTest, GyroscopeStartsOnlyWithTheSetting)
{
    KemraSetGyroscopeAndDeviceMotionEnabled(0);
    KemraStartMotionSensors();
    EXPECT_FALSE(KemraGetMotionManager()->IsGyroActive());
    EXPECT_FALSE(KemraGetMotionManager()->IsDeviceMotionActive());
    // TearDown does not touch this setting, so the test turns it on again for the others.
    KemraSetGyroscopeAndDeviceMotionEnabled(1);
}

TEST_F(SensorsTest, ASecondStartKeepsTheAccelerometerAndItsInterval)
{
    KemraStartMotionSensors();
    CMMotionManager* manager = KemraGetMotionManager();
    ASSERT_TRUE(manager->IsAccelerometerActive());
    // The division is done in float and then widened, which differs slightly from 1.0 / 60.0 in
    // double; the exact comparison depends on it.
    EXPECT_EQ((double)(1.0f / 60.0f), manager->GetAccelerometerUpdateInterval());
    // The new frequency would mean an interval of a tenth of a second, but a running accelerometer
    // must keep its sixtieth.
    m_Engine.frequency = 10;
    KemraStartMotionSensors();
    EXPECT_EQ(manager, KemraGetMotionManager());
    EXPECT_TRUE(manager->IsAccelerometerActive());
    EXPECT_EQ((double)(1.0f / 60.0f), manager->GetAccelerometerUpdateInterval());
}

TEST_F(SensorsTest, NoFrequencyStartsNoAccelerometer)
{
    m_Engine.frequency = 0;
    KemraStartMotionSensors();
    EXPECT_FALSE(KemraGetMotionManager()->IsAccelerometerActive());
}

TEST_F(SensorsTest, AccelerometerSamplesRaceNoOrientationFlips)
{
    KemraStartMotionSensors();
    CMMotionManager* manager = KemraGetMotionManager();
    std::atomic<bool> done{false};
    // Posts 300 samples about a millisecond apart, long enough for many orientation changes to
    // fall between and during them.
    std::thread samples([&] {
        for (int i = 0; i < 300; ++i)
        {
            manager->PostAccelerometerSample(CMAccelerometerData{1, 2, 3, 0});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        done = true;
    });
    // The main thread's frames flip the orientation every frame.
    for (int frame = 0; !done; ++frame)
    {
        s_Orientation = frame % 2 == 0 ? 3 : 1;
        KemraUpdateGyroscopeData(0);
    }
    samples.join();
    // Joining ends the posting, but samples may still be queued. They have to be delivered before
    // the list is read.
    manager->WaitUntilDelivered();
    std::lock_guard<std::mutex> guard(m_Engine.lock);
    // Each sample must be turned by one orientation as a whole. A mixture such as {-2, 2, 3} would
    // mean that the orientation was read twice for one sample.
    for (const auto& a : m_Engine.accelerations)
        EXPECT_TRUE((a == std::array<float, 3>{1, 2, 3}) || (a == std::array<float, 3>{-2, 1, 3}));
}

TEST_F(SensorsTest, HalfPressedTriggerIsPressedWithAZeroValueAxis)
{
    // The only controller becomes joystick 1, whatever number it is connected with.
    GCController* pad = GCController::Connect(7, GCController::kExtendedGamepad);
    pad->SetButton("left-trigger", 0.5f);
    KemraUpdateGameControllers();
    EXPECT_TRUE(Joystick(1, 10));
    EXPECT_TRUE(Merged(10));
    // At 0.5 the key already counts as pressed while the axis stays at 0; the full press moves the
    // axis to 1.
    EXPECT_EQ(0.0f, (m_Engine.axes[{1, 10}]));
    pad->SetButton("left-trigger", 1.0f);
    KemraUpdateGameControllers();
    EXPECT_EQ(1.0f, (m_Engine.axes[{1, 10}]));
}

TEST_F(SensorsTest, OnePausePressIsButtonZeroForOneFrame)
{
    GCController::Connect(1, GCController::kGamepad);
    GCController* second = GCController::Connect(2, GCController::kGamepad);
    KemraUpdateGameControllers();  // gives the controllers their pause handler
    second->PressPause();
    KemraUpdateGameControllers();
    EXPECT_TRUE(Joystick(2, 0));
    EXPECT_TRUE(Merged(0));
    EXPECT_FALSE(Joystick(1, 0));
    // No new press came in, so this update alone has to release the button again.
    KemraUpdateGameControllers();
    EXPECT_FALSE(Joystick(2, 0));
    EXPECT_FALSE(Merged(0));
    // Two presses within one frame cancel each other.
    second->PressPause();
    second->PressPause();
    KemraUpdateGameControllers();
    EXPECT_FALSE(Joystick(2, 0));
}

// The merged key is pressed while at least one controller holds the button, and each controller
// keeps its own key besides. It is released when the last holder lets go.
TEST_F(SensorsTest, AHeldOnTwoControllersIsOneMergedPressKeptWhileOneHolds)
{
    GCController* one = GCController::Connect(1, GCController::kExtendedGamepad);
    GCController* two = GCController::Connect(2, GCController::kGamepad);
    one->SetButton("a", 1);
    two->SetButton("a", 1);
    KemraUpdateGameControllers();
    EXPECT_TRUE(Merged(14));
    EXPECT_TRUE(Joystick(1, 14));
    EXPECT_TRUE(Joystick(2, 14));
    one->SetButton("a", 0);
    KemraUpdateGameControllers();
    EXPECT_TRUE(Merged(14));
    EXPECT_FALSE(Joystick(1, 14));
    two->SetButton("a", 0);
    KemraUpdateGameControllers();
    EXPECT_FALSE(Merged(14));
}

TEST_F(SensorsTest, LeftStickUpIsAxisOneMinusOne)
{
    GCController* pad = GCController::Connect(1, GCController::kExtendedGamepad);
    pad->SetAxis("left-y", 1.0f);
    pad->SetAxis("right-x", 0.25f);
    KemraUpdateGameControllers();
    // The left stick's vertical value changes its sign on the way to axis 1, while the right
    // stick's horizontal value reaches axis 2 as it is.
    EXPECT_EQ(-1.0f, (m_Engine.axes[{1, 1}]));
    EXPECT_EQ(0.25f, (m_Engine.axes[{1, 2}]));
}

TEST_F(SensorsTest, ControllerMotionGoesToAxesFifteenOnUnturned)
{
    // A turn under orientation 3 would move the gravity of 0.5 from x to y, so finding it on axis
    // 15 shows that controller motion is left unturned.
    s_Orientation = 3;
    GCController* pad = GCController::Connect(1, GCController::kExtendedGamepad);
    pad->SetButton("x", 1.0f);
    GCMotion motion;
    motion.gravity[0] = 0.5;
    motion.userAcceleration[1] = 2.0;
    motion.attitude[3] = 0.75;
    pad->SetMotion(motion);
    KemraUpdateGameControllers();
    EXPECT_EQ(0.5f, (m_Engine.axes[{1, 15}]));  // gravity x after button X's value
    // User acceleration starts at axis 18, which puts its y on 19, and the attitude starts at 24,
    // which puts its fourth part on 27.
    EXPECT_EQ(2.0f, (m_Engine.axes[{1, 19}]));
    EXPECT_EQ(0.75f, (m_Engine.axes[{1, 27}]));
    // Only the axis is overwritten by gravity; the key of button 15 stays pressed.
    EXPECT_TRUE(Merged(15));
}

TEST_F(SensorsTest, WithoutTheFrameworkMergedButtonsAreReleased)
{
    NSBundle::UnregisterFramework(kGameControllerFrameworkPath);
    setenv("KEMRA_NO_GAMECONTROLLER", "1", 1);
    GCController* pad = GCController::Connect(1, GCController::kGamepad);
    pad->SetButton("a", 1);
    // Stands for a button left pressed by an earlier frame, which the update has to release even
    // though it cannot ask the controllers.
    m_Engine.keys[1014] = true;
    KemraUpdateGameControllers();
    unsetenv("KEMRA_NO_GAMECONTROLLER");
    EXPECT_FALSE(Merged(14));
    // Counted before the Joystick lookup below, which would insert an eighteenth key. The Merged
    // lookup above adds none, as key 1014 is already there.
    EXPECT_EQ(17u, m_Engine.keys.size());
    EXPECT_FALSE(Joystick(1, 14));
}

// The location delegate hands on the last fix, and headings turned by the
// content orientation's offset (modulo 360) with their raw vector turned
// like the accelerometer's; a failure marks both services failed.
TEST_F(SensorsTest, TheLocationDelegateHandsOnTheLastFixAndTurnedHeadings)
{
    LocationServiceDelegate delegate;
    CLLocationManager manager;
    manager.SetDelegate(&delegate);
    EXPECT_EQ(LocationServiceDelegate::kNotStarted, delegate.GetLocationStatus());
    // The first fix has a latitude of its own, so passing it on in place of the last would show.
    CLLocation first;
    first.latitude = 10.0;
    CLLocation last;
    last.timestamp = 1000.0;
    last.latitude = 51.5;
    last.longitude = -0.125;
    last.altitude = 30.0;
    last.horizontalAccuracy = 5.0;
    last.verticalAccuracy = 8.0;
    manager.DeliverLocations({first, last});
    EXPECT_EQ(LocationServiceDelegate::kRunning, delegate.GetLocationStatus());
    EXPECT_EQ((std::array<float, 4>{51.5f, -0.125f, 30.0f, 1000.0f}), m_Engine.vectors["location"]);
    EXPECT_EQ((std::array<float, 4>{5.0f, 8.0f, 0.0f, 0.0f}), m_Engine.vectors["accuracy"]);
    // An empty delivery still reaches the hook and reports a latitude of 0 instead of repeating
    // the old fix.
    manager.DeliverLocations({});
    EXPECT_EQ(0.0f, m_Engine.vectors["location"][0]);

    struct Case
    {
        int orientation;
        float magnetic, trueHeading, x, y;
    };
    // The offsets are 0, 180, 90 and 270 degrees for orientations 1 to 4. Under 2 the true heading
    // of 350 becomes 530, which wraps to 170; under 4 the magnetic 100 becomes 370 and wraps to
    // 10.
    const Case cases[] = {
        {1, 100.0f, 350.0f, 1.0f, 2.0f},
        {2, 280.0f, 170.0f, -1.0f, -2.0f},
        {3, 190.0f, 80.0f, -2.0f, 1.0f},
        {4, 10.0f, 260.0f, 2.0f, -1.0f},
    };
    for (const Case& row : cases)
    {
        s_Orientation = row.orientation;
        CLHeading heading;
        heading.magneticHeading = 100.0;
        heading.trueHeading = 350.0;
        heading.x = 1.0;
        heading.y = 2.0;
        heading.z = 3.0;
        manager.DeliverHeading(heading);
        EXPECT_EQ(row.magnetic, m_Engine.vectors["heading"][0]) << row.orientation;
        EXPECT_EQ(row.trueHeading, m_Engine.vectors["heading"][1]) << row.orientation;
        EXPECT_EQ((std::array<float, 4>{row.x, row.y, 3.0f, 0.0f}), m_Engine.vectors["magnetic"]) << row.orientation;
    }
    EXPECT_EQ(LocationServiceDelegate::kRunning, delegate.GetHeadingStatus());
    EXPECT_FALSE(manager.AskHeadingCalibration());
    // One failure has to move both services from running to failed, which is why both were checked
    // as running before.
    manager.DeliverFailure(1);
    EXPECT_EQ(LocationServiceDelegate::kFailed, delegate.GetLocationStatus());
    EXPECT_EQ(LocationServiceDelegate::kFailed, delegate.GetHeadingStatus());
}
