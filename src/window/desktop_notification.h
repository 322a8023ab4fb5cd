// SPDX-License-Identifier: GPL-3.0-or-later
// A notification through the freedesktop notification service on the session bus, for a run
// that ended while the user looked elsewhere.
#pragma once

#include <QString>

inline constexpr const char* NotificationService = "org.freedesktop.Notifications";

// Sends `title` and `body` without waiting for an answer. Nothing happens where there is no
// session bus or no service, running or startable, that shows notifications.
void SendDesktopNotification(const QString& title, const QString& body);
