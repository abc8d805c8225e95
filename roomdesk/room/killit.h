#pragma once

#include <QString>

namespace ktv::desk {

/**
 * Asks every top-level window whose title holds \a text (exact case) to
 * close (WM_DELETE_WINDOW), on the X display named by DISPLAY, and waits
 * until each has gone before the next (at most close_wait_ms each, so a
 * window that hangs cannot hold the console). Without an X display there is
 * nothing to close. Returns the number of windows asked.
 */
int close_x11_windows_titled(const QString &text);

/** The longest wait for one window to go after its close request. */
inline constexpr int close_wait_ms = 3000;

}  // namespace ktv::desk
