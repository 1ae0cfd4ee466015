#include "platform/x11/AtSpiFocusTracker.h"

#include "platform/Accessibility.h"
#include "platform/x11/AtSpiRoles.h"
#include "text/UnicodeText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <vector>

namespace qz::platform::x11 {
namespace {

// "focus:" is the older form some toolkits still send; a defunct element or a
// deactivated window ends the focus we know of.
constexpr std::array<const char*, 4> listenedEvents = {
    "object:state-changed:focused", "focus:", "object:state-changed:defunct", "window:deactivate"};

// Calls to applications are answered in a millisecond or two; a hung one must not keep
// the thread (and a waiting caller) for the library's default 0.8 s, or 15 s at start-up.
constexpr int callTimeoutMs = 250;

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Some toolkits tell a password entry by its attributes (an input type or purpose) rather
// than by its role.
bool hasPasswordHint(AtspiAccessible* element) {
    GErrorSlot error;
    const GHashTablePtr attributes(atspi_accessible_get_attributes(element, error.out()));
    if (!attributes) {
        return false;
    }
    GHashTableIter it;
    gpointer key = nullptr;
    gpointer value = nullptr;
    g_hash_table_iter_init(&it, attributes.get());
    while (g_hash_table_iter_next(&it, &key, &value)) {
        const auto name = lowered(static_cast<const char*>(key));
        const auto text = lowered(static_cast<const char*>(value));
        if (name.find("input") != std::string::npos && text.find("password") != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string applicationName(AtspiAccessible* element) {
    GErrorSlot error;
    const GObjectPtr<AtspiAccessible> application(
        atspi_accessible_get_application(element, error.out()));
    if (!application) {
        return {};
    }
    const GPtr<gchar> name(atspi_accessible_get_name(application.get(), error.out()));
    return name ? std::string(name.get()) : std::string();
}

std::string toolkitName(AtspiAccessible* element) {
    GErrorSlot error;
    const GPtr<gchar> name(atspi_accessible_get_toolkit_name(element, error.out()));
    return name ? std::string(name.get()) : std::string();
}

// The focused element inside a window, found by the application itself.
GObjectPtr<AtspiAccessible> focusedByCollection(AtspiCollection* collection) {
    const GArrayPtr wanted(g_array_new(FALSE, FALSE, sizeof(AtspiStateType)));
    const AtspiStateType focused = ATSPI_STATE_FOCUSED;
    g_array_append_val(wanted.get(), focused);
    const GObjectPtr<AtspiStateSet> states(atspi_state_set_new(wanted.get()));
    const GObjectPtr<AtspiMatchRule> rule(atspi_match_rule_new(
        states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, nullptr,
        ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, FALSE));
    GErrorSlot error;
    const GArrayPtr matches(atspi_collection_get_matches(
        collection, rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, error.out()));
    if (!matches) {
        return nullptr;
    }
    GObjectPtr<AtspiAccessible> first;
    for (guint i = 0; i < matches->len; ++i) {
        GObjectPtr<AtspiAccessible> match(g_array_index(matches.get(), AtspiAccessible*, i));
        if (!first) {
            first = std::move(match);
        }
    }
    return first;
}

// Qt (6.4) has no collection interface: its window is walked, through the showing
// elements only, up to a bound that a huge application cannot stretch.
GObjectPtr<AtspiAccessible> focusedByWalk(AtspiAccessible* window) {
    constexpr int maxVisited = 400;
    std::vector<GObjectPtr<AtspiAccessible>> pending;
    pending.push_back(retained(window));
    for (int visited = 0; !pending.empty() && visited < maxVisited; ++visited) {
        GObjectPtr<AtspiAccessible> element = std::move(pending.back());
        pending.pop_back();
        const GObjectPtr<AtspiStateSet> states(atspi_accessible_get_state_set(element.get()));
        if (!states) {
            continue;
        }
        if (atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED) != FALSE) {
            return element;
        }
        if (element.get() != window &&
            atspi_state_set_contains(states.get(), ATSPI_STATE_SHOWING) == FALSE) {
            continue;
        }
        GErrorSlot error;
        const int children = atspi_accessible_get_child_count(element.get(), error.out());
        for (int c = children - 1; c >= 0; --c) {
            GObjectPtr<AtspiAccessible> child(
                atspi_accessible_get_child_at_index(element.get(), c, error.out()));
            if (child) {
                pending.push_back(std::move(child));
            }
        }
    }
    return nullptr;
}

GObjectPtr<AtspiAccessible> focusedInside(AtspiAccessible* window) {
    const GObjectPtr<AtspiCollection> collection(atspi_accessible_get_collection_iface(window));
    return collection ? focusedByCollection(collection.get()) : focusedByWalk(window);
}

AtspiApplication* applicationOf(AtspiAccessible* element) {
    return element != nullptr ? element->parent.app : nullptr;
}

} // namespace

AtSpiFocusTracker::~AtSpiFocusTracker() = default;

bool AtSpiFocusTracker::start() {
    atspi_set_timeout(callTimeoutMs, -1);
    // 1: set up by an earlier start in this process, which is kept: libatspi cannot be
    // initialised again after atspi_exit.
    if (atspi_init() > 1) {
        // It counts itself initialised even though the bus was unreachable, and any later
        // call would abort the process; nothing was set up yet, so this lets a retry work.
        atspi_exit();
        return false;
    }
    // atspi_init attaches the bus to the global default context; move it to ours.
    atspi_set_main_context(g_main_context_get_thread_default());
    listener_.reset(atspi_event_listener_new(&AtSpiFocusTracker::onEvent, this, nullptr));
    bool listening = false;
    for (const char* event : listenedEvents) {
        GErrorSlot error;
        listening = atspi_event_listener_register(listener_.get(), event, error.out()) || listening;
    }
    {
        std::lock_guard lock(mutex_);
        listening_ = listening;
    }
    if (listening) {
        // An application that took the focus before it joined the bus told nobody (Qt
        // joins some time after its window is up): its focus is looked up when it joins.
        joins_.start([this] { findCurrentFocus(); });
        findCurrentFocus();
    }
    return listening;
}

void AtSpiFocusTracker::findCurrentFocus() {
    // Focus events only tell of changes: what had the focus before we listened, or before
    // its application joined the bus, is looked up in the active window of each
    // application, the latest to join first. One window is active on a desktop: the first
    // focus found is the one.
    const GObjectPtr<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop) {
        return;
    }
    GErrorSlot error;
    const int applications = atspi_accessible_get_child_count(desktop.get(), error.out());
    bool found = false;
    for (int a = applications - 1; a >= 0 && !found; --a) {
        const GObjectPtr<AtspiAccessible> application(
            atspi_accessible_get_child_at_index(desktop.get(), a, error.out()));
        const int windows =
            application ? atspi_accessible_get_child_count(application.get(), error.out()) : 0;
        for (int w = 0; w < windows && !found; ++w) {
            const GObjectPtr<AtspiAccessible> window(
                atspi_accessible_get_child_at_index(application.get(), w, error.out()));
            const GObjectPtr<AtspiStateSet> states(
                window ? atspi_accessible_get_state_set(window.get()) : nullptr);
            if (!states || !atspi_state_set_contains(states.get(), ATSPI_STATE_ACTIVE)) {
                continue;
            }
            if (const auto element = focusedInside(window.get())) {
                focusGained(element.get());
                found = true;
            }
        }
    }
}

void AtSpiFocusTracker::stop() {
    joins_.stop();
    if (listener_) {
        for (const char* event : listenedEvents) {
            GErrorSlot error;
            atspi_event_listener_deregister(listener_.get(), event, error.out());
        }
        listener_.reset();
    }
    focused_.reset();
    selectionElement_.reset();
    publish(std::nullopt);
    std::lock_guard lock(mutex_);
    listening_ = false;
}

std::optional<FocusSnapshot> AtSpiFocusTracker::focused() const {
    std::lock_guard lock(mutex_);
    return published_;
}

bool AtSpiFocusTracker::isListening() const {
    std::lock_guard lock(mutex_);
    return listening_;
}

void AtSpiFocusTracker::onEvent(AtspiEvent* event, void* self) {
    static_cast<AtSpiFocusTracker*>(self)->handle(*event);
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void AtSpiFocusTracker::handle(const AtspiEvent& event) {
    const std::string_view type = event.type != nullptr ? event.type : "";
    AtspiAccessible* source = event.source;
    if (source == nullptr) {
        return;
    }
    if (type.starts_with("object:state-changed:focused")) {
        if (event.detail1 != 0) {
            focusGained(source);
        } else if (source == focused_.get()) {
            forget();
        }
    } else if (type.starts_with("focus:")) {
        focusGained(source);
    } else if (type.starts_with("object:state-changed:defunct")) {
        if (event.detail1 == 0) {
            return; // applications also announce elements that are alive
        }
        if (source == selectionElement_.get()) {
            selectionElement_.reset();
        }
        if (source == focused_.get()) {
            forget();
        }
    } else if (type.starts_with("window:deactivate")) {
        if (focused_ && applicationOf(source) == applicationOf(focused_.get())) {
            forget();
        }
    }
}

void AtSpiFocusTracker::focusGained(AtspiAccessible* element) {
    GErrorSlot error;
    AtspiRole role = atspi_accessible_get_role(element, error.out());
    if (error.failed()) {
        role = ATSPI_ROLE_UNKNOWN;
    }
    const GObjectPtr<AtspiStateSet> states(atspi_accessible_get_state_set(element));
    const bool multiLine =
        states && atspi_state_set_contains(states.get(), ATSPI_STATE_MULTI_LINE) != FALSE;
    const bool textEntry = role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY;
    const std::string name = roleName(role, multiLine, textEntry && hasPasswordHint(element));
    focused_ = retained(element);
    focusedIsSecure_ = name == Accessibility::secureTextFieldRole;
    publish(FocusSnapshot{name, applicationName(element)});
}

void AtSpiFocusTracker::forget() {
    focused_.reset();
    focusedIsSecure_ = false;
    publish(std::nullopt);
}

void AtSpiFocusTracker::publish(std::optional<FocusSnapshot> snapshot) {
    std::lock_guard lock(mutex_);
    published_ = std::move(snapshot);
}

std::optional<TextSelection> AtSpiFocusTracker::readSelection() {
    // A password field's selection is never read.
    if (!focused_ || focusedIsSecure_) {
        return std::nullopt;
    }
    const GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(focused_.get()));
    if (!text) {
        return std::nullopt;
    }
    GErrorSlot error;
    if (atspi_text_get_n_selections(text.get(), error.out()) < 1) {
        return std::nullopt;
    }
    const GPtr<AtspiRange> range(atspi_text_get_selection(text.get(), 0, error.out()));
    if (!range || range->start_offset >= range->end_offset) {
        return std::nullopt;
    }
    const GPtr<gchar> chars(
        atspi_text_get_text(text.get(), range->start_offset, range->end_offset, error.out()));
    if (!chars || *chars.get() == '\0') {
        return std::nullopt;
    }
    selectionElement_ = retained(focused_.get());
    selectionStart_ = range->start_offset;
    selectionEnd_ = range->end_offset;
    selectionText_ = chars.get();
    selectionToolkit_ = toolkitName(focused_.get());
    ++selectionToken_;
    return TextSelection{selectionText_, applicationName(focused_.get()), selectionToken_};
}

bool AtSpiFocusTracker::replaceSelection(std::uint64_t token, const std::string& replacement) {
    if (token != selectionToken_ || !selectionElement_) {
        return false;
    }
    const GObjectPtr<AtspiAccessible> element = std::move(selectionElement_); // one use
    const GObjectPtr<AtspiText> text(atspi_accessible_get_text_iface(element.get()));
    const GObjectPtr<AtspiEditableText> editable(
        atspi_accessible_get_editable_text_iface(element.get()));
    if (!text || !editable) {
        return false;
    }
    // The text may have changed since it was read: then the range means something else.
    GErrorSlot error;
    const GPtr<gchar> current(
        atspi_text_get_text(text.get(), selectionStart_, selectionEnd_, error.out()));
    if (!current || selectionText_ != current.get()) {
        return false;
    }
    if (!atspi_editable_text_delete_text(editable.get(), selectionStart_, selectionEnd_,
                                         error.out())) {
        return false;
    }
    // Qt counts the length in UTF-16 units, GTK (ATK) in bytes.
    const auto length = [&](const std::string& s) {
        return selectionToolkit_ == "Qt" ? static_cast<int>(text::utf16Length(s))
                                         : static_cast<int>(s.size());
    };
    if (atspi_editable_text_insert_text(editable.get(), selectionStart_, replacement.c_str(),
                                        length(replacement), error.out())) {
        return true;
    }
    // Put the old text back and select it again, so typing over it still works.
    atspi_editable_text_insert_text(editable.get(), selectionStart_, selectionText_.c_str(),
                                    length(selectionText_), error.out());
    atspi_text_set_selection(text.get(), 0, selectionStart_, selectionEnd_, error.out());
    return false;
}

} // namespace qz::platform::x11
