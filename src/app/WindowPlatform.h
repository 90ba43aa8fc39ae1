#pragma once
// Which window platform a start can use. Qt aborts before anything is
// logged when the platform it was told or picked cannot connect (a Wayland
// variable without a compositor, xcb with a dead X server); the program
// chooses one that works before Qt starts, and the offscreen platform when
// nothing else does. No Qt here: the entry hands in the probes.

#include <functional>
#include <string>

namespace krk {

struct TPlatformProbes {
    std::function<const char*(const char* name)> GetEnv;
    std::function<bool(const std::string& display)> XServerReachable;
    std::function<bool(const std::string& socketPath)> WaylandReachable;
    // Whether Qt has the platform plugin ("wayland", "xcb", ...).
    std::function<bool(const std::string& platform)> PluginAvailable;
};

// The value for QT_QPA_PLATFORM: the first entry of its list (or of
// "wayland" when WAYLAND_DISPLAY is set, then "xcb") that can connect,
// else "offscreen". Platforms without a server (offscreen, minimal, ...)
// are taken as they are.
std::string ChooseWindowPlatform(const TPlatformProbes& probes);

} // namespace krk
