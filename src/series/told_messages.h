// SPDX-License-Identifier: GPL-3.0-or-later
// The messages a run or a repair has for the user. A report shows the first of them and counts
// the rest, so only those are kept: a run of a million refusals costs what one of fifty does.
#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>

// A list of strings to whatever reads it; what is added goes through the members below.
class ToldMessages : public QStringList {
  public:
    // How many a report lists; the rest are only counted.
    static constexpr qsizetype Listed = 50;

    ToldMessages() = default;
    // Not explicit: a plain list of messages stands wherever these are taken.
    ToldMessages(const QStringList& messages) { *this += messages; }
    ToldMessages(std::initializer_list<QString> messages) {
        for (const QString& message : messages) append(message);
    }
    ToldMessages& operator=(const QStringList& messages) {
        clear();
        untold_ = 0;
        return *this += messages;
    }

    void append(const QString& message) {
        if (size() < Listed)
            QStringList::append(message);
        else
            ++untold_;
    }
    ToldMessages& operator<<(const QString& message) {
        append(message);
        return *this;
    }
    ToldMessages& operator+=(const QStringList& messages) {
        for (const QString& message : messages) append(message);
        return *this;
    }
    ToldMessages& operator+=(const ToldMessages& messages) {
        *this += static_cast<const QStringList&>(messages);
        untold_ += messages.untold_;
        return *this;
    }

    // The messages past those kept.
    qsizetype untold() const { return untold_; }
    // Every message told, listed or not.
    qsizetype told() const { return size() + untold_; }

  private:
    qsizetype untold_ = 0;
};
