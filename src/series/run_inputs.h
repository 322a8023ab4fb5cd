// SPDX-License-Identifier: GPL-3.0-or-later
// What the window's controls give a run: the folder, the series' names and the thumbnails'
// settings, as the planners, the engine and the thumbnail pass read them.
#pragma once

#include <QString>

// What the window's controls hold at the moment of a run.
struct RunInputs {
    QString Ed_putch;
    QString Ed_name;
    QString Ed_change;
    QString Ed_new;
    QString Ed_num = QStringLiteral("1");
    bool CheckBox1 = true;  // reserve before
    QString Ed_volW;
    QString Ed_volH;
    QString CB_type = QStringLiteral(".jpg");
    QString Ed_label = QStringLiteral("_sm");
    QString Ed_Quality = QStringLiteral("75");
    bool CB_max_W = true;
    bool CB_max_H = false;
    // The delete operations move what they remove to the desktop's trash where it has one.
    bool deleteToTrash = true;
};
