/*
 * Collects window titles from an X server in three steps: probe the display, open it, then ask
 * each screen for its windows and each window for its name. The probe comes first because
 * XOpenDisplay takes no time limit for a remote host that stays silent. TitleReader borrows the
 * open connection and keeps the two atoms that title lookups need, so it is of use only until
 * XCloseDisplay. Buffers handed out by Xlib are freed in the function that asked for them, after
 * their content is copied.
 */
#include "services/platform/windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pv::platform {
namespace {

// The wait applies to each address of the host in turn, so a name with two silent addresses can
// take 3000 ms.
constexpr int kProbeMillis = 1500;
// Counted in 32-bit units, as XGetWindowProperty does: 65536 units are 256 KiB of text or 65536
// window ids. A longer property is cut there.
constexpr long kMaxPropertyLongs = 1 << 16;

// A window can vanish between listing and asking for its name; that error must
// not end the program, as Xlib's default handler would.
int ignoreXError(Display*, XErrorEvent*) {
    // Xlib ignores this value. The failed request still shows in the result of the call that made
    // it, so a vanished window ends up with an empty title.
    return 0;
}

// True unless DISPLAY names a TCP host that does not accept a connection within
// the probe time. Local displays are left to XOpenDisplay, which fails at once
// when no server listens.
bool displayReachable(const std::string& name) {
    std::string spec = name;
    if (const std::size_t slash = spec.find('/'); slash != std::string::npos) {
        if (spec[0] == '/') return true;  // a socket path
        spec = spec.substr(slash + 1);    // "tcp/host:0"
    }
    // The last colon counts, because an IPv6 host has colons of its own: "[::1]:0" gives the host
    // "[::1]" and the number 0.
    const std::size_t colon = spec.rfind(':');
    if (colon == std::string::npos) return false;
    std::string host = spec.substr(0, colon);
    if (host.empty() || host == "unix") return true;
    if (host.back() == ':') return true;  // DECnet "host::0"; let Xlib decide
    if (host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // atoi stops at the dot before the screen number: "host:10.0" gives 10 and so port 6010.
    const int number = std::atoi(spec.c_str() + colon + 1);
    const std::string port = std::to_string(6000 + number);

    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
    bool reachable = false;
    for (const addrinfo* a = found; a && !reachable; a = a->ai_next) {
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            reachable = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int err = 0;
            socklen_t len = sizeof err;
            // A socket also turns writable when the connection is refused, so SO_ERROR has to be 0
            // as well before the host counts as reachable.
            reachable = ::poll(&p, 1, kProbeMillis) == 1 &&
                        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return reachable;
}

// A Latin-1 byte is its own code point, so one from 0x80 up takes exactly two bytes in UTF-8: 0xE9
// becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
std::string latin1ToUtf8(const unsigned char* text, std::size_t length) {
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = text[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

class TitleReader {
public:
    explicit TitleReader(Display* display)
        : display_(display),
          netWmName_(XInternAtom(display, "_NET_WM_NAME", False)),
          utf8_(XInternAtom(display, "UTF8_STRING", False)) {}

    std::string title(Window window) const {
        std::string text;
        if (readProperty(window, netWmName_, utf8_, 8, &text)) return text;
        XTextProperty prop{};
        if (!XGetWMName(display_, window, &prop) || !prop.value) return {};
        if (prop.format == 8 && prop.encoding == XA_STRING) {
            text = latin1ToUtf8(prop.value, prop.nitems);
        } else if (prop.format == 8 && prop.encoding == utf8_) {
            text.assign(reinterpret_cast<const char*>(prop.value), prop.nitems);
        } else {
            // Other encodings, such as compound text, are left to Xlib. A positive result counts
            // characters it could not convert and still comes with a list, hence >= Success; only
            // the first string is used.
            char** list = nullptr;
            int count = 0;
            if (Xutf8TextPropertyToTextList(display_, &prop, &list, &count) >= Success && list &&
                count > 0) {
                text = list[0];
            }
            if (list) XFreeStringList(list);
        }
        XFree(prop.value);
        return text;
    }

    // The windows the manager lists as clients, or false when it keeps no list.
    bool clientList(Window root, std::vector<Window>* windows) const {
        // True asks for the atom only if it already exists on the server; None then means that no
        // program has ever named such a list.
        const Atom atom = XInternAtom(display_, "_NET_CLIENT_LIST", True);
        if (atom == None) return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, root, atom, 0, kMaxPropertyLongs, False, XA_WINDOW, &type,
                               &format, &count, &after, &data) != Success) {
            return false;
        }
        // A list with no windows still counts as a list, so the caller does not fall back to the
        // root's children for it.
        const bool ok = data && type == XA_WINDOW && format == 32;
        if (ok) {
            // Format 32 properties arrive as longs, whatever the platform's width.
            const auto* ids = reinterpret_cast<const unsigned long*>(data);
            windows->assign(ids, ids + count);
        }
        if (data) XFree(data);
        return ok;
    }

private:
    bool readProperty(Window window, Atom property, Atom wantedType, int wantedFormat,
                      std::string* text) const {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window, property, 0, kMaxPropertyLongs, False, wantedType,
                               &type, &format, &count, &after, &data) != Success) {
            return false;
        }
        // A missing property also returns Success, with type None, and one of another type comes
        // back without its content, so the type decides here.
        const bool ok = data && type == wantedType && format == wantedFormat;
        if (ok) text->assign(reinterpret_cast<const char*>(data), count);
        if (data) XFree(data);
        return ok;
    }

    Display* display_;
    Atom netWmName_;
    Atom utf8_;
};

}  // namespace

std::vector<std::string> topLevelWindowTitles() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name || !displayReachable(name)) return {};

    // The handler is process-wide: it is set before the display is opened and put back only after
    // it is closed, so that it covers every request in between.
    const XErrorHandler previous = XSetErrorHandler(ignoreXError);
    std::vector<std::string> titles;
    if (Display* display = XOpenDisplay(name)) {
        const TitleReader reader(display);
        for (int screen = 0; screen < ScreenCount(display); ++screen) {
            const Window root = RootWindow(display, screen);
            std::vector<Window> windows;
            if (!reader.clientList(root, &windows)) {
                Window rootReturn = 0;
                Window parent = 0;
                Window* children = nullptr;
                unsigned int count = 0;
                if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) &&
                    children) {
                    windows.assign(children, children + count);
                }
                if (children) XFree(children);
            }
            for (const Window window : windows) {
                std::string title = reader.title(window);
                if (!title.empty()) titles.push_back(std::move(title));
            }
        }
        XCloseDisplay(display);
    }
    XSetErrorHandler(previous);
    return titles;
}

}  // namespace pv::platform
