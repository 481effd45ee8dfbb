// The program's window: an SDL2 window of 640 x 480 logical pixels showing
// the display plane in the colours of picture/colours.h. SDL lives on a
// thread of its own (opened as window_opening.h says), like display hardware
// beside the processor: it pumps events, turns key presses into the run
// loop's flags and asks for a copy of the plane when it wants a frame, at
// most about 60 times a second. No SDL or X type leaves this room.
#pragma once

#include <cstdint>
#include <string>

#include "run/platform.h"

namespace tablife::display {

// Called on the display thread when the window goes away under the run: the
// X server ended or broke the connection, or another client destroyed the
// window. It must end the process; it is never called once Close has begun.
using LostHandler = void (*)(const std::string& reason);

// Opens the window and starts the display thread. False, with the reason,
// when no window can be opened, when none opened within a few seconds, or
// when SDL could only fall back to a driver that shows nothing (offscreen,
// dummy) that SDL_VIDEODRIVER did not ask for. True also when the break is
// pressed while the window is still coming: the run ends at its first
// generation, and the break waits for no display server.
bool Open(std::string& reason, LostHandler lost);

// Called by the run loop between two generations once FrameWanted is raised.
void ServeFrame(const uint8_t* plane, int64_t generation);

// The oldest key pressed in the window, if any.
bool PopKey(KeyPress& key);

// Closes the window and ends the display thread. Waits for that a bounded
// time only: a display server that does not answer must not hold the end.
void Close();

}  // namespace tablife::display
