#include "platform/x11/AtSpiAccessibility.h"

#include "log/Log.h"

namespace qz::platform::x11 {

AtSpiAccessibility::AtSpiAccessibility(std::unique_ptr<ForeignGrabDetector> grabs)
    : core_(std::make_shared<Core>()), grabs_(std::move(grabs)) {}

AtSpiAccessibility::~AtSpiAccessibility() {
    stop();
}

void AtSpiAccessibility::start() {
    Core* core = core_.get();
    core->thread.start([core] { connect(*core); }, [core] { core->tracker.stop(); });
}

void AtSpiAccessibility::stop() {
    core_->thread.stop();
}

void AtSpiAccessibility::connect(Core& core) {
    if (core.tracker.isListening()) {
        return; // a retry timer left from before a restart
    }
    if (core.tracker.start()) {
        core.warnings.rearm();
        qzLog("atspi: слежение за фокусом включено");
        return;
    }
    if (core.retrying) {
        return; // the timer below tries again
    }
    qzLog("atspi: шина специальных возможностей недоступна, повтор каждые 5 с");
    core.retrying = true;
    GSource* timer = g_timeout_source_new_seconds(connectRetrySeconds);
    g_source_set_callback(
        timer,
        [](gpointer data) -> gboolean {
            auto& c = *static_cast<Core*>(data);
            connect(c);
            if (c.tracker.isListening()) {
                c.retrying = false;
                return G_SOURCE_REMOVE;
            }
            return G_SOURCE_CONTINUE;
        },
        &core, nullptr);
    g_source_attach(timer, core.thread.context());
    g_source_unref(timer);
}

bool AtSpiAccessibility::isListening() const {
    return core_->tracker.isListening();
}

std::optional<FocusedElement> AtSpiAccessibility::focusedElement() {
    const auto focused = core_->tracker.focused();
    if (!focused) {
        return std::nullopt;
    }
    return FocusedElement{focused->role, std::nullopt};
}

bool AtSpiAccessibility::isSecureInputEnabled() {
    return grabs_ != nullptr && grabs_->isKeyboardGrabbed();
}

std::optional<SelectionRead> AtSpiAccessibility::selectedText() {
    Core* core = core_.get();
    // Shared: a late task still writes here after the wait gave up.
    auto selection = std::make_shared<std::optional<TextSelection>>();
    const auto outcome = core->thread.runWithin(
        selectionTimeout, [core, selection] { *selection = core->tracker.readSelection(); });
    if (outcome != AtSpiThread::Outcome::done || !*selection) {
        return std::nullopt;
    }
    const std::uint64_t token = (*selection)->token;
    auto writeBack = [weak = std::weak_ptr<Core>(core_), token](const std::string& text) {
        const auto owner = weak.lock();
        if (!owner) {
            return false;
        }
        auto replaced = std::make_shared<bool>(false);
        Core* c = owner.get();
        const auto result = c->thread.runWithinOrFinish(writeTimeout, [c, token, text, replaced] {
            *replaced = c->tracker.replaceSelection(token, text);
        });
        return result == AtSpiThread::Outcome::done && *replaced;
    };
    return SelectionRead{std::move((*selection)->text), std::move((*selection)->applicationName),
                         std::move(writeBack)};
}

} // namespace qz::platform::x11
