/*
 * Picks the QT_QPA_PLATFORM value by testing candidates through the probes the caller hands in, so
 * nothing here touches Qt or the system itself. ChooseWindowPlatform splits the variable's
 * semicolon list into candidates; when that list is empty it uses wayland (if WAYLAND_DISPLAY is
 * set) and then xcb. Usable checks each candidate in turn; the first that passes is returned, and
 * offscreen when none does.
 */
#include "app/WindowPlatform.h"

#include <vector>

namespace krk {

namespace {

// Empty items are dropped, so "xcb;;wayland;" gives {"xcb", "wayland"} and an empty string gives
// no items; the condition start <= size lets the loop read the item after the last ';'.
std::vector<std::string> SplitList(const std::string& list)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        std::string item = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!item.empty())
            out.push_back(item);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

std::string Env(const TPlatformProbes& probes, const char* name)
{
    const char* value = probes.GetEnv(name);
    return value ? value : "";
}

bool Usable(const TPlatformProbes& probes, const std::string& entry)
{
    // "xcb:option=value": the options do not change where it connects.
    const std::string name = entry.substr(0, entry.find(':'));
    if (name == "xcb") {
        const std::string display = Env(probes, "DISPLAY");
        // xcb needs DISPLAY set, the plugin and a reachable X server; the && chain probes the
        // server only when the cheaper checks pass.
        return !display.empty() && probes.PluginAvailable(name) && probes.XServerReachable(display);
    }
    // Any name beginning with "wayland" is checked against the compositor socket.
    if (name.rfind("wayland", 0) == 0) {
        std::string socket = Env(probes, "WAYLAND_DISPLAY");
        if (socket.empty())
            socket = "wayland-0";
        // A relative socket name is resolved in XDG_RUNTIME_DIR; without that directory the entry
        // is unusable.
        if (socket[0] != '/') {
            const std::string runtime = Env(probes, "XDG_RUNTIME_DIR");
            if (runtime.empty())
                return false;
            socket = runtime + "/" + socket;
        }
        return probes.PluginAvailable(name) && probes.WaylandReachable(socket);
    }
    // Names without a server need only the plugin.
    return probes.PluginAvailable(name);
}

} // namespace

std::string ChooseWindowPlatform(const TPlatformProbes& probes)
{
    std::vector<std::string> candidates = SplitList(Env(probes, "QT_QPA_PLATFORM"));
    if (candidates.empty()) {
        if (!Env(probes, "WAYLAND_DISPLAY").empty())
            candidates.push_back("wayland");
        candidates.push_back("xcb");
    }
    for (const auto& candidate : candidates)
        if (Usable(probes, candidate))
            return candidate;
    // Reached when every candidate fails, an explicit list included.
    return "offscreen";
}

} // namespace krk
