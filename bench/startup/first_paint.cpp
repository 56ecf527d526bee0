// Notes when a program's window first shows page content, for bench/startup.sh: it finds the
// top-level window whose _NET_WM_PID is the given process, then looks at the middle half of it
// every few milliseconds until that band holds more than a handful of colours (text has been
// drawn; a window still blank, or showing only its background colour, holds one or two).
//
//   harbex-paint-watch PID
//
// Prints "painted NS" on standard output, NS being CLOCK_MONOTONIC in nanoseconds (the clock of
// node's process.hrtime), and exits 0; exits 1 when nothing is painted within a minute.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unordered_set>

namespace {

constexpr long kPollNs = 10'000'000;
constexpr long long kLimitNs = 60'000'000'000LL;
constexpr std::size_t kPaintedColours = 16;

long long monotonic_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

bool window_pid(Display* display, Window window, Atom pid_atom, unsigned long pid) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool match = false;
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &items, &after, &data) == Success &&
        data && type == XA_CARDINAL && format == 32 && items == 1) {
        match = *reinterpret_cast<unsigned long*>(data) == pid;
    }
    if (data)
        XFree(data);
    return match;
}

// The viewable window below `from` carrying the process id, depth first (the window manager's
// frame sits between the root and the program's own window).
Window find_window(Display* display, Window from, Atom pid_atom, unsigned long pid) {
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, from, &root_return, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(display, children[i], &attrs))
            continue;
        if (attrs.map_state == IsViewable && window_pid(display, children[i], pid_atom, pid)) {
            found = children[i];
        } else {
            found = find_window(display, children[i], pid_atom, pid);
        }
    }
    if (children)
        XFree(children);
    return found;
}

// Whether the middle half of the window holds more than a few colours.
bool painted(Display* display, Window window) {
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(display, window, &attrs) || attrs.map_state != IsViewable ||
        attrs.width < 4 || attrs.height < 4)
        return false;
    const int top = attrs.height / 4;
    XImage* image = XGetImage(display, window, 0, top, static_cast<unsigned>(attrs.width),
                              static_cast<unsigned>(attrs.height / 2), AllPlanes, ZPixmap);
    if (!image)
        return false;
    std::unordered_set<unsigned long> colours;
    for (int y = 0; y < image->height && colours.size() < kPaintedColours; y += 2) {
        for (int x = 0; x < image->width && colours.size() < kPaintedColours; x += 2)
            colours.insert(XGetPixel(image, x, y));
    }
    XDestroyImage(image);
    return colours.size() >= kPaintedColours;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: harbex-paint-watch PID\n");
        return 2;
    }
    const unsigned long pid = std::strtoul(argv[1], nullptr, 10);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "harbex-paint-watch: no display\n");
        return 2;
    }
    // A window that goes away between two looks is not an error here.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    const long long limit = monotonic_ns() + kLimitNs;
    Window window = 0;
    const timespec poll{0, kPollNs};
    while (monotonic_ns() < limit) {
        if (!window)
            window = find_window(display, DefaultRootWindow(display), pid_atom, pid);
        if (window && painted(display, window)) {
            std::printf("painted %lld\n", monotonic_ns());
            std::fflush(stdout);
            XCloseDisplay(display);
            return 0;
        }
        nanosleep(&poll, nullptr);
    }
    XCloseDisplay(display);
    return 1;
}
