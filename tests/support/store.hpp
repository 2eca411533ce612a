#pragma once
// Copies put straight into a queue by the network's own store procedures, for tests that set up
// what a queue holds: a message in transit from any panel, with any number, for any panel.

#include "engine/network.hpp"

namespace kelvara::test {

struct Store {
    static MessageId high(Network& net, i16 port, i16 sequence, i16 source, i16 dest, i16 cond,
                          MessageId id = kNewMessage) {
        return net.storeHigh(port, sequence, source, dest, cond, id);
    }
    static MessageId low(Network& net, i16 port, i16 sequence, i16 source, i16 dest, i16 cond,
                         MessageId id = kNewMessage) {
        return net.storeLow(port, sequence, source, dest, cond, id);
    }
    static MessageId ping(Network& net, i16 port, i16 sequence, i16 source, MessageId id = kNewMessage) {
        return net.storePing(port, sequence, source, id);
    }
};

}  // namespace kelvara::test
