// The viewer's window: resizable, showing the world through a viewport of
// the twisted torus. It lives on a display thread of its own (see
// window_opening.h), so the thread that steers the view never calls SDL or
// X: it takes the window's events from a queue and hands over what to show.
// A process opens it once at most.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/cell_history.h"
#include "picture/selection.h"
#include "picture/viewport.h"

namespace tablife::display {

// Keys without a character of their own.
inline constexpr int KeyEscape = 27;
inline constexpr int KeyLeft = 0x101;
inline constexpr int KeyRight = 0x102;
inline constexpr int KeyUp = 0x103;
inline constexpr int KeyDown = 0x104;
inline constexpr int KeyF1 = 0x105;
inline constexpr int KeyBackspace = 8;
inline constexpr int KeyTab = 9;
inline constexpr int KeyReturn = 13;  // the keypad's Enter too
inline constexpr int KeyDelete = 127;

// Pixel rows under the world for the status line, two lines of text.
inline constexpr int StatusHeight = 36;

struct WindowEvent {
  enum class Kind {
    Close,  // the window was closed
    Key,    // `key` went down
    Wheel,  // the wheel turned `steps` notches (away from the user positive) with the pointer at (x, y)
    Drag,   // the pointer moved (x, y) pixels with the middle or right button held since it went down in the window
    Button,  // the left button went down (`down`) or up at (x, y)
    Motion,  // the pointer moved to (x, y); `down` when the left button is held
    Lost,   // the display went away (`reason`): the window is gone, and no further event comes
  };
  Kind kind = Kind::Close;
  // Key: the character ('q', ' ', '+', ...; the keypad's plus and minus as
  // '+' and '-'), one of the Key codes above, or 0 for any other key.
  int key = 0;
  // Key: the key's own repeat while it is held down, not a press of its own.
  bool held = false;
  // Key, Button: whether Shift or Ctrl was held.
  bool shift = false;
  bool ctrl = false;
  bool down = false;
  // Key: Ctrl+V's, what the clipboard held as text when it was pressed.
  std::string text;
  int x = 0, y = 0;
  int steps = 0;
  std::string reason;
};

// What the window shows over and under the world.
struct Overlay {
  std::vector<std::string> status;  // the status line's lines, at most two
  std::vector<std::string> help;    // when not empty, a panel of these lines over the world
  picture::Selection selection;     // outlined when not empty
};

// Opens the window, `width` x `height` pixels of world and the status line
// under them, black. False, with the reason,
// when no window can be opened (no display server, one that does not answer
// within a few seconds, or only a driver that shows nothing unless
// SDL_VIDEODRIVER asks for it).
bool OpenViewWindow(const char* title, int width, int height, std::string* reason);

// The oldest event not yet taken, waiting for one up to `timeout`; false
// when none came.
bool NextViewEvent(WindowEvent* event, std::chrono::milliseconds timeout);

// The world rows of `plane` (PlaneBytes, rows 0 to 479) as `view` shows
// them, coloured by age when `ages` is given (its Now() is then `plane`),
// drawn on the display thread at its next turn and again whenever the
// window needs it. Both are copied.
void ShowView(const uint8_t* plane, const picture::Viewport& view, const Overlay& overlay,
              const picture::CellHistory* ages = nullptr);

// Puts `text` on the clipboard, from the display thread at its next turn.
void SetViewClipboard(const std::string& text);

void SetViewTitle(const std::string& title);

// The size of the window's world part (the window less the status line) as
// last drawn.
void ViewWindowSize(int* width, int* height);

// Closes the window, waiting for that a bounded time only.
void CloseViewWindow();

}  // namespace tablife::display
