/*
 * Asks other programs' top-level X11 windows whose titles contain a given text to close, one at a
 * time, each by a WM_DELETE_WINDOW client message. Xlib is opened with dlopen at run time and its
 * functions are looked up into the Xlib struct, which closes the library when it goes out of
 * scope. close_x11_windows_titled lists the windows through top_level_windows, reads titles
 * through property, and after each request polls the window list until that window is gone or
 * close_wait_ms has passed.
 */
#include "room/killit.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QThread>

#include <dlfcn.h>

namespace ktv::desk {

namespace {

// The few Xlib calls needed, taken from the X library the display already
// uses at run time, so building needs no X development files.
using Display = struct _XDisplay;
using Window = unsigned long;
using Atom = unsigned long;

// Laid out like Xlib's XClientMessageEvent so that XSendEvent finds each field at the offset it
// expects; l holds the five data items of format 32, each in a long.
struct ClientMessage
{
    int type;
    unsigned long serial;
    int send_event;
    Display *display;
    Window window;
    Atom message_type;
    int format;
    long l[5];
};
union Event
{
    int type;
    ClientMessage client;
    long pad[24];
};

constexpr int client_message_type = 33;
constexpr Atom any_property_type = 0;
constexpr int success = 0;

struct Xlib
{
    void *handle = nullptr;
    Display *(*open_display)(const char *) = nullptr;
    int (*close_display)(Display *) = nullptr;
    Window (*default_root)(Display *) = nullptr;
    Atom (*intern_atom)(Display *, const char *, int) = nullptr;
    int (*get_window_property)(Display *, Window, Atom, long, long, int, Atom, Atom *, int *, unsigned long *,
                               unsigned long *, unsigned char **) = nullptr;
    int (*query_tree)(Display *, Window, Window *, Window *, Window **, unsigned int *) = nullptr;
    int (*send_event)(Display *, Window, int, long, Event *) = nullptr;
    int (*sync)(Display *, int) = nullptr;
    int (*free)(void *) = nullptr;

    // Any missing symbol makes the whole load fail. The handle stays set even then, so the
    // destructor still releases the library.
    bool load()
    {
        handle = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return false;
        auto get = [this](auto &fn, const char *name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
            return fn != nullptr;
        };
        return get(open_display, "XOpenDisplay") && get(close_display, "XCloseDisplay")
               && get(default_root, "XDefaultRootWindow") && get(intern_atom, "XInternAtom")
               && get(get_window_property, "XGetWindowProperty") && get(query_tree, "XQueryTree")
               && get(send_event, "XSendEvent") && get(sync, "XSync") && get(free, "XFree");
    }
    ~Xlib()
    {
        if (handle)
            dlclose(handle);
    }
};

/** The property's bytes, or null when the window has none. */
QByteArray property(const Xlib &x, Display *d, Window w, Atom name, Atom type = any_property_type)
{
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    // Reads from offset 0 up to 1 << 20 units of 32 bits, without deleting the property; a failed
    // call or no data gives a null array.
    if (x.get_window_property(d, w, name, 0, 1 << 20, 0, type, &actual, &format, &items, &after, &data) != success
        || !data)
        return QByteArray();
    // For format 32 Xlib hands back each item in a long, so 3 items of format 32 take 3 *
    // sizeof(long) bytes (24 on a 64-bit system), while 5 items of format 8 take 5 bytes.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(items) * (format / 8 == 4 ? sizeof(long) : format / 8));
    x.free(data);
    // A property that exists but is empty comes back as an empty, non-null array, so callers can
    // tell it from a missing one with isNull().
    return bytes.isEmpty() ? QByteArray("") : bytes;
}

/** The top-level windows: the window manager's client list, or the root's children without one. */
QList<Window> top_level_windows(const Xlib &x, Display *d, Window root, Atom client_list)
{
    QList<Window> windows;
    const QByteArray managed = property(x, d, root, client_list);
    if (!managed.isEmpty()) {
        const auto *ids = reinterpret_cast<const long *>(managed.constData());
        for (qsizetype i = 0; i < managed.size() / qsizetype(sizeof(long)); ++i)
            windows.append(Window(ids[i]));
    } else {
        // No window manager: the children of the root are the top-level windows.
        Window root_back = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (x.query_tree(d, root, &root_back, &parent, &children, &count) && children) {
            for (unsigned int i = 0; i < count; ++i)
                windows.append(children[i]);
            x.free(children);
        }
    }
    return windows;
}

}  // namespace

int close_x11_windows_titled(const QString &text)
{
    // Windows of other programs live on the X display named by DISPLAY.
    if (qEnvironmentVariableIsEmpty("DISPLAY") || text.isEmpty())
        return 0;
    Xlib x;
    if (!x.load())
        return 0;
    Display *d = x.open_display(nullptr);
    if (!d)
        return 0;
    const Window root = x.default_root(d);
    // only_if_exists is 0, so each atom is made on the server if it does not exist yet.
    const Atom client_list = x.intern_atom(d, "_NET_CLIENT_LIST", 0);
    const Atom net_wm_name = x.intern_atom(d, "_NET_WM_NAME", 0);
    const Atom wm_name = x.intern_atom(d, "WM_NAME", 0);
    const Atom protocols = x.intern_atom(d, "WM_PROTOCOLS", 0);
    const Atom delete_window = x.intern_atom(d, "WM_DELETE_WINDOW", 0);

    QList<Window> windows = top_level_windows(x, d, root, client_list);

    int asked = 0;
    for (Window w : std::as_const(windows)) {
        // The UTF-8 _NET_WM_NAME comes first; only a window without that property falls back to
        // WM_NAME, read in the local encoding.
        QByteArray title = property(x, d, w, net_wm_name);
        QString name = QString::fromUtf8(title);
        if (title.isNull()) {
            title = property(x, d, w, wm_name);
            name = QString::fromLocal8Bit(title);
        }
        if (!name.contains(text, Qt::CaseSensitive))
            continue;
        Event event{};
        event.client.type = client_message_type;
        event.client.window = w;
        event.client.message_type = protocols;
        event.client.format = 32;
        event.client.l[0] = long(delete_window);
        event.client.l[1] = 0;  // CurrentTime
        // Propagation is off and the event mask is 0, so the event goes to the client that made
        // the window; XSync then makes sure the server has it before the wait begins.
        x.send_event(d, w, 0, 0, &event);
        x.sync(d, 0);
        ++asked;
        // Wait until the window has handled the request and is gone, with
        // events flowing; a window that hangs is given up after a while.
        const QDeadlineTimer deadline(close_wait_ms);
        // The window list is fetched again on each pass, and events keep being handled; with a 10
        // ms sleep per pass, at most about 300 passes fit in 3000 ms.
        while (top_level_windows(x, d, root, client_list).contains(w) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(10);
        }
    }
    x.close_display(d);
    return asked;
}

}  // namespace ktv::desk
