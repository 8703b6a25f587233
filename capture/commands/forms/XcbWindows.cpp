/*
 * Lists the desktop's windows with their pids and titles and brings one of them forward, over an
 * X11 connection held for the object's lifetime. The nested Connection keeps the xcb handle and
 * the root window and wraps the atom and property requests, each of which waits for the server's
 * reply. TopLevelWindows builds its result from these, and Activate sends its requests over the
 * same connection. DesktopWindows turns a missing display into a null pointer, which
 * AnalysisHandOver accepts.
 */
#include "capture/commands/forms/XcbWindows.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <xcb/xcb.h>

namespace capture::commands {

namespace {

// Owns a reply that xcb allocated with malloc, hence free rather than delete. Keep it as a local
// and do not copy it: each copy would free the same pointer.
template <typename T> struct Freed {
    T* p;
    ~Freed() { std::free(p); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

} // namespace

struct XcbWindows::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;

    xcb_atom_t atom(const char* name) {
        // The 0 lets the server create an unknown atom, so XCB_ATOM_NONE comes back only when the
        // request itself failed.
        Freed<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr)};
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    // A property's value; empty when the window has none of that type.
    std::string property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
        // The length counts 32-bit units, so at most 65536 * 4 = 262144 bytes are read. A property
        // of another type comes back with that type but no data, which also ends as an empty
        // string.
        Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, name, type, 0, 1 << 16), nullptr)};
        if (!reply || reply->type == XCB_ATOM_NONE)
            return {};
        const auto* data = static_cast<const char*>(xcb_get_property_value(reply.p));
        const int length = xcb_get_property_value_length(reply.p);
        return std::string(data, data + length);
    }
};

XcbWindows::XcbWindows(const std::string& display) : m_x(std::make_unique<Connection>()) {
    int screen = 0;
    m_x->c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen);
    if (!m_x->c || xcb_connection_has_error(m_x->c)) {
        // xcb_connect returns an object even on failure, and it must still be disconnected. The
        // destructor does not run when the constructor throws, so this is done here.
        if (m_x->c)
            xcb_disconnect(m_x->c);
        throw std::runtime_error("No X11 display to reach");
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_x->c));
    // Steps to the display's default screen: for ":0.1" screen is 1 and the iterator advances
    // once.
    for (int i = 0; i < screen && it.rem; ++i)
        xcb_screen_next(&it);
    m_x->root = it.data->root;
}

XcbWindows::~XcbWindows() {
    xcb_disconnect(m_x->c);
}

std::vector<TopWindow> XcbWindows::TopLevelWindows() {
    Connection& x = *m_x;
    std::vector<xcb_window_t> ids;
    const std::string clients = x.property(x.root, x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    if (!clients.empty()) {
        // The property arrives as raw bytes holding 32-bit ids: 12 bytes give three windows.
        ids.resize(clients.size() / sizeof(xcb_window_t));
        std::memcpy(ids.data(), clients.data(), ids.size() * sizeof(xcb_window_t));
    } else {
        // Without a client list from a window manager, the root's direct children stand in.
        Freed<xcb_query_tree_reply_t> tree{
            xcb_query_tree_reply(x.c, xcb_query_tree(x.c, x.root), nullptr)};
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree.p);
            ids.assign(children, children + xcb_query_tree_children_length(tree.p));
        }
    }
    const xcb_atom_t pidAtom = x.atom("_NET_WM_PID");
    const xcb_atom_t nameAtom = x.atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = x.atom("UTF8_STRING");
    std::vector<TopWindow> windows;
    for (const xcb_window_t id : ids) {
        TopWindow w;
        w.id = id;
        const std::string pid = x.property(id, pidAtom, XCB_ATOM_CARDINAL);
        // A missing or short property leaves pid at 0, which FindAnalysisWindow never matches.
        if (pid.size() >= sizeof(uint32_t)) {
            uint32_t value = 0;
            std::memcpy(&value, pid.data(), sizeof value);
            w.pid = pid_t(value);
        }
        w.title = x.property(id, nameAtom, utf8);
        if (w.title.empty())
            w.title = x.property(id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        windows.push_back(std::move(w));
    }
    return windows;
}

bool XcbWindows::Activate(uint64_t id) {
    Connection& x = *m_x;
    const auto window = xcb_window_t(id);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = x.atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 2; // from a pager: the user asked for it
    event.data.data32[1] = XCB_CURRENT_TIME;
    // The message goes to the root with the substructure masks because that is where a window
    // manager listens for activation requests. The map, raise and focus requests after it act on
    // the window directly, so it can come forward even if nobody answers the message.
    xcb_send_event(x.c, 0, x.root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_map_window(x.c, window);
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(x.c, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // The checked request makes xcb wait for the server's verdict; null means no error. If false
    // is returned, Run starts the program instead.
    xcb_generic_error_t* error = xcb_request_check(
        x.c, xcb_set_input_focus_checked(x.c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME));
    // A window that is not viewable yet (iconified, just mapped) refuses the focus and still
    // comes forward; only a window that is gone fails.
    const bool gone = error && error->error_code == 3 /* BadWindow */;
    std::free(error);
    xcb_flush(x.c);
    return !gone;
}

std::shared_ptr<WindowSystem> DesktopWindows() {
    if (!std::getenv("DISPLAY"))
        return nullptr;
    try {
        return std::make_shared<XcbWindows>();
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace capture::commands
