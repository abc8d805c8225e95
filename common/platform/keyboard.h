#pragma once

#include <QString>

/** What the keyboard shows of itself. */
namespace ktv::platform {

/**
 * The NumLock state from the keyboard LEDs the kernel shows under \a leds_dir
 * (normally /sys/class/leds): 1 on, 0 off, -1 when no keyboard shows one (a
 * remote display, a container).
 */
int num_lock_state(const QString &leds_dir = QStringLiteral("/sys/class/leds"));

}  // namespace ktv::platform
