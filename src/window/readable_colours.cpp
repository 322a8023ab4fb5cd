// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/readable_colours.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <cmath>
#include <initializer_list>

#include "window/main_window.h"

namespace {

double channel(double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableShade(const QColor& wanted, const QColor& background) {
    if (ContrastRatio(wanted, background) >= MinTextContrast) return wanted;
    // Away from the background: darker on a light one, lighter on a dark one, keeping the hue.
    const bool darker = luminance(background) > 0.18;
    const QColor hsl = wanted.toHsl();
    for (int step = 1; step <= 100; ++step) {
        const double lightness = darker
                                     ? hsl.lightnessF() * (1.0 - step / 100.0)
                                     : hsl.lightnessF() + (1.0 - hsl.lightnessF()) * step / 100.0;
        const QColor shade =
            QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(lightness)).toRgb();
        if (ContrastRatio(shade, background) >= MinTextContrast) return shade;
    }
    return darker ? QColor(Qt::black) : QColor(Qt::white);
}

void PairTextWithBackground(QWidget* widget, QPalette::ColorRole backgroundRole,
                            QPalette::ColorRole textRole) {
    QPalette palette = widget->palette();
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor background = palette.color(group, backgroundRole);
        const QColor own = palette.color(group, textRole);
        QColor text = own;
        if (ContrastRatio(own, background) < MinTextContrast)
            text = ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background)
                       ? QColor(Qt::black)
                       : QColor(Qt::white);
        // Disabled text is meant to recede; it keeps the side of the background it reads on.
        if (group == QPalette::Disabled && text != own)
            text = ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background)
                       ? QColor(64, 64, 64)
                       : QColor(192, 192, 192);
        palette.setColor(group, textRole, text);
    }
    widget->setPalette(palette);
}

void PairFormTextWithBackgrounds(MainWindow& form) {
    // The form fixes light backgrounds but leaves their text to the desktop's palette, whose
    // text is light in a dark theme: white on yellow or light grey.
    PairTextWithBackground(&form, QPalette::Window, QPalette::WindowText);
    for (QWidget* panel :
         std::initializer_list<QWidget*>{form.operationPanel, form.listFilterLabel})
        PairTextWithBackground(panel, QPalette::Window, QPalette::WindowText);
    for (QWidget* box :
         std::initializer_list<QWidget*>{form.referenceNameEdit, form.guideText, form.suffixEdit,
                                         form.qualityEdit, form.warningText, form.folderEdit})
        PairTextWithBackground(box, QPalette::Base, QPalette::Text);
    // The style paints the pages' pane in the palette's button colour, dark in a dark theme:
    // the pages show the window's own colour instead, as the form has it.
    for (int page = 0; page < form.pages->count(); ++page)
        form.pages->widget(page)->setAutoFillBackground(true);
    // The chosen tab is drawn in the window's colour, the others in the button's, all with the
    // one text colour: the others are given the window's light colour too.
    QTabBar* tabs = form.pages->tabBar();
    QPalette tabColours = tabs->palette();
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        tabColours.setColor(group, QPalette::Button, tabColours.color(group, QPalette::Window));
    tabs->setPalette(tabColours);
    PairTextWithBackground(tabs, QPalette::Button, QPalette::WindowText);
    const auto shade = [](QWidget* widget, QPalette::ColorRole background,
                          QPalette::ColorRole text) {
        QPalette palette = widget->palette();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(
                group, text,
                ReadableShade(palette.color(group, text), palette.color(group, background)));
        widget->setPalette(palette);
    };
    shade(form.deleteButton, QPalette::Button, QPalette::ButtonText);
    shade(form.deleteLabel, QPalette::Window, QPalette::WindowText);
}
