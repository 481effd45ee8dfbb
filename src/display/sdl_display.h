// The window: an SDL2 window of 640 x 480 logical pixels showing the display
// plane, set bits white. SDL lives on a thread of its own, like display
// hardware beside the processor: it pumps events, turns key presses into the
// run loop's flags and asks for a copy of the plane when it wants a frame, at
// most about 60 times a second. No SDL type leaves this room.
#pragma once

#include <cstdint>
#include <string>

#include "run/platform.h"

namespace tablife::display {

// Opens the window and starts the display thread. False, with SDL's reason,
// when no window can be opened, or when SDL could only fall back to a driver
// that shows nothing (offscreen, dummy) that SDL_VIDEODRIVER did not ask for.
bool Open(std::string& reason);

// Called by the run loop between two generations once FrameWanted is raised.
void ServeFrame(const uint8_t* plane, int64_t generation);

// The oldest key pressed in the window, if any.
bool PopKey(KeyPress& key);

// Closes the window and ends the display thread.
void Close();

}  // namespace tablife::display
