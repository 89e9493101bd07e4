// Native input for the web view: GdkEvents dispatched through GTK's own event path, so the web
// view (and, for keys, the window's accelerators) handle them as they handle real input.
#include <algorithm>
#include <cstring>

#include "platform/gtk/GtkWebViewImpl.h"

namespace quorvane {

namespace {

GdkModifierType stateFor(unsigned modifiers, unsigned buttons) {
    unsigned state = 0;
    if (modifiers & 1u) state |= GDK_MOD1_MASK;
    if (modifiers & 2u) state |= GDK_CONTROL_MASK;
    if (modifiers & 4u) state |= GDK_META_MASK;
    if (modifiers & 8u) state |= GDK_SHIFT_MASK;
    // The held buttons: the engine reads the pressed buttons of an event from its state.
    if (buttons & 1u) state |= GDK_BUTTON1_MASK;
    if (buttons & 2u) state |= GDK_BUTTON3_MASK;
    if (buttons & 4u) state |= GDK_BUTTON2_MASK;
    return GdkModifierType(state);
}

// X11's button numbers; 8 and 9 are the side buttons that go back and forward.
guint buttonNumber(NativeMouseEvent::Button button) {
    switch (button) {
    case NativeMouseEvent::right: return GDK_BUTTON_SECONDARY;
    case NativeMouseEvent::middle: return GDK_BUTTON_MIDDLE;
    case NativeMouseEvent::back: return 8;
    case NativeMouseEvent::forward: return 9;
    default: return GDK_BUTTON_PRIMARY;
    }
}

guint32 millisecondsNow() { return static_cast<guint32>(g_get_monotonic_time() / 1000); }

void setPointer(GdkEvent* event, GdkDisplay* display, bool keyboard) {
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* device = seat ? (keyboard ? gdk_seat_get_keyboard(seat) : gdk_seat_get_pointer(seat)) : nullptr;
    if (!device) return;
    gdk_event_set_device(event, device);
    gdk_event_set_source_device(event, device);
}

// The one character of a text, or 0.
gunichar onlyCharacter(const std::string& text) {
    if (text.empty() || !g_utf8_validate(text.data(), gssize(text.size()), nullptr)) return 0;
    if (g_utf8_strlen(text.data(), gssize(text.size())) != 1) return 0;
    return g_utf8_get_char(text.data());
}

// The key symbol of the control and function-key characters a key's text may be.
guint keyvalOfControl(gunichar c) {
    switch (c) {
    case 0x0d:
    case 0x0a: return GDK_KEY_Return;
    case 0x1b: return GDK_KEY_Escape;
    case 0x7f:
    case 0x08: return GDK_KEY_BackSpace;
    case 0x09: return GDK_KEY_Tab;
    case 0xf728: return GDK_KEY_Delete;
    case 0xf702: return GDK_KEY_Left;
    case 0xf703: return GDK_KEY_Right;
    case 0xf700: return GDK_KEY_Up;
    case 0xf701: return GDK_KEY_Down;
    case 0xf729: return GDK_KEY_Home;
    case 0xf72b: return GDK_KEY_End;
    default: return GDK_KEY_VoidSymbol;
    }
}

bool printable(gunichar c) { return c >= 0x20 && c != 0x7f && !(c >= 0xf700 && c <= 0xf8ff); }

// GDK key events carry a key symbol: the text's character when it is a printable one (the text
// a client sends wins over the layout), else the symbol the layout gives the physical key, else
// the symbol the key's name or its control character stands for.
// The keypad's keys by their X11 key codes: their symbols say they are on the keypad, whatever
// the Num Lock state, so the page sees the keypad as their location.
guint keypadKeyval(int keyCode) {
    static const std::pair<int, guint> keypad[] = {
        {90, GDK_KEY_KP_0},        {87, GDK_KEY_KP_1},       {88, GDK_KEY_KP_2},      {89, GDK_KEY_KP_3},
        {83, GDK_KEY_KP_4},        {84, GDK_KEY_KP_5},       {85, GDK_KEY_KP_6},      {79, GDK_KEY_KP_7},
        {80, GDK_KEY_KP_8},        {81, GDK_KEY_KP_9},       {82, GDK_KEY_KP_Subtract}, {86, GDK_KEY_KP_Add},
        {63, GDK_KEY_KP_Multiply}, {106, GDK_KEY_KP_Divide}, {91, GDK_KEY_KP_Decimal}, {125, GDK_KEY_KP_Equal},
        {104, GDK_KEY_KP_Enter},
    };
    for (auto [code, keyval] : keypad)
        if (code == keyCode) return keyval;
    return 0;
}

guint keyvalFor(const NativeKeyEvent& e, GdkDisplay* display, GdkModifierType state) {
    if (guint keyval = keypadKeyval(e.keyCode)) return keyval;
    gunichar c = e.modifierKey ? 0 : onlyCharacter(e.characters);
    if (c && printable(c)) return gdk_unicode_to_keyval(c);
    if (e.keyCode > 0) {
        guint keyval = 0;
        GdkKeymap* keymap = gdk_keymap_get_for_display(display);
        if (gdk_keymap_translate_keyboard_state(keymap, guint(e.keyCode), GdkModifierType(state & GDK_SHIFT_MASK), 0,
                                                &keyval, nullptr, nullptr, nullptr) &&
            keyval)
            return keyval;
    }
    if (c) {
        guint keyval = keyvalOfControl(c);
        if (keyval != GDK_KEY_VoidSymbol) return keyval;
    }
    static const std::pair<const char*, guint> names[] = {
        {"Shift", GDK_KEY_Shift_L},     {"Control", GDK_KEY_Control_L}, {"Alt", GDK_KEY_Alt_L},
        {"Meta", GDK_KEY_Meta_L},       {"Enter", GDK_KEY_Return},      {"Backspace", GDK_KEY_BackSpace},
        {"PageUp", GDK_KEY_Page_Up},    {"PageDown", GDK_KEY_Page_Down}, {"ArrowLeft", GDK_KEY_Left},
        {"ArrowRight", GDK_KEY_Right},  {"ArrowUp", GDK_KEY_Up},        {"ArrowDown", GDK_KEY_Down},
    };
    for (const auto& [name, keyval] : names)
        if (e.key == name) return keyval;
    // "F1", "Escape", "Tab", "Home", "Insert" and the like are key symbol names as they stand.
    return e.key.empty() ? guint(GDK_KEY_VoidSymbol) : gdk_keyval_from_name(e.key.c_str());
}

}  // namespace

std::optional<GtkWebViewImpl::WindowPoint> GtkWebViewImpl::windowPoint(double x, double y) {
    GtkWidget* w = widget();
    GdkWindow* window = gtk_widget_get_window(w);
    if (!window || !gtk_widget_get_realized(w)) return std::nullopt;
    if (!gtk_widget_get_has_window(w)) {
        GtkAllocation allocation;
        gtk_widget_get_allocation(w, &allocation);
        x += allocation.x;
        y += allocation.y;
    }
    int originX = 0, originY = 0;
    gdk_window_get_origin(window, &originX, &originY);
    return WindowPoint{window, x, y, originX + x, originY + y};
}

// The GdkEvent of a synthesized pointer event, placed where the web view's window is now.
GdkEvent* GtkWebViewImpl::mouseEventFor(const NativeMouseEvent& e) {
    GtkWidget* w = widget();
    auto point = windowPoint(e.x, e.y);
    if (!point) return nullptr;
    guint32 time = std::max(millisecondsNow(), lastMouseTime_ + 1);
    GdkModifierType state = stateFor(e.modifiers, e.pressedButtons);

    // Motion and button events share these fields under different members of the union.
    auto place = [&](auto& fields) {
        fields.window = GDK_WINDOW(g_object_ref(point->window));
        fields.time = time;
        fields.x = point->x;
        fields.y = point->y;
        fields.x_root = point->xRoot;
        fields.y_root = point->yRoot;
        fields.state = state;
    };
    GdkEvent* event = nullptr;
    if (e.type == NativeMouseEvent::dragged || e.type == NativeMouseEvent::moved) {
        event = gdk_event_new(GDK_MOTION_NOTIFY);
        place(event->motion);
    } else {
        GdkEventType type = GDK_BUTTON_RELEASE;
        if (e.type == NativeMouseEvent::down) {
            // The engine counts clicks itself, from the time, place and button of the presses:
            // a press that goes on a count comes just after the last one, a single press far
            // enough from it that the count starts again. Plain presses only, as the desktop
            // sends one before each double or triple press.
            type = GDK_BUTTON_PRESS;
            gint doubleClickTime = 400;
            g_object_get(gtk_widget_get_settings(w), "gtk-double-click-time", &doubleClickTime, nullptr);
            if (e.clickCount > 1 && lastPressTime_)
                time = std::max(lastMouseTime_ + 1, std::min(time, lastPressTime_ + guint32(doubleClickTime) / 2));
            else if (lastPressTime_ && time - lastPressTime_ <= guint32(doubleClickTime))
                time = lastPressTime_ + guint32(doubleClickTime) + 1;
            lastPressTime_ = time;
        }
        event = gdk_event_new(type);
        place(event->button);
        event->button.button = buttonNumber(e.button);
    }
    lastMouseTime_ = std::max(lastMouseTime_, time);
    setPointer(event, gtk_widget_get_display(w), false);
    return event;
}

void GtkWebViewImpl::sendMouse(const NativeMouseEvent& e) {
    PageDrag& drag = pageDrag();
    drag.last = e;
    // While the page's drag runs, the pointer is the drag's: its moves and the release go where
    // the desktop's drag takes real ones, once the drag can reach the window.
    if (drag.context && drag.carried && e.type != NativeMouseEvent::down) {
        if (!drag.ready) return drag.waiting.push_back(e);
        g_autoptr(GdkEvent) event = mouseEventFor(e);
        if (!event) return;
        gdk_display_put_event(gtk_widget_get_display(widget()), event);
        // GDK holds the last motion back until the window's frame clock lets events through.
        if (GdkFrameClock* clock = gtk_widget_get_frame_clock(widget()))
            gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_FLUSH_EVENTS);
        return;
    }
    g_autoptr(GdkEvent) event = mouseEventFor(e);
    if (!event) return;
    synthesizing_ = true;
    gtk_main_do_event(event);
    synthesizing_ = false;
}

// Touches go to the view's window as the desktop's touch screen gives them: one sequence per
// finger, which the engine follows from its begin to its end, and which is not the pointer's.
bool GtkWebViewImpl::sendTouch(const NativeTouchEvent& e) {
    GtkWidget* w = widget();
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(w));
    GdkDevice* device = seat ? gdk_seat_get_pointer(seat) : nullptr;
    auto point = windowPoint(e.x, e.y);
    if (!device || !point) return false;
    static const GdkEventType types[] = {GDK_TOUCH_BEGIN, GDK_TOUCH_UPDATE, GDK_TOUCH_END, GDK_TOUCH_CANCEL};
    g_autoptr(GdkEvent) event = gdk_event_new(types[e.type]);
    GdkEventTouch& touch = event->touch;
    touch.window = GDK_WINDOW(g_object_ref(point->window));
    touch.time = std::max(millisecondsNow(), lastMouseTime_ + 1);
    lastMouseTime_ = touch.time;
    touch.x = point->x;
    touch.y = point->y;
    touch.x_root = point->xRoot;
    touch.y_root = point->yRoot;
    touch.state = stateFor(e.modifiers, 0);
    touch.sequence = reinterpret_cast<GdkEventSequence*>(GUINT_TO_POINTER(e.touch));
    touch.emulating_pointer = FALSE;
    gdk_event_set_device(event, device);
    gdk_event_set_source_device(event, device);
    synthesizing_ = true;
    gtk_main_do_event(event);
    synthesizing_ = false;
    return true;
}

// --- the page's drags ---------------------------------------------------------------------------
//
// A drag the page starts is the desktop's own: the view is its source and, over the page, its
// target, and on X11 it runs on the drag protocol between windows. That protocol gives pointer
// places as 16-bit screen coordinates, which a window above the screen's top edge cannot have (a
// gate keeps its window far off every screen, up and to the left): for the drag's length the
// window stands at the top edge, as far off to the side as before, and goes back after.

namespace {

// How long a move of the window may take to arrive before the drag goes on without it.
constexpr guint kMoveTicks = 100;
constexpr guint kMoveTick = 10;  // ms

bool inProtocolRange(int origin, int extent) { return origin >= -32768 && origin + extent <= 32767; }

// Every point of the window has screen coordinates the protocol can carry (a negative y would
// also spoil the x packed with it).
bool reachable(GdkWindow* window) {
    int x = 0, y = 0;
    gdk_window_get_position(window, &x, &y);
    return y >= 0 && inProtocolRange(x, gdk_window_get_width(window)) && inProtocolRange(y, gdk_window_get_height(window));
}

}  // namespace

GtkWebViewImpl::PageDrag::~PageDrag() {
    for (guint source : {placing, cancel})
        if (source) g_source_remove(source);
}

GtkWebViewImpl::PageDrag& GtkWebViewImpl::pageDrag() {
    if (!drag_) {
        drag_ = std::make_unique<PageDrag>();
        g_signal_connect(widget(), "drag-begin", G_CALLBACK(onPageDragBegin), this);
        g_signal_connect(widget(), "drag-end", G_CALLBACK(onPageDragEnd), this);
    }
    return *drag_;
}

void GtkWebViewImpl::observeDrags(std::function<void(bool)> observer) { pageDrag().observer = std::move(observer); }

void GtkWebViewImpl::cancelDrag() {
    PageDrag& drag = pageDrag();
    if (!drag.context || drag.cancelling) return;
    drag.cancelling = true;
    // Not from within the drag's start, which goes on with the drag after its signal.
    drag.cancel = g_idle_add(
        [](gpointer self) -> gboolean {
            auto* view = static_cast<GtkWebViewImpl*>(self);
            view->drag_->cancel = 0;
            if (view->drag_->context) gtk_drag_cancel(view->drag_->context);
            return G_SOURCE_REMOVE;
        },
        this);
}

void GtkWebViewImpl::onPageDragBegin(GtkWidget*, GdkDragContext* context, gpointer self) {
    auto* view = static_cast<GtkWebViewImpl*>(self);
    PageDrag& drag = *view->drag_;
    drag.context = context;
    drag.ready = false;
    drag.cancelling = false;
    drag.moveTicks = 0;
    // A drag of the desktop's own pointer is the desktop's affair.
    drag.carried = view->lastPressSynthesized_;
    if (drag.observer) drag.observer(true);
    if (drag.cancelling || !drag.carried) return;
    GtkWidget* top = gtk_widget_get_toplevel(view->widget());
    GdkWindow* window = gtk_widget_is_toplevel(top) ? gtk_widget_get_window(top) : nullptr;
    if (window && !reachable(window)) {
        int x = 0, y = 0;
        gdk_window_get_position(window, &x, &y);
        int frameX = 0, frameY = 0;
        gtk_window_get_position(GTK_WINDOW(top), &frameX, &frameY);
        drag.movedFrom = std::make_pair(frameX, frameY);
        // The window's frame may stand out of its drawn area (client-side shadows): the drawn area goes to the edge.
        int toX = inProtocolRange(x, gdk_window_get_width(window)) ? frameX : frameX - x;
        gtk_window_move(GTK_WINDOW(top), toX, frameY - y);
    }
    if (!drag.placing) drag.placing = g_timeout_add(kMoveTick, onPageDragPlaced, view);
}

gboolean GtkWebViewImpl::onPageDragPlaced(gpointer self) {
    auto* view = static_cast<GtkWebViewImpl*>(self);
    PageDrag& drag = *view->drag_;
    if (!drag.context || drag.ready) {
        drag.placing = 0;
        return G_SOURCE_REMOVE;
    }
    if (drag.movedFrom) {
        GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(view->widget()));
        if (window && !reachable(window) && ++drag.moveTicks < kMoveTicks) return G_SOURCE_CONTINUE;
    }
    drag.placing = 0;
    drag.ready = true;
    // The drag started without the pointer's place: it learns it from the pointer's last move.
    std::vector<NativeMouseEvent> waiting = std::move(drag.waiting);
    drag.waiting.clear();
    if (drag.last) {
        NativeMouseEvent here = *drag.last;
        here.type = NativeMouseEvent::dragged;
        view->sendMouse(here);
    }
    for (const auto& e : waiting) view->sendMouse(e);
    return G_SOURCE_REMOVE;
}

void GtkWebViewImpl::onPageDragEnd(GtkWidget*, GdkDragContext* context, gpointer self) {
    auto* view = static_cast<GtkWebViewImpl*>(self);
    PageDrag& drag = *view->drag_;
    if (drag.context != context) return;
    drag.context = nullptr;
    drag.ready = false;
    if (drag.movedFrom) {
        GtkWidget* top = gtk_widget_get_toplevel(view->widget());
        if (gtk_widget_is_toplevel(top)) gtk_window_move(GTK_WINDOW(top), drag.movedFrom->first, drag.movedFrom->second);
        drag.movedFrom.reset();
    }
    // What came for the drag before it could take it is the view's again.
    std::vector<NativeMouseEvent> waiting = std::move(drag.waiting);
    drag.waiting.clear();
    for (const auto& e : waiting) view->sendMouse(e);
    if (drag.observer) drag.observer(false);
}

void GtkWebViewImpl::sendKey(const NativeKeyEvent& e) {
    // To the toplevel, as the desktop sends real keys: its accelerators first, then the focus.
    GtkWidget* top = gtk_widget_get_toplevel(widget());
    if (!gtk_widget_is_toplevel(top)) return;
    GdkWindow* window = gtk_widget_get_window(top);
    if (!window) return;
    GdkDisplay* display = gtk_widget_get_display(top);
    GdkModifierType state = stateFor(e.modifiers, 0);

    g_autoptr(GdkEvent) event = gdk_event_new(e.up ? GDK_KEY_RELEASE : GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.time = millisecondsNow();
    event->key.state = state;
    event->key.keyval = keyvalFor(e, display, state);
    event->key.hardware_keycode = static_cast<guint16>(e.keyCode);
    event->key.group = 0;
    event->key.is_modifier = e.modifierKey ? 1 : 0;
    event->key.string = g_strdup(e.modifierKey ? "" : e.characters.c_str());
    event->key.length = static_cast<gint>(std::strlen(event->key.string));
    setPointer(event, display, true);
    gtk_main_do_event(event);
}

}  // namespace quorvane
