// The X server as the window sees it past the video library. The X library
// itself is the one the video library loaded; nothing here loads it.
#include "platform/display/private/x11_host.h"

#include "platform/util/process.h"
#include "platform/util/signals.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A socket of the server's, connected without blocking; -1 when there is
// none to connect to.
int connect_unix(int number) {
    std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    // As the X library tries them: the abstract name first, then the file.
    for (bool abstract : {true, false}) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::size_t at = abstract ? 1 : 0;
        std::memcpy(address.sun_path + at, path.data(), path.size());
        auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + path.size() +
                                             (abstract ? 0 : 1));
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 ||
            errno == EINPROGRESS || errno == EAGAIN)
            return fd;
        close(fd);
    }
    return -1;
}

int connect_tcp(const std::string& host, int number) {
    addrinfo hints = {};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string port = std::to_string(6000 + number);
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

// Waits until fd has events or the deadline passes, handling a signal that
// asks the program to end; false when the time ran out or a signal came
// that was not handled.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p[2] = {{fd, events, 0}, {termination_fd(), POLLIN, 0}};
        int r = poll(p, p[1].fd >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (termination_signal()) {
            termination_check();
            return false;
        }
        if (r > 0 && p[0].revents != 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

// The X library's functions used here, from the copy already loaded.
struct XlibFunctions {
    using Handler = int (*)(Display*);
    using ExitHandler = void (*)(Display*, void*);
    Handler (*set_io_error_handler)(Handler) = nullptr;
    void (*set_io_error_exit_handler)(Display*, ExitHandler, void*) = nullptr;
    Atom (*intern_atom)(Display*, const char*, Bool) = nullptr;
    int (*change_property)(Display*, Window, Atom, Atom, int, int, const unsigned char*,
                           int) = nullptr;
    int (*map_raised)(Display*, Window) = nullptr;
    int (*flush)(Display*) = nullptr;
};

bool xlib(XlibFunctions& f) {
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return false;
    f.set_io_error_handler =
        reinterpret_cast<decltype(f.set_io_error_handler)>(dlsym(library, "XSetIOErrorHandler"));
    f.set_io_error_exit_handler = reinterpret_cast<decltype(f.set_io_error_exit_handler)>(
        dlsym(library, "XSetIOErrorExitHandler"));
    f.intern_atom = reinterpret_cast<decltype(f.intern_atom)>(dlsym(library, "XInternAtom"));
    f.change_property =
        reinterpret_cast<decltype(f.change_property)>(dlsym(library, "XChangeProperty"));
    f.map_raised = reinterpret_cast<decltype(f.map_raised)>(dlsym(library, "XMapRaised"));
    f.flush = reinterpret_cast<decltype(f.flush)>(dlsym(library, "XFlush"));
    dlclose(library);
    return f.set_io_error_handler && f.intern_atom && f.change_property && f.map_raised && f.flush;
}

// The window's X display and window, when it is one of X's.
bool x11_of(SDL_Window* window, Display*& display, Window& x_window) {
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return false;
    auto info_of =
        reinterpret_cast<decltype(&SDL_GetWindowWMInfo)>(dlsym(library, "SDL_GetWindowWMInfo"));
    dlclose(library);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!info_of || !info_of(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    x_window = info.info.x11.window;
    return true;
}

// A handler of the X library takes no argument of ours, so what a lost
// connection calls is the process's display_lost.
int on_io_error(Display*) {
    const ProcessHook& lost = process.display_lost;
    if (lost.call)
        lost.call(lost.context);
    return 0;
}

void go_on(Display*, void*) {}

} // namespace

bool x11_server_answers(const std::string& display, int timeout_ms, std::string& why) {
    std::size_t colon = display.rfind(':');
    if (colon == std::string::npos || display[0] == '/')
        return true;
    std::string host = display.substr(0, colon);
    const char* digits = display.c_str() + colon + 1;
    char* end = nullptr;
    long number = std::strtol(digits, &end, 10);
    if (end == digits || number < 0 || number > 59535 || host.find('/') != std::string::npos)
        return true;
    // A server that cannot be reached at all is the X library's to report.
    int fd = host.empty() || host == "unix" ? connect_unix(static_cast<int>(number))
                                            : connect_tcp(host, static_cast<int>(number));
    if (fd < 0)
        return true;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // The connection's first request, in this machine's byte order, without
    // authorisation: any reply, a refusal too, shows that the server answers.
    const unsigned char order = std::endian::native == std::endian::little ? 'l' : 'B';
    const unsigned char setup[12] = {order, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    bool answered = false;
    if (wait_for(fd, POLLOUT, deadline)) {
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0 || send(fd, setup, sizeof setup, MSG_NOSIGNAL) != sizeof setup) {
            close(fd);
            return true;
        }
        answered = wait_for(fd, POLLIN, deadline);
    }
    close(fd);
    if (!answered)
        why = "the X server at " + display + " did not answer within " +
              std::to_string(timeout_ms / 1000) + " seconds";
    return answered;
}

bool x11_show_without_focus(SDL_Window* window) {
    Display* display;
    Window x_window;
    XlibFunctions f;
    if (!x11_of(window, display, x_window) || !xlib(f))
        return false;
    long never = 0;
    Atom user_time = f.intern_atom(display, "_NET_WM_USER_TIME", False);
    f.change_property(display, x_window, user_time, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&never), 1);
    f.map_raised(display, x_window);
    f.flush(display);
    return true;
}

void x11_when_lost(SDL_Window* window, void (*lost)(void* context), void* context) {
    Display* display;
    Window x_window;
    XlibFunctions f;
    if (!x11_of(window, display, x_window) || !xlib(f))
        return;
    process.display_lost = ProcessHook{lost, context};
    f.set_io_error_handler(on_io_error);
    if (f.set_io_error_exit_handler)
        f.set_io_error_exit_handler(display, go_on, nullptr);
}
