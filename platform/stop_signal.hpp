#pragma once
// The signals that ask the program to stop: SIGINT, SIGTERM and SIGHUP. Once they are
// watched, the first one that arrives is kept; from then on every top-level window of the
// layer receives Msg::Close, as from the window manager's close command, and a modal dialog
// ends as when it is closed. The program ends the way a close ends it and exits with
// 128 + the signal's number.
namespace plat {

// Installs the handlers, once. A signal the process ignores stays ignored. A second stop
// signal, while the program winds down, ends it at once (the default action).
void watch_stop_signals();
// The number of the first stop signal received, or 0.
int stop_signal();
// Readable from the first stop signal on, to poll beside an X connection; -1 before
// watch_stop_signals().
int stop_signal_fd();

}  // namespace plat
