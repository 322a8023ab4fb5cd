#include "window/native_title.h"

#include <dlfcn.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The few X protocol calls needed, looked up in the X client library that Qt's platform
// plugin has already loaded, so the program takes no link dependency of its own on it.
struct AtomCookie {
    unsigned int sequence;
};
struct AtomReply {
    std::uint8_t response_type;
    std::uint8_t pad0;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint32_t atom;
};
struct VoidCookie {
    unsigned int sequence;
};

using InternAtom = AtomCookie (*)(void*, std::uint8_t, std::uint16_t, const char*);
using InternAtomReply = AtomReply* (*)(void*, AtomCookie, void**);
using ChangeProperty = VoidCookie (*)(void*, std::uint8_t, std::uint32_t, std::uint32_t,
                                      std::uint32_t, std::uint8_t, std::uint32_t, const void*);
using Flush = int (*)(void*);

constexpr std::uint8_t PropModeReplace = 0;
constexpr std::uint32_t AtomString = 31;
constexpr std::uint32_t AtomWmIconName = 37;
constexpr std::uint32_t AtomWmName = 39;

template <class F>
F lookup(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_DEFAULT, name));
}

}  // namespace

void ClearNativeTitle(QWidget* window) {
#if QT_CONFIG(xcb)
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return;
    const auto internAtom = lookup<InternAtom>("xcb_intern_atom");
    const auto internAtomReply = lookup<InternAtomReply>("xcb_intern_atom_reply");
    const auto changeProperty = lookup<ChangeProperty>("xcb_change_property");
    const auto flush = lookup<Flush>("xcb_flush");
    if (!internAtom || !internAtomReply || !changeProperty || !flush) return;

    void* connection = x11->connection();
    const auto atom = [&](const char* name) -> std::uint32_t {
        AtomReply* reply = internAtomReply(
            connection,
            internAtom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const std::uint32_t value = reply ? reply->atom : 0;
        std::free(reply);
        return value;
    };
    const std::uint32_t utf8String = atom("UTF8_STRING");
    const auto native = static_cast<std::uint32_t>(window->winId());
    for (const std::uint32_t property : {AtomWmName, AtomWmIconName})
        changeProperty(connection, PropModeReplace, native, property, AtomString, 8, 0, "");
    for (const char* name : {"_NET_WM_NAME", "_NET_WM_ICON_NAME"}) {
        if (const std::uint32_t property = atom(name); property && utf8String)
            changeProperty(connection, PropModeReplace, native, property, utf8String, 8, 0, "");
    }
    flush(connection);
#else
    Q_UNUSED(window);
#endif
}
