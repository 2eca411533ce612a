#pragma once
// The run's events in the words a learner uses: panels by their window names ("Panel 4"), a
// message by its kind, sender and number ("fire from Panel 1, #1"), and what happened to it.

#include "engine/host.hpp"
#include "engine/message.hpp"
#include "engine/message_kinds.hpp"
#include "record/events.hpp"

#include <cstdint>
#include <string>

namespace kelvara::words {

// "0:12.350"; from an hour on "1:02:03.125".
std::string clock(Ms t);
// "0:12.350 · tick 494"
std::string moment(Ms t, std::int64_t tick);

// "fire from Panel 1, #1"; a panel, a link and a kind are named by engine/names.hpp.
std::string message(const Message& m);

// What happened, as one sentence without the time.
std::string describe(const RunEvent& e);
// "0:12.350  " and the sentence: one line of the log.
std::string line(const RunEvent& e, Ms time);

// What a list may be filtered by: the kind of message an event concerns, or none (a command, a
// link, pings, speed, the clock).
// A kind's topic is its place in kMessageKinds; the last one is none.
enum class Topic : std::uint8_t {};
inline constexpr Topic kOtherTopic{static_cast<std::uint8_t>(kMessageKinds.size())};
inline constexpr int kTopics = static_cast<int>(kMessageKinds.size()) + 1;
Topic topic(const RunEvent& e);
std::string topicName(Topic t);
// The panels an event concerns, one bit each (Panel 1 is bit 0): where it happened, where its
// message came from, and a link's two ends.
unsigned panels(const RunEvent& e);

}  // namespace kelvara::words
