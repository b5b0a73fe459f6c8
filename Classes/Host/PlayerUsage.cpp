/*
 * Prints the player's command-line help from one constant table and recognises the arguments that
 * ask for it. PrintPlayerUsage walks kUsage from top to bottom, so the order of the entries is the
 * order of the output, and an entry with a null name becomes the heading of those after it.
 * IsPlayerUsageRequest does not consult the table: the accepted help spellings are written out in
 * it separately and have to be kept in step with the table's entry.
 */
#include "Classes/Host/PlayerUsage.h"

#include <cstring>

namespace
{
// One line of the usage text: a switch with its value, or a variable; an
// entry without a name starts a group.
struct UsageLine
{
    // Null marks a group heading. Otherwise this is the left column just as printed, including the
    // value in angle brackets or several names separated by commas.
    const char* name;
    // The group's title when `name` is null, else the description in the right column. It is
    // printed through %s, so it must not be null.
    const char* text;
};

// An entry belongs to the nearest heading above it, by position alone, so a new one has to be
// inserted inside the right group. The strings are only text: adding a switch here does not make
// it work, and a default or range that changes in the code which reads it has to be changed here
// by hand. They are printed as arguments, never as the format, so a percent sign in them would
// come out as it stands. No count is kept beside the table, because the printing loop takes its
// length from the array.
const UsageLine kUsage[] = {
    {nullptr, "Start-up"},
    {"-bundle <folder>", "the folder whose Data/ holds the player data (else $KEMRA_BUNDLE_PATH)"},
    {"-frames <N>", "run N frames (1 up), then quit as a script would"},
    {"-batchmode", "headless, draws nothing (no window even with a display)"},
    {"-help, --help, -h", "print this text and exit"},
    {"-frame-time <S>", "a clock that advances exactly S seconds a frame (0 < S <= 1)"},
    {"-random-seed <N>", "seed the engine's random state before the first scene (0 to 4294967295)"},
    {nullptr, "Display and screen"},
    {"-screen-size <W>x<H>", "the main screen in whole points (default 1024x768, also the window's size)"},
    {"-screen-scale <S>", "pixels per point of the main screen (default 1)"},
    {"-screenshot <file>", "write the last frame of a -frames run (else the first frame) as an RGB PNG"},
    {"-rendering-size <W>x<H>", "render at W x H pixels; the final blit scales it to the display"},
    {"-present-image <file>", "at the end write the display's last presented picture as an RGB PNG"},
    {"-supersize <N>", "the -screenshot picture N times the screen's size each way, rendered in N x N tiles (1 up)"},
    {"-force-clamped", "run OpenGL ES in clamped mode"},
    {"-force-desktop-glcontext", "treat the GL context as a desktop one (seamless cube maps)"},
    {"-no-extensions", "use no OpenGL ES extension"},
    {"-gfx-threaded", "run the graphics device on a render thread that replays the device calls"},
    {"-gfx-client", "drive the graphics device through its command client on the main thread"},
    {nullptr, "Input and events"},
    {"-events <file>", "scripted window-system events, '<tick> <kind> [args]' a line (docs/events.md)"},
    {nullptr, "Check hooks"},
    {"-movie <file>", "play the movie full screen from the first activation, ended by its end or a touch"},
    {"-ad-banner <code>", "show an ad banner at the layout code (-1 to 15) from the first activation"},
    {"-gi-debug-renderer <name>", "the real-time GI debug overlay shows the GI of this game object's renderer"},
    {"-gi-debug-type <N>", "the GI texture type the overlay shows (0 to 7, default 3: irradiance)"},
    {nullptr, "Audio"},
    {"-fmoddebuglevel <N>", "the audio kit's debug level (read, has no output)"},
    {nullptr, "Diagnostics"},
    {"-stackTraceLogType <None|ScriptOnly|Full>", "the stack traces logged with messages"},
    {"-automated", "an automated run (not an interactive session)"},
    {"-runNativeTests", "flag a native-test run"},
    {nullptr, "Environment: start-up"},
    {"KEMRA_BUNDLE_PATH", "the bundle folder when -bundle is not given"},
    {"KEMRA_APP_ROOT", "the application's home (Documents, Library) instead of the data home's"},
    {"KEMRA_OS_VERSION", "the system version the shell reports (default 9.3)"},
    {"KEMRA_PLAY_SCENE", "(scripts/play) build this one scene description instead of Data/Scenes/order.json's"},
    {"KEMRA_PLAY_ARCHIVE", "(scripts/play) 1: pack the player files into Data/data.kemra3d"},
    {"KEMRA_PLAY_GRAPHICS_APIS", "(scripts/play) the graphics back ends in order: 11 GLES 3, 8 GLES 2, 16 Metal"},
    {"KEMRA_PLAY_GPU_SKINNING", "(scripts/play) on or off: skin meshes on the GPU (the builder's --gpu-skinning)"},
    {"KEMRA_PLAY_DYNAMIC_BATCHING", "(scripts/play) on or off: the build's dynamic batching"},
    {nullptr, "Environment: display and screen"},
    {"DISPLAY, WAYLAND_DISPLAY", "with one of them and without -batchmode, an SDL window"},
    {"KEMRA_METAL", "0: no Metal device"},
    {"KEMRA_METAL_TRACE", "a file for the recording Metal layer's commands"},
    {"KEMRA_DEFERRED_SHADING", "1: cameras on rendering path 3 may draw with deferred shading (test runs)"},
    {"KEMRA_SCREEN_DPI", "the screen density (else that of the device model)"},
    {"KEMRA_DEVICE_MODEL", "the device model (else the machine's)"},
    {"KEMRA_FONT_DIRS", "':'-separated font folders (default /usr/share/fonts:/usr/local/share/fonts)"},
    {nullptr, "Environment: audio"},
    {"KEMRA_AUDIO_OUTPUT", "sdl, null or manual (default sdl with a display, else null)"},
    {"KEMRA_AUDIO_CAPTURE", "a 16-bit WAV file of what the audio output renders"},
    {nullptr, "Environment: services"},
    {"KEMRA_AD_ID", "the advertising identifier"},
    {"KEMRA_AD_TRACKING", "0: advertising tracking off (default on with an identifier)"},
    {"KEMRA_NO_ADSUPPORT", "hide the advertising framework"},
    {"KEMRA_NO_GAMECONTROLLER", "hide the game-controller framework: no controller is reported"},
    {"KEMRA_MOTION", "the motion sensors the device has: accelerometer,gyro,device-motion or none (default all)"},
    {"KEMRA_GAMESERVICE", "local: the in-process game service (default none)"},
    {"KEMRA_GAMESERVICE_SEED", "a JSON file that sets the in-process game service up (player, leaderboards, achievements)"},
    {"KEMRA_PUBLISHER_SETTINGS", "the publisher's settings property list"},
    {"KEMRA_REACHABILITY", "0, 1 or 2: no network, the carrier's, the local network"},
    {"KEMRA_NO_LOCALNOTIFICATION", "hide the local-notification class: notification handles do nothing"},
    {"KEMRA_REMOTE_NOTIFICATION_TYPES", "the remote-notification types the user enabled (default 0)"},
    {"KEMRA_STATS_URL", "the hardware statistics service's base URL (default the bundle's KemraStatsURL)"},
    {nullptr, "Environment: media"},
    {"KEMRA_CAMERA_AUTH", "the camera's authorisation: 0 not determined, 1 restricted, 2 denied, 3 authorised (default)"},
    {"KEMRA_NO_CAMERA", "no camera: the capture device list is empty"},
    {"KEMRA_CAMERA_MAX_PRESET", "the largest capture preset a session takes, WxH (default 1920x1080)"},
    {"KEMRA_NO_AVKIT", "hide the player-controller framework (full-screen movies use the movie player)"},
    {"KEMRA_NO_AVKIT_CLASS", "the player-controller framework without its controller class"},
    {nullptr, "Environment: diagnostics"},
    {"KEMRA_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "wait at start-up for a debugger"},
    {nullptr, "Exit codes"},
    {"0", "the run ended (a quit, -frames, a window close or a signal)"},
    {"1", "the engine could not start"},
    {"2", "a bad switch value or -events file"},
    {"3", "a requested screenshot was not captured or stored"},
};
}

// Only looks at the arguments and prints nothing; the caller decides whether to call
// PrintPlayerUsage and how to go on.
bool IsPlayerUsageRequest(int argc, const char* const* argv)
{
    // Entry 0 is the program name. With no further arguments the loop does not run and the answer
    // is false.
    for (int i = 1; i < argc; ++i)
    {
        // The whole argument has to match, in this case: `-Help` and `-help=1` do not count. Each
        // argument is judged without regard to the one before it, so `-bundle -h` is a request for
        // help as well.
        if (std::strcmp(argv[i], "-help") == 0 || std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

// `out` must be an open stream that can be written to; it is neither flushed nor closed here,
// which stays with the caller.
void PrintPlayerUsage(std::FILE* out)
{
    // The program's name is fixed text, not taken from argv[0], so the output is the same however
    // the player was started.
    std::fprintf(out, "Usage: kemra-player [switches]   (docs/player.md tells each in full)\n");
    for (const UsageLine& line : kUsage)
    {
        // A heading starts with a newline of its own, which puts a blank line between groups and
        // after the usage line. Other entries are indented by 2 and padded to 40 characters:
        // `-bundle <folder>` has 16, so 24 blanks follow before the separating one. The width is a
        // minimum and cuts nothing off: `-stackTraceLogType <None|ScriptOnly|Full>` has 41
        // characters and pushes its description one column to the right.
        if (line.name == nullptr)
            std::fprintf(out, "\n%s:\n", line.text);
        else
            std::fprintf(out, "  %-40s %s\n", line.name, line.text);
    }
}
