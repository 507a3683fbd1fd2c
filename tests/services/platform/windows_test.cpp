#include "services/platform/windows.h"

#include "scoped_env.h"
#include "xvfb_server.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Xlib comes last: its macros (None, Bool, Status) break names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace pv::platform {
namespace {

using Titles = std::vector<std::string>;

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

using pvtest::XvfbServer;

// A client of the test's server that owns a few top-level windows.
class Client {
public:
    explicit Client(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
    ~Client() {
        if (display_) XCloseDisplay(display_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    Display* display() const { return display_; }

    // A mapped window titled through WM_NAME (Latin-1) and, when given, through
    // _NET_WM_NAME (UTF-8).
    Window createWindow(const std::string& latin1Name, const std::string& utf8Name) {
        const Window root = DefaultRootWindow(display_);
        const Window w = XCreateSimpleWindow(display_, root, 0, 0, 50, 40, 0, 0, 0);
        XStoreName(display_, w, latin1Name.c_str());
        if (!utf8Name.empty()) {
            XChangeProperty(display_, w, XInternAtom(display_, "_NET_WM_NAME", False),
                            XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(utf8Name.data()),
                            static_cast<int>(utf8Name.size()));
        }
        XMapWindow(display_, w);
        XSync(display_, False);
        return w;
    }

    // What a window manager keeps on the root window.
    void setClientList(const std::vector<Window>& windows) {
        const std::vector<unsigned long> ids(windows.begin(), windows.end());
        XChangeProperty(display_, DefaultRootWindow(display_),
                        XInternAtom(display_, "_NET_CLIENT_LIST", False), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(ids.data()),
                        static_cast<int>(ids.size()));
        XSync(display_, False);
    }

private:
    Display* display_;
};

Titles sorted(Titles titles) {
    std::sort(titles.begin(), titles.end());
    return titles;
}

TEST(TopLevelWindowTitles, ListsTheWindowsOfARunningDisplay) {
    XvfbServer server;
    ASSERT_TRUE(server.running()) << "no Xvfb display could be started on :91 to :99";
    pvtest::ScopedEnv env;
    env.set("DISPLAY", server.display());
    Client client(server.display());
    ASSERT_NE(client.display(), nullptr);

    EXPECT_EQ(topLevelWindowTitles(), Titles{});

    // Without a window manager: the root's children, UTF-8 title before WM_NAME.
    const Window page = client.createWindow("page-Xy12ab.htm - Editor", "");
    const Window utf8 =
        client.createWindow("plain fallback", "Seite \xc3\xbc \xe2\x80\x93 \xe6\xb8\xac");
    const Window latin1 = client.createWindow("caf\xe9", "");
    client.createWindow("", "");  // untitled: left out
    EXPECT_EQ(sorted(topLevelWindowTitles()),
              sorted({"page-Xy12ab.htm - Editor", "Seite \xc3\xbc \xe2\x80\x93 \xe6\xb8\xac",
                      "caf\xc3\xa9"}));

    // With a window manager's client list, only the listed clients count.
    client.setClientList({page, latin1});
    EXPECT_EQ(sorted(topLevelWindowTitles()), sorted({"page-Xy12ab.htm - Editor", "caf\xc3\xa9"}));
    client.setClientList({utf8});
    EXPECT_EQ(topLevelWindowTitles(), Titles{"Seite \xc3\xbc \xe2\x80\x93 \xe6\xb8\xac"});
}

TEST(TopLevelWindowTitles, EmptyWhenNoDisplayAnswers) {
    int unused = 0;
    for (int n = 200; n < 300 && unused == 0; ++n) {
        if (!exists("/tmp/.X11-unix/X" + std::to_string(n))) unused = n;
    }
    const std::optional<std::string> cases[] = {
        std::nullopt,
        "",
        ":" + std::to_string(unused),
        "127.0.0.1:" + std::to_string(unused),
        // A host name that cannot be looked up: an empty label is refused before
        // any query, so the test asks no name server (an ".invalid" name is
        // still sent to one).
        "no-such..host:0",
        "garbage",
    };
    for (const auto& display : cases) {
        pvtest::ScopedEnv env;
        env.set("DISPLAY", display);
        EXPECT_EQ(topLevelWindowTitles(), Titles{}) << display.value_or("(unset)");
    }
}

}  // namespace
}  // namespace pv::platform
