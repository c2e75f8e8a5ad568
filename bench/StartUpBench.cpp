// How long the program takes from being started to showing its main window on an X display:
// zelv-start-up-bench PROGRAM [RUNS]. Each run starts the program, waits for the X server to map
// its window and ends it; the times come out one a line, then their median.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

// The window's WM_NAME must equal this title exactly.
constexpr char kTitle[] = "Zelv Chatora";
// Twenty seconds for each run.
constexpr int kPatienceMs = 20'000;

// The requested length counts 32-bit units, so sizeof kTitle (13) asks for up to 52 bytes. A
// longer name that only begins with the title therefore still reads as different.
bool isTheMainWindow(xcb_connection_t* x, xcb_window_t window) {
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        x, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, sizeof kTitle);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(x, cookie, nullptr);
    // No reply, for example because the window has already gone, counts as not the main window.
    if (reply == nullptr) {
        return false;
    }
    const std::string name(static_cast<const char*>(xcb_get_property_value(reply)),
                           static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return name == kTitle;
}

// Waits for the main window to be mapped; false when it is not within the patience.
bool waitForTheMainWindow(xcb_connection_t* x) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    for (;;) {
        // Every queued event is drained before waiting again, and each one is freed.
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            const bool mapped =
                (event->response_type & 0x7F) == XCB_MAP_NOTIFY &&
                isTheMainWindow(x, reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
            std::free(event);
            if (mapped) {
                return true;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Stops when no time is left or when the connection has failed.
        if (left.count() <= 0 || xcb_connection_has_error(x)) {
            return false;
        }
        // Sleeps until the X socket has data or the remaining time runs out; the loop then
        // rechecks both.
        pollfd wait{xcb_get_file_descriptor(x), POLLIN, 0};
        ::poll(&wait, 1, static_cast<int>(left.count()));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: zelv-start-up-bench PROGRAM [RUNS]\n");
        return 2;
    }
    // A RUNS value that is not a number reads as 0 and is raised to 1.
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 10;
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    // Asks the server for map events of the root window's children, which include new top-level
    // windows.
    const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &events);
    // Flushed before the first fork, so the subscription is in place before any child can map a
    // window.
    xcb_flush(x);

    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        // The clock starts before the fork, so the fork and exec are part of the time.
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        // The child runs the program with no arguments. If exec fails it leaves with 127 through
        // _Exit, which runs no exit handlers and does not flush the inherited stdio buffers.
        if (child == 0) {
            ::execl(argv[1], argv[1], static_cast<char*>(nullptr));
            std::_Exit(127);
        }
        // A failed fork (child < 0) counts as a run without a window.
        const bool shown = child > 0 && waitForTheMainWindow(x);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        // Reaping the child ensures each run starts with no earlier copy of the program still
        // running.
        if (child > 0) {
            ::kill(child, SIGTERM);
            ::waitpid(child, nullptr, 0);
        }
        // One failed run ends the whole program with status 1, and no median is printed.
        if (!shown) {
            std::fprintf(stderr, "run %d: no window within %d ms\n", run + 1, kPatienceMs);
            return 1;
        }
        std::printf("run %d: %.1f ms\n", run + 1, ms);
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    // Takes the element at index size/2 of the sorted times; for 10 runs that is index 5, the
    // sixth smallest.
    std::printf("median of %d runs: %.1f ms\n", runs, times[times.size() / 2]);
    xcb_disconnect(x);
    return 0;
}
