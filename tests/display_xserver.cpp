#include "display_xserver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The test's requests name windows that the programs under test and the
// window manager make and destroy as they please: one gone by the time a
// request about it arrives is no window of theirs to find (the request
// fails and says so), not the end of the test.
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

bool on_path(const char* program) {
    std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

Xserver::Xserver(XserverShape shape) {
    if (!on_path("Xvfb"))
        return;
    int ready[2];
    if (pipe(ready) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        close(ready[0]);
        std::string fd = std::to_string(ready[1]);
        std::string screen =
            std::to_string(shape.width) + "x" + std::to_string(shape.height) + "x24";
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    pollfd p = {ready[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 10000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    if (number.empty())
        return;
    name_ = ":" + number;
    XSetErrorHandler(ignore_x_error);
    display_ = XOpenDisplay(name_.c_str());
    if (display_ && shape.window_manager && on_path("openbox"))
        start_window_manager();
}

void Xserver::start_window_manager() {
    wm_pid_ = fork();
    if (wm_pid_ == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        setenv("DISPLAY", name_.c_str(), 1);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    // It manages the screen once it holds the window manager's selection.
    Atom selection = XInternAtom(display_, "WM_S0", False);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (XGetSelectionOwner(display_, selection) == None) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(wm_pid_, SIGTERM);
            waitpid(wm_pid_, nullptr, 0);
            wm_pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Holding the selection, it may still be starting up, and a window
    // mapped then can stay unmapped for good (a program would wait for it in
    // the video library): it manages windows once it has framed one of ours.
    while (!frames_a_window()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(wm_pid_, SIGTERM);
            waitpid(wm_pid_, nullptr, 0);
            wm_pid_ = -1;
            return;
        }
    }
}

// Maps a small window and waits up to a second for the window manager to
// put it in a frame of its own; the window is gone again either way.
bool Xserver::frames_a_window() {
    Window root = DefaultRootWindow(display_);
    Window probe = XCreateSimpleWindow(display_, root, 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(display_, probe);
    XSync(display_, False);
    bool framed = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (!framed && std::chrono::steady_clock::now() < until) {
        Window root_return, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display_, probe, &root_return, &parent, &children, &count) && children)
            XFree(children);
        framed = parent != 0 && parent != root;
        if (!framed)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XDestroyWindow(display_, probe);
    XSync(display_, False);
    return framed;
}

void Xserver::kill_client(unsigned long window) const {
    XKillClient(display_, window);
    XSync(display_, False);
}

void Xserver::stop_server() {
    if (wm_pid_ > 0) {
        kill(wm_pid_, SIGTERM);
        waitpid(wm_pid_, nullptr, 0);
        wm_pid_ = -1;
    }
    // Its own connection first: closing it later would meet a server that
    // is gone.
    if (display_)
        XCloseDisplay(display_);
    display_ = nullptr;
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

bool Xserver::hold_map_requests() const {
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureRedirectMask);
    XSync(display_, False);
    return true;
}

unsigned long Xserver::focus() const {
    Window focused = 0;
    int revert;
    XGetInputFocus(display_, &focused, &revert);
    return focused == PointerRoot ? 0 : focused;
}

Xserver::~Xserver() {
    if (wm_pid_ > 0) {
        kill(wm_pid_, SIGTERM);
        waitpid(wm_pid_, nullptr, 0);
    }
    if (display_)
        XCloseDisplay(display_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status;
        waitpid(pid_, &status, 0);
    }
}
namespace {

// The viewable window with this title among parent's children and, below a
// window manager's frames, their children.
Window find_below(Display* display, Window parent, const std::string& title, int depth) {
    Window root_return, parent_return, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) && name) {
            if (title == name && XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable)
                found = children[i];
            XFree(name);
        }
        if (!found && depth > 0)
            found = find_below(display, children[i], title, depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

unsigned long Xserver::find_window(const std::string& title) const {
    XSync(display_, False);
    return find_below(display_, DefaultRootWindow(display_), title, wm_pid_ > 0 ? 3 : 0);
}

unsigned long Xserver::wait_for_window(const std::string& title, int timeout_ms) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Window w = find_window(title))
            return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

Picture Xserver::capture(unsigned long window) const {
    Picture p;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window, &attributes))
        return p;
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return p;
    p.width = attributes.width;
    p.height = attributes.height;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Each mask keeps one colour and the fixed shifts suit red in bits 16 to 23, green in
            // 8 to 15 and blue in 0 to 7: 0x123456 gives 18, 52, 86. Pixels are stored row by row,
            // so (x, y) lands at y * width + x.
            unsigned long v = XGetPixel(image, x, y);
            p.pixels.push_back({static_cast<int>((v & image->red_mask) >> 16),
                                static_cast<int>((v & image->green_mask) >> 8),
                                static_cast<int>(v & image->blue_mask)});
        }
    XDestroyImage(image);
    return p;
}

std::string Xserver::wait_until_shows(unsigned long window, const Picture& expected) const {
    std::string diff;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The window is captured at least once, and an empty difference means a match.
    do {
        diff = difference(capture(window), expected);
        if (diff.empty())
            return diff;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return diff;
}

void Xserver::ask_to_close(unsigned long window) const {
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    // Format 32 makes Xlib take the data as longs, here the protocol atom and a time.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &event);
    // No reply is awaited, so without the flush the event could stay in Xlib's output buffer.
    XFlush(display_);
}

void Xserver::type_key(unsigned long window, const char* key) const {
    // The program may take the key, close its window and end before the key
    // is released, so what the program did is the test, not xdotool's status.
    std::string command = "DISPLAY=" + name_ + " xdotool key --window " + std::to_string(window) +
                          " " + key + " >/dev/null 2>&1";
    [[maybe_unused]] int status = std::system(command.c_str());
}

bool Xserver::wait_until_gone(const std::string& title, int timeout_ms) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (find_window(title)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void Xserver::window_size(unsigned long window, int& width, int& height) const {
    XWindowAttributes attributes;
    // Zero by zero is what the caller gets when the window cannot be queried, which resize takes
    // as not yet the wanted size.
    width = height = 0;
    if (XGetWindowAttributes(display_, window, &attributes)) {
        width = attributes.width;
        height = attributes.height;
    }
}

bool Xserver::resize(unsigned long window, int width, int height) const {
    // At the top left, so that the whole window stays on the screen to be read.
    XMoveResizeWindow(display_, window, 0, 0, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    XSync(display_, False);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        int w, h;
        window_size(window, w, h);
        if (w == width && h == height)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
