// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/native_title.h"

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

// Replaces a window's X11 title properties over Qt's own XCB connection, with text that is not
// empty yet shows nothing. The old Latin-1 pair and the UTF-8 _NET_WM pair are both written, as a
// window manager may read either. Where there is no X11 connection, nothing is changed.
QByteArray InvisibleTitle() { return QByteArrayLiteral("\xE2\x80\x8B"); }

QByteArray InvisibleLatin1Title() { return QByteArrayLiteral(" "); }

void ClearNativeTitle(QWidget* window) {
#if QT_CONFIG(xcb)
    // Null when Qt runs on another platform plugin, such as Wayland, even in a build with xcb.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;

    const auto atom = [connection](const char* name) -> xcb_atom_t {
        const auto cookie =
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        // Waits for the server's answer. A failed request gives null, which becomes XCB_ATOM_NONE;
        // the reply is the caller's to free.
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return value;
    };
    const auto native = static_cast<xcb_window_t>(window->winId());
    const auto set = [connection, native](xcb_atom_t property, xcb_atom_t type,
                                          const QByteArray& text) {
        // The 8 is the bits per element, so the length counts bytes: three for the zero-width
        // space.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, native, property, type, 8,
                            static_cast<std::uint32_t>(text.size()), text.constData());
    };
    for (const xcb_atom_t property : {XCB_ATOM_WM_NAME, XCB_ATOM_WM_ICON_NAME})
        set(property, XCB_ATOM_STRING, InvisibleLatin1Title());
    const xcb_atom_t utf8String = atom("UTF8_STRING");
    for (const char* name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"}) {
        const xcb_atom_t property = atom(name);
        if (property != XCB_ATOM_NONE && utf8String != XCB_ATOM_NONE)
            set(property, utf8String, InvisibleTitle());
    }
    // xcb only queues requests; without the flush they could still be waiting when the window is
    // mapped.
    xcb_flush(connection);
#else
    Q_UNUSED(window);
#endif
}
