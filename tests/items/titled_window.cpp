// A stand-in for an editor's window that outlives the editor's process: opens a
// top-level window titled argv[1] on $DISPLAY, creates the file argv[2] once the
// window is mapped, and closes the window and ends when the file argv[3]
// appears (or after a minute, so a failed test leaves nothing running).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <chrono>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 3;
    const std::string title = argv[1];
    const Window w =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 40, 30, 0, 0, 0);
    XStoreName(display, w, title.c_str());
    XChangeProperty(display, w, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XMapWindow(display, w);
    XSync(display, False);
    std::ofstream(argv[2]) << "up\n";
    struct stat st {};
    for (int i = 0; i < 3000 && ::stat(argv[3], &st) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    XDestroyWindow(display, w);
    XCloseDisplay(display);
    return 0;
}
