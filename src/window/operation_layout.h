// SPDX-License-Identifier: GPL-3.0-or-later
// What the operation page shows for each operation index, and the open dialog's choices:
// plain functions, so that the decisions can be checked without a window.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The entries of the operation selector, one per operation of the table, in index order, in
// the program's language.
QStringList OperationEntries();

// The controls that every operation's layout switches (hidden by hideOperationControls).
QStringList OperationControlNames();

struct OperationLayout {
    QStringList shown;  // object names of the operation controls in view
    QString caption;    // prefixLabel
    int width = 292;    // outer window width for setWidthLimit
    bool renameArmed = false;
    QString guide;       // guideText's whole text
    QString guideSteps;  // its lines that must fit the box unwrapped
};

// The layout of operation `index`; nothing for an index the table of operations lacks.
std::optional<OperationLayout> LayoutFor(int index);

// The open dialog's file types: label|pattern pairs, in order.
// "All|*.*|jpg|*.jpg|иконки|*_sm.jpg|txt|*.txt", the labels in the program's language.
QString OpenDialogFilter();

// The filter index the dialog opens with for operation `index`, given the one it last had.
int FilterIndexPreset(int index, int lastFilterIndex);

// The list pattern of the dialog's file type `filterIndex` (from 1); nothing outside 1..4.
std::optional<QString> ListFilterFor(int filterIndex);
