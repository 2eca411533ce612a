#pragma once
// One listener of the network's events for every test that looks at what the network did: each
// copy a sender stored, each copy that arrived at a link end and each copy sent once more; the
// first two stamped with the link clock's tick (counted from when the log began to listen) and,
// given a virtual host, the virtual time.

#include "engine/message.hpp"
#include "engine/network.hpp"
#include "vclock/virtual_host.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace kelvara::test {

// Calls f on every copy the network holds: on the tokens, then in every queue.
template <typename F>
void forEachCopy(const Network& net, F&& f) {
    for (int l = 0; l < kLinks; ++l) {
        if (net.linkMessage(l)) f(*net.linkMessage(l));
    }
    for (int q = 0; q < kPorts; ++q) {
        for (int fam = 0; fam < kFamilies; ++fam) {
            const PortQueue& queue = net.queue(q, static_cast<Family>(fam));
            for (std::size_t i = 0; i < queue.size(); ++i) f(queue.at(i));
        }
    }
}

class DeliveryLog final {
public:
    struct Stored {
        long long tick = 0;
        VirtualHost::Ms time = 0;
        int port = 0;
        Family family = Family::HiPanel;
        Message msg;
        MessageId id = kNewMessage;
        // Another message from the same panel with the same number still had a copy in the
        // network (only seen when the log was given the network).
        bool numberInUse = false;
    };
    struct Arrival {
        long long tick = 0;
        VirtualHost::Ms time = 0;
        Delivery delivery;
    };

    explicit DeliveryLog(const VirtualHost* host = nullptr, const Network* net = nullptr) : host_(host), net_(net) {}
    DeliveryLog(const DeliveryLog&) = delete;
    DeliveryLog& operator=(const DeliveryLog&) = delete;
    ~DeliveryLog() { stop(); }

    // Logs what net tells from now on, until stop().
    void listen(Network& net);
    void stop();

    std::vector<Stored> stored;
    std::vector<Arrival> arrivals;
    std::vector<Resend> resent;  // copies sent once more after a restore

    void clear() {
        stored.clear();
        arrivals.clear();
        resent.clear();
    }

    void heard(const RunEvent& e);

    // Stored copies of one kind into one queue family.
    [[nodiscard]] int storedOf(Family family, i16 cond) const;
    [[nodiscard]] std::vector<Message> storedMessages() const;
    // Copies with m's source and number that arrived at panel r, and how often r acted on one.
    [[nodiscard]] int arrivalsAt(int r, const Message& m) const;
    [[nodiscard]] int actsOn(int r, const Message& m) const;
    // Arrivals that satisfy pred.
    [[nodiscard]] int count(const std::function<bool(const Delivery&)>& pred) const;

private:
    [[nodiscard]] VirtualHost::Ms now() const { return host_ != nullptr ? host_->now() : 0; }
    [[nodiscard]] bool numberInUse(const Message& m, MessageId id) const;

    const VirtualHost* host_;
    const Network* net_;
    Network* listening_ = nullptr;
    std::int64_t firstTick_ = 0;  // the link clock's count when the log began to listen
};

}  // namespace kelvara::test
