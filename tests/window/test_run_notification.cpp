// SPDX-License-Identifier: GPL-3.0-or-later
// A long run that ends while the window is not in front draws the user's attention: the run's
// one-line summary goes to the desktop, and from there to the notification service of the
// session bus (a bus of the test's own, with a stand-in service).
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QProcess>
#include <QtTest>

#include "window/desktop_notification.h"
#include "window_fixture.h"

using window_fixture::Touch;
using window_fixture::Window;

// What a notification service is told.
class StandInNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    QStringList received;

  public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int timeout) {
        Q_UNUSED(replaces);
        Q_UNUSED(actions);
        Q_UNUSED(timeout);
        received << QStringList{app, icon, summary, body, hints.value("desktop-entry").toString()}
                        .join(u'|');
        return 1;
    }
};

class RunNotificationTest : public QObject {
    Q_OBJECT

    QProcess bus_;
    enum InFront { TheWindow, OwnBox, Elsewhere };

    // Renames two files with the window in front or another one; what the desktop was told.
    static QStringList renameWith(qint64 longRunMs, int inFront) {
        Window w;
        MainWindow& form = w.create();
        form.setLongRunMs(longRunMs);
        for (const char* name : {"IMG_001.jpg", "IMG_002.jpg"}) Touch(w.file(name));
        form.operationBox->setCurrentIndex(1);
        w.choose("IMG_001.jpg");
        Window::type(form.prefixEdit, "IMG_");
        Window::type(form.newPrefixEdit, "Trip_");
        // Another window, or a box of the window's own.
        QWidget other(inFront == OwnBox ? &form : nullptr,
                      inFront == OwnBox ? Qt::Dialog : Qt::Widget);
        QWidget* active = inFront == TheWindow ? static_cast<QWidget*>(&form) : &other;
        active->show();
        active->activateWindow();
        if (!QTest::qWaitForWindowActive(active)) qWarning("window not active");
        QTest::mouseClick(form.runButton, Qt::LeftButton);
        return w.desktop.unseenRunEnds;
    }

  private slots:
    void initTestCase() {
        QCoreApplication::setApplicationName("tolvek_jpg");
        // The session bus is the test's own, so that nothing reaches the user's desktop.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        bus_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (bus_.waitForStarted() && bus_.waitForReadyRead(10000))
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.readLine().trimmed());
    }
    void cleanupTestCase() {
        bus_.kill();
        bus_.waitForFinished();
    }

    void longRunEndedElsewhereIsAnnounced_data() {
        QTest::addColumn<qint64>("longRunMs");
        QTest::addColumn<int>("inFront");
        QTest::addColumn<QStringList>("announced");
        QTest::newRow("long, another window in front")
            << qint64(0) << int(Elsewhere) << QStringList{"переименовать файлы: Переименовано: 2"};
        QTest::newRow("long, window in front") << qint64(0) << int(TheWindow) << QStringList{};
        QTest::newRow("long, its own box in front") << qint64(0) << int(OwnBox) << QStringList{};
        QTest::newRow("short, another window in front")
            << qint64(60000) << int(Elsewhere) << QStringList{};
    }
    void longRunEndedElsewhereIsAnnounced() {
        QFETCH(qint64, longRunMs);
        QFETCH(int, inFront);
        QFETCH(QStringList, announced);
        QCOMPARE(renameWith(longRunMs, inFront), announced);
    }

    void notificationReachesTheService() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) QSKIP("no dbus-daemon for a bus of the test's own");
        // No service: nothing is sent, nothing waits.
        SendDesktopNotification("создать миниатюры", "Миниатюр создано: 3");

        StandInNotifications service;
        QVERIFY(bus.registerObject("/org/freedesktop/Notifications", &service,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(NotificationService));
        SendDesktopNotification("создать миниатюры", "Переименовано: 3; Миниатюр создано: 3");
        QTRY_COMPARE(service.received,
                     QStringList{"tolvek_jpg|tolvek_jpg|создать миниатюры|Переименовано: 3; "
                                 "Миниатюр создано: 3|org.tolvek.tolvek_jpg"});
        bus.unregisterService(NotificationService);
    }
};

QTEST_MAIN(RunNotificationTest)
#include "test_run_notification.moc"
