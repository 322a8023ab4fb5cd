// SPDX-License-Identifier: GPL-3.0-or-later
// A request to end the program from outside (SIGTERM from a logout or `kill`, SIGINT from the
// terminal, SIGHUP when the terminal goes) closes the window as its close button would, so
// that the settings are written as on any other close.
#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

class ClosingSignals : public QObject {
    Q_OBJECT
  public:
    // Catches the three signals for `window` while this object lives; one object at a time.
    explicit ClosingSignals(QWidget& window);
    ~ClosingSignals() override;

  private:
    void closeWindow();

    QWidget& window_;
    QSocketNotifier* notifier_ = nullptr;
};
