/*
 * Files the network's events into lists that tests query afterwards. listen() subscribes heard(),
 * which sorts events by kind; the queries only scan the lists, so they still answer after stop().
 */
#include "delivery_log.hpp"

namespace kelvara::test {
namespace {

bool sameNumber(const Message& a, const Message& b) { return a.source == b.source && a.sequence == b.sequence; }

}  // namespace

void DeliveryLog::listen(Network& net) {
    // listening_ holds one network, so the earlier subscription must end first. Logged entries
    // stay, and their ticks count from the earlier start.
    stop();
    listening_ = &net;
    firstTick_ = net.tickCount();
    net.events().listen<&DeliveryLog::heard>(*this);
}

void DeliveryLog::stop() {
    // The network must still exist here, also when the destructor calls; a repeated call finds
    // null and does nothing.
    if (listening_ != nullptr) listening_->events().stop(this);
    listening_ = nullptr;
}

void DeliveryLog::heard(const RunEvent& e) {
    const long long tick = e.tick - firstTick_;
    switch (e.kind) {
        case EventKind::Created:
            stored.push_back(Stored{tick, now(), e.port, e.family, e.msg, e.id, numberInUse(e.msg, e.id)});
            break;
        case EventKind::Delivered: arrivals.push_back(Arrival{tick, now(), Delivery::of(e)}); break;
        case EventKind::Resent: resent.push_back(Resend::of(e)); break;
        default: break;
    }
}

bool DeliveryLog::numberInUse(const Message& m, MessageId id) const {
    if (net_ == nullptr) return false;
    bool inUse = false;
    // Copies under the same id belong to m's own message and don't count; the same source and
    // sequence under another id does.
    forEachCopy(*net_, [&](const Copy& c) { inUse = inUse || (c.id != id && sameNumber(c.msg, m)); });
    return inUse;
}

int DeliveryLog::storedOf(Family family, i16 cond) const {
    int n = 0;
    for (const Stored& s : stored) n += s.family == family && s.msg.cond == cond ? 1 : 0;
    return n;
}

std::vector<Message> DeliveryLog::storedMessages() const {
    std::vector<Message> out;
    out.reserve(stored.size());
    for (const Stored& s : stored) out.push_back(s.msg);
    return out;
}

int DeliveryLog::arrivalsAt(int r, const Message& m) const {
    // Kind and destination are not compared, so a later message reusing the number counts too.
    return count([&](const Delivery& d) { return d.panel == r && sameNumber(d.copy.msg, m); });
}

int DeliveryLog::actsOn(int r, const Message& m) const {
    return count(
        [&](const Delivery& d) { return d.panel == r && d.receipt == Receipt::Acted && sameNumber(d.copy.msg, m); });
}

int DeliveryLog::count(const std::function<bool(const Delivery&)>& pred) const {
    int n = 0;
    for (const Arrival& a : arrivals) n += pred(a.delivery) ? 1 : 0;
    return n;
}

}  // namespace kelvara::test
