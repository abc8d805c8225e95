#pragma once

#include <QString>

namespace ktv::desk {

/**
 * Asks every top-level window whose title holds \a text (exact case) to
 * close (WM_DELETE_WINDOW), on the X display named by DISPLAY. Without an X
 * display there is nothing to close. Returns the number of windows asked.
 */
int close_x11_windows_titled(const QString &text);

}  // namespace ktv::desk
