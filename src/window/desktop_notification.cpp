// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/desktop_notification.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

void SendDesktopNotification(const QString& title, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    const QString service = QString::fromLatin1(NotificationService);
    // The service is often started by the bus on its first call; only a bus that has none,
    // running or startable, is left alone.
    const QDBusConnectionInterface* names = bus.interface();
    if (!names || (!names->isServiceRegistered(service).value() &&
                   !names->activatableServiceNames().value().contains(service)))
        return;
    QDBusMessage notify =
        QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                       service, QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), QStringLiteral("org.tolvek.tolvek_jpg")}};
    notify << QStringLiteral("tolvek_jpg") << 0u << QStringLiteral("tolvek_jpg") << title << body
           << QStringList() << hints << -1;
    bus.send(notify);
}
