#pragma once
// Brings an X window to the front and gives it the focus on behalf of the user, for a program
// asked to show its window again by a later start of itself (the later start is what the user
// clicked). With the later start's startup-notification id (DESKTOP_STARTUP_ID, which carries the
// time of the click), the request is an application's with that time, so the window manager's
// focus-stealing rules see the user's click, and the launcher is told that the start is complete.
// Without one, the request is made as a pager's (as the desktop's own window switchers do).
//
// Uses a connection of its own to the X server; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ruvelo::display {

// The time in a startup-notification id ("..._TIME12345"), or nullopt when it names none.
std::optional<std::uint32_t> startupTime(std::string_view startupID);

// The startup-notification "remove" message that ends the launch named by startupID.
std::string startupRemoveMessage(std::string_view startupID);

// Asks the window manager of display (as in DISPLAY) to activate window; false when the X server
// could not be reached.
bool activateX11Window(const std::string& display, std::uint32_t window,
                       const std::string& startupID);

}  // namespace ruvelo::display
