#include "platform/wayland/KeyPipeline.h"

#include <algorithm>
#include <utility>

namespace qz::platform::wayland {

KeyPipeline::KeyPipeline(Port port) : port_(std::move(port)) {}

std::uint64_t KeyPipeline::press(std::uint32_t key, std::uint32_t timeMs, double now,
                                 bool needsVerdict) {
    Entry entry;
    entry.id = nextId_++;
    entry.kind = Kind::press;
    entry.key = key;
    entry.timeMs = timeMs;
    if (needsVerdict) {
        entry.state = State::waiting;
        entry.deadline = now + answerWait;
        entry.ticket = std::make_shared<PressTicket>();
    }
    entries_.push_back(entry);
    if (needsVerdict) {
        port_.deliver({entry.id, 0, key, timeMs, false, entry.ticket});
    }
    pump();
    return entry.id;
}

void KeyPipeline::release(std::uint32_t key, std::uint32_t timeMs) {
    Entry entry;
    entry.id = nextId_++;
    entry.kind = Kind::release;
    entry.key = key;
    entry.timeMs = timeMs;
    entries_.push_back(entry);
    pump();
}

void KeyPipeline::modifiers(const ModifierState& state) {
    Entry entry;
    entry.id = nextId_++;
    entry.kind = Kind::modifiers;
    entry.modifiers = state;
    entries_.push_back(entry);
    pump();
}

KeyPipeline::Entry* KeyPipeline::find(std::uint64_t id) {
    const auto it =
        std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    return it == entries_.end() ? nullptr : &*it;
}

void KeyPipeline::answer(std::uint64_t id, std::uint32_t round, Verdict verdict, double now) {
    Entry* entry = find(id);
    // Late (the key went on without it) or for an earlier delivery of a held key.
    if (entry == nullptr || entry->state != State::waiting || entry->round != round) {
        return;
    }
    switch (verdict) {
    case Verdict::pass:
        entry->state = State::pass;
        break;
    case Verdict::drop:
        entry->state = State::drop;
        break;
    case Verdict::held:
        entry->state = State::held;
        entry->deadline = now + holdLimit;
        break;
    }
    pump();
}

void KeyPipeline::releaseHeld(double now, std::optional<std::uint32_t> group) {
    for (Entry& entry : entries_) {
        if (entry.state != State::held) {
            continue;
        }
        entry.state = State::waiting;
        entry.round = entry.ticket->reopen();
        entry.deadline = now + answerWait;
        entry.extended = false;
        entry.group = group;
        port_.deliver({entry.id, entry.round, entry.key, entry.timeMs, true, entry.ticket});
    }
    port_.redelivered();
}

void KeyPipeline::type(std::uint64_t fence, std::vector<TypedAction> actions) {
    jobs_.push_back({fence, std::move(actions)});
    pump();
}

void KeyPipeline::tick(double now) {
    bool changed = false;
    for (Entry& entry : entries_) {
        if (now < entry.deadline) {
            continue;
        }
        if (entry.state == State::held) {
            // The replacement never finished: the user's keys must not be lost.
            entry.state = State::pass;
            port_.passedUnjudged();
            changed = true;
        } else if (entry.state == State::waiting) {
            if (entry.ticket->close(entry.round)) {
                entry.state = State::pass; // the main thread learns it at its claim
                changed = true;
            } else if (entry.ticket->claimedBy(entry.round) && !entry.extended) {
                // Being answered: a little longer, once.
                entry.deadline = now + claimedWait;
                entry.extended = true;
            } else {
                entry.state = State::pass;
                port_.passedUnjudged();
                changed = true;
            }
        }
    }
    if (changed) {
        pump();
    }
}

std::optional<double> KeyPipeline::nextDeadline() const {
    std::optional<double> next;
    for (const Entry& entry : entries_) {
        if (entry.state == State::waiting || entry.state == State::held) {
            next = next ? std::min(*next, entry.deadline) : entry.deadline;
        }
    }
    return next;
}

bool KeyPipeline::fenceReached(std::uint64_t fence) const {
    return std::none_of(entries_.begin(), entries_.end(), [fence](const Entry& e) {
        return e.id <= fence && e.state == State::waiting;
    });
}

bool KeyPipeline::jobMayRun(std::uint64_t fence) const {
    // Every key before the replacement's cause has gone out (or is held for after it).
    return fenceReached(fence) && (entries_.empty() || entries_.front().id > fence ||
                                   entries_.front().state == State::held);
}

void KeyPipeline::runJob(const Job& job) {
    // The application must not see the user's keys still down as part of the new text.
    for (const std::uint32_t key : std::exchange(sentDown_, {})) {
        port_.sendKey(key, false, 0);
    }
    std::set<std::uint32_t> down;
    for (const TypedAction& action : job.actions) {
        if (action.kind == TypedAction::Kind::modifiers) {
            sendModifiers(action.modifiers);
        } else {
            port_.sendKey(action.key, action.down, 0);
            if (action.down) {
                down.insert(action.key);
            } else {
                down.erase(action.key);
            }
        }
    }
    for (const std::uint32_t key : down) {
        port_.sendKey(key, false, 0);
    }
    sendModifiers(userModifiers_);
}

void KeyPipeline::sendModifiers(const ModifierState& state) {
    sentModifiers_ = state;
    port_.sendModifiers(state);
}

void KeyPipeline::pump() {
    for (;;) {
        if (!jobs_.empty() && jobMayRun(jobs_.front().fence)) {
            runJob(jobs_.front());
            jobs_.pop_front();
            continue;
        }
        if (entries_.empty()) {
            return;
        }
        const Entry& entry = entries_.front();
        switch (entry.kind) {
        case Kind::press:
            if (entry.state == State::waiting || entry.state == State::held) {
                return;
            }
            if (entry.state == State::pass) {
                ModifierState wanted = userModifiers_;
                if (entry.group) {
                    wanted.group = *entry.group;
                }
                if (wanted != sentModifiers_) {
                    sendModifiers(wanted);
                }
                sentDown_.insert(entry.key);
                lastSentPress_.store(entry.id);
                port_.sendKey(entry.key, true, entry.timeMs);
            }
            break;
        case Kind::release:
            // A dropped press takes its release with it; a key let go by a replacement
            // was released then.
            if (sentDown_.erase(entry.key) != 0) {
                port_.sendKey(entry.key, false, entry.timeMs);
            }
            break;
        case Kind::modifiers:
            userModifiers_ = entry.modifiers;
            sendModifiers(entry.modifiers);
            break;
        }
        entries_.pop_front();
    }
}

} // namespace qz::platform::wayland
