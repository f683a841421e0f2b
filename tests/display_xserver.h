// An X server of a test's own (Xvfb on a display number it picks itself) and
// what the display tests do with the windows on it. Kept apart from the
// tests because the X headers' names clash with the test framework's.
#pragma once

#include "display_picture.h"

#include <string>

bool on_path(const char* program);

struct _XDisplay;

// The screen's size, and whether a window manager (openbox) runs on it.
struct XserverShape {
    int width = 1600, height = 1200;
    bool window_manager = false;
};

class Xserver {
  public:
    explicit Xserver(XserverShape shape = {});
    ~Xserver();
    Xserver(const Xserver&) = delete;
    Xserver& operator=(const Xserver&) = delete;

    bool running() const { return display_ != nullptr; }
    // Whether the window manager asked for runs and manages the screen.
    bool managed() const { return wm_pid_ > 0; }
    const std::string& name() const { return name_; }

    // The top-level window with this title that is on the screen, or 0.
    unsigned long find_window(const std::string& title) const;
    unsigned long wait_for_window(const std::string& title, int timeout_ms = 5000) const;
    // Waits until no window with this title is on the screen.
    bool wait_until_gone(const std::string& title, int timeout_ms = 5000) const;
    void window_size(unsigned long window, int& width, int& height) const;
    // Resizes the window as a user dragging its frame would (moving it to the
    // top left corner), and waits until the server has it at that size.
    bool resize(unsigned long window, int width, int height) const;
    Picture capture(unsigned long window) const;
    // Polls the window until it shows the picture; the last difference.
    std::string wait_until_shows(unsigned long window, const Picture& expected) const;
    // What a window manager sends when the user clicks the close button.
    void ask_to_close(unsigned long window) const;
    // A key typed into the window (sent to it as the keyboard would).
    void type_key(unsigned long window, const char* key) const;

    // Ends the connection of the client that made the window, as xkill does.
    void kill_client(unsigned long window) const;
    // The X server goes away, its clients' connections with it (this one's
    // too: nothing more can be asked of it).
    void stop_server();
    // The window that has the keyboard focus (a client's top-level window
    // under a window manager), or 0.
    unsigned long focus() const;
    // From now on the requests to map a window come to this connection,
    // as to a window manager, and are never answered: no window is mapped.
    bool hold_map_requests() const;

  private:
    int pid_ = -1;
    int wm_pid_ = -1;

    void start_window_manager();
    bool frames_a_window();
    std::string name_;
    _XDisplay* display_ = nullptr; // the X headers' Display
};
