// What both windows share (the program's, sdl_display.h, and the viewer's,
// view_window.h): a window lives on a display thread of its own, so that a
// display server that stalls or goes away holds no other thread, and it opens
// the same way: enough address space first, SDL's video on X11 with its
// failure named, never a driver that shows nothing, X error handlers that
// tell a lost window from a failed request, and a size no larger than
// MaxSide either way. A process has one window at most. No SDL or X type
// leaves the display folder.
#pragma once

#include <functional>
#include <string>

#include <SDL.h>

namespace tablife::display {

// Larger than any screen. A window sized past it, by another client (the
// window manager hint binds only a window manager), is set back: a frame
// buffer of 32767 x 32767 pixels is 4 GB, more than one X request carries.
inline constexpr int MaxSide = 8192;
// A window opens in well under a second; one that has not opened after this
// is waiting for a display server that does not answer.
inline constexpr int OpenTimeoutSeconds = 5;
// The viewer's window is heavier to open (its generation thread already runs
// beside it, a font to find) and is given more time on a loaded machine.
inline constexpr int ViewOpenTimeoutSeconds = 10;

// Called on the display thread when the window goes away under the run: the
// X server ended or broke the connection, or another client destroyed the
// window. The display thread never returns from there: Xlib must not get
// control back. Never called before the window opened or once closing began.
using WindowLostHandler = std::function<void(const std::string& reason)>;

// From the thread that wants the window: starts `body` on a display thread
// of its own and waits until it says, through WindowOpened, how the opening
// went. False, with the reason, when it failed or did not come within
// `openSeconds` (the thread is then left to itself). True also when
// `stopWaiting`, looked at every few milliseconds, says the window no longer
// matters.
bool StartWindowThread(void (*body)(), WindowLostHandler lost, std::string& reason,
                       const std::function<bool()>& stopWaiting = nullptr, int openSeconds = OpenTimeoutSeconds);

// On the display thread, first: SIGPIPE blocked (a write to a closed
// connection fails and Xlib reports it) and the X error handlers in place.
void PrepareDisplayThread();

// What a window is to be.
struct WindowRequest {
  const char* title = "";
  int width = 0, height = 0;
  // As many times width x height as the screen has room for, a whole number.
  bool fitScreen = false;
  // SIGINT and SIGTERM close the window (SDL's handlers); else they are the
  // program's own to handle.
  bool signalsClose = false;
};

// On the display thread: SDL's video started and a resizable window of
// `request` created, at most MaxSide either way. False, with the reason, and
// SDL shut down again, when no window can be opened or only on a driver that
// shows nothing (offscreen, dummy, evdev) that SDL_VIDEODRIVER did not ask
// for.
bool OpenWindow(const WindowRequest& request, SDL_Window** window, std::string& reason);

// On the display thread: a window event that sizes the window past MaxSide
// sets it back; true when it did (the event's size is never drawn at).
bool SetBackOversize(SDL_Window* window, const SDL_Event& event);

// On the display thread: how the opening went. False when nobody waits for
// the window any more (the thread then leaves SDL as it is and returns).
bool WindowOpened(bool ok, const std::string& reason);

// On the display thread: done with SDL, the window closed.
void WindowFinished();

// From the thread that wanted the window, once: the run is over, and a loss
// no longer matters. `askToStop` tells the display thread to end (it must not
// call SDL or X); then this waits for the thread, a bounded time only: a
// display server that does not answer must not hold the end.
void EndWindowThread(const std::function<void()>& askToStop);

}  // namespace tablife::display
