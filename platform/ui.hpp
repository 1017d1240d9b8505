#pragma once
// Message boxes. The dialog toolkit is platform/dialog.hpp.
namespace plat {

enum class Icon { Plain, Exclamation, Error, Information };
enum class Buttons { Ok, OkCancel };

constexpr int ID_OK = 1;
constexpr int ID_CANCEL = 2;

// Shows a modal box with `text` under the window title `caption` and waits for an answer:
// ID_OK or ID_CANCEL. Caption and text always go to stderr as well. Without a display the
// box only prints and answers ID_OK; so does DEMO_MSGBOX=stderr, which tests set so that
// no box ever waits on a window.
int message_box(const char* text, const char* caption, Icon icon, Buttons buttons = Buttons::Ok);

}  // namespace plat
