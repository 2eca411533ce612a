#pragma once
// How every sentence of the program names a panel, a link and a kind of message: the History,
// --log, the lesson's conditions, the scenario words and the screen reader's names all call these,
// so they say the same words in the same order.

#include "engine/types.hpp"

#include <string>
#include <string_view>

namespace kelvara {

// "Panel 1" ... "Panel 6", as start-up captions the frames.
const std::string& panelName(int panel);

// A link by its two panels in the order the ring passes them (1-2, 2-3, 3-6, 6-5, 5-4, 4-1):
// "3-6", the scenario language's and the token's name; "?" for a number that is no link.
std::string linkName(int link);
// The same link in a sentence: "link between Panel 3 and Panel 6"; "link" for no link.
std::string linkWords(int link);

// A kind of message (Cond) in a sentence: "fire", "network-break message"; a number that is no
// kind is "message of unknown kind 9".
std::string kindName(i16 cond);
// Its label, shorter: "network break", "demonstration"; "" for a number that is no kind.
std::string_view kindLabel(i16 cond);

}  // namespace kelvara
