/*
 * Reads and writes window-manager properties over Qt's own xcb connection; where Connection finds
 * none, the public functions return without effect. SetSkipTaskbar first asks IsManaged who has
 * charge of the states: for a managed window RequestState sends a message, otherwise WriteState
 * edits the property itself. The other two serve a hidden window that is to be shown again:
 * WaitUntilWithdrawn lets the window manager finish with the old mapping, and ClearIconicState
 * prepares the properties for the next one. Each lookup of an atom or property is a blocking round
 * trip to the X server.
 */
#include "platform/qt/x11_window_states.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace quorl::platform {

namespace {

// xcb replies are allocated with malloc and belong to the caller, so they need free and not
// delete.
struct TFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using TReply = std::unique_ptr<T, TFree>;

// The 0 (only_if_exists) lets the server create an unknown name, so XCB_ATOM_NONE here means that
// the request itself failed.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    TReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// ICCCM: a window the window manager manages carries WM_STATE Normal (1) or Iconic (3); a withdrawn
// window has none or Withdrawn (0).
bool IsManaged(xcb_connection_t* c, xcb_window_t w) {
    const xcb_atom_t wmState = Atom(c, "WM_STATE");
    if (wmState == XCB_ATOM_NONE) return false;
    // Lengths in this request count 32-bit units: the 1 fetches the state and leaves out the icon
    // window that follows it.
    TReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, wmState, wmState, 0, 1), nullptr));
    // A property that does not exist still gives a reply, with format 0 and no data; it counts as
    // not managed.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return false;
    uint32_t state = 0;
    std::memcpy(&state, xcb_get_property_value(reply.get()), sizeof state);
    return state != 0;
}

// Before the mapping the window's own _NET_WM_STATE is what the window manager reads; Qt merges its
// own states into it when it maps the window.
void WriteState(xcb_connection_t* c, xcb_window_t w, xcb_atom_t netWmState,
                const std::array<xcb_atom_t, 2>& states, bool add) {
    std::vector<xcb_atom_t> atoms;
    TReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, netWmState, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        atoms.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
    }
    // Erasing before adding keeps the list free of duplicates. With A standing for another state,
    // [A, SKIP_TASKBAR] becomes [A, SKIP_TASKBAR, SKIP_PAGER] when adding and [A] when removing; a
    // second call changes nothing.
    for (xcb_atom_t state : states) {
        std::erase(atoms, state);
        if (add) atoms.push_back(state);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmState, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
}

// EWMH: a managed window's states change through a client message to the root window.
void RequestState(xcb_connection_t* c, xcb_window_t w, xcb_atom_t netWmState,
                  const std::array<xcb_atom_t, 2>& states, bool add) {
    // Asked only for the root window of the screen that `w` is on, which is where the message must
    // go.
    TReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    if (!tree) return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = w;
    event.type = netWmState;
    event.data.data32[0] = add ? 1 : 0;  // _NET_WM_STATE_ADD or _NET_WM_STATE_REMOVE
    // One message has room for two states, so both change together.
    event.data.data32[1] = states[0];
    event.data.data32[2] = states[1];
    event.data.data32[3] = 1;  // from a normal application
    // The window manager selects the substructure events on the root window; these masks are what
    // brings the message to it.
    xcb_send_event(c, 0, tree->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

xcb_connection_t* Connection(QWindow* window) {
    if (window == nullptr) return nullptr;
    // Null under another platform plugin, such as Wayland's, and without a GUI application.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 == nullptr ? nullptr : x11->connection();
}

// Takes `remove` out of a window's own _NET_WM_STATE property.
void RemoveWrittenState(xcb_connection_t* c, xcb_window_t w, xcb_atom_t netWmState, xcb_atom_t remove) {
    TReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, netWmState, XCB_ATOM_ATOM, 0, 1024), nullptr));
    if (!reply || reply->format != 32 || reply->type != XCB_ATOM_ATOM) return;
    const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    std::vector<xcb_atom_t> atoms(data, data + xcb_get_property_value_length(reply.get()) / 4);
    // With nothing removed the property is left alone, which spares its watchers a change notice.
    if (std::erase(atoms, remove) == 0) return;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netWmState, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
}

}  // namespace

void SetSkipTaskbar(QWindow* window, bool skip) {
    xcb_connection_t* c = Connection(window);
    if (c == nullptr) return;
    // winId creates the native window when there is none yet, so there is something to carry the
    // property.
    const auto w = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t netWmState = Atom(c, "_NET_WM_STATE");
    const std::array<xcb_atom_t, 2> states = {Atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
                                              Atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    if (netWmState == XCB_ATOM_NONE || states[0] == XCB_ATOM_NONE || states[1] == XCB_ATOM_NONE) return;
    if (IsManaged(c, w))
        RequestState(c, w, netWmState, states, skip);
    else
        WriteState(c, w, netWmState, states, skip);
    // xcb buffers requests, and neither branch ends by waiting for a reply; without the flush the
    // change could stay in the buffer.
    xcb_flush(c);
}

void WaitUntilWithdrawn(QWindow* window, int timeoutMs) {
    xcb_connection_t* c = Connection(window);
    if (c == nullptr) return;
    const auto w = static_cast<xcb_window_t>(window->winId());
    xcb_flush(c);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Blocks the calling thread without running the event loop. The state is read before the first
    // sleep, so a time-out of 0 looks once; a window still managed at the end is not reported.
    while (IsManaged(c, w) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void ClearIconicState(QWindow* window) {
    xcb_connection_t* c = Connection(window);
    if (c == nullptr) return;
    const auto w = static_cast<xcb_window_t>(window->winId());
    // ICCCM WM_HINTS: nine 32-bit fields; StateHint (bit 1 of the flags) makes the third, the initial
    // state, count: 1 Normal, 3 Iconic.
    constexpr uint32_t kStateHint = 1u << 1;
    constexpr uint32_t kNormalState = 1;
    // Fields the property lacks stay 0: one of eight fields keeps those eight and gets a zero
    // ninth.
    std::array<uint32_t, 9> hints{};
    TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, hints.size()), nullptr));
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_WM_HINTS) {
        const auto length =
            std::min<std::size_t>(hints.size(), xcb_get_property_value_length(reply.get()) / 4);
        std::memcpy(hints.data(), xcb_get_property_value(reply.get()), length * 4);
    }
    // Only this bit is added, so the other hints keep counting: flags 1 become 3.
    hints[0] |= kStateHint;
    hints[2] = kNormalState;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, hints.size(),
                        hints.data());
    const xcb_atom_t netWmState = Atom(c, "_NET_WM_STATE");
    const xcb_atom_t hidden = Atom(c, "_NET_WM_STATE_HIDDEN");
    if (netWmState != XCB_ATOM_NONE && hidden != XCB_ATOM_NONE) RemoveWrittenState(c, w, netWmState, hidden);
    xcb_flush(c);
}

}  // namespace quorl::platform
