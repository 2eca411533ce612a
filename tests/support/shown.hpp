#pragma once
// What the window shows of a simulation, read as every front end reads it (view::ViewState), so
// that a test checks the texts the window and the page show rather than a copy of them. For the
// tests that link kelvara_view.

#include "engine/types.hpp"
#include "sim/simulation.hpp"
#include "view/description.hpp"
#include "view/state.hpp"

#include <array>
#include <string>
#include <string_view>

namespace kelvara::test {

// One reading of the whole window, and its controls by name. Reading again reuses the storage.
class Shown {
public:
    Shown() = default;
    explicit Shown(const Simulation& sim) { read(sim); }
    void read(const Simulation& sim) { state_.read(sim); }

    // The text of the control named fullName ("txtLink(2)"); a test fails on an unknown name.
    [[nodiscard]] std::string text(std::string_view fullName) const {
        const int i = view::findControl(fullName);
        return i < 0 ? "<no control " + std::string(fullName) + ">" : state_.control(i).text;
    }
    // A count box: the size of port's queue of family f, or "" at a closed port.
    [[nodiscard]] const std::string& countBox(int port, Family f) const {
        return state_.control(countBoxes()[port][static_cast<std::size_t>(f)]).text;
    }
    // A link's token: the number of the panel that sent what it carries, or "" when empty.
    [[nodiscard]] const std::string& token(int link) const { return state_.control(tokens()[link]).text; }
    // Its colour: the kind of what it carries, grey when empty.
    [[nodiscard]] Colour tokenBack(int link) const { return state_.control(tokens()[link]).back; }
    [[nodiscard]] const view::ViewState& state() const { return state_; }

private:
    static const std::array<std::array<int, kFamilies>, kPorts>& countBoxes() {
        static const auto boxes = [] {
            std::array<std::array<int, kFamilies>, kPorts> out{};
            for (int port = 0; port < kPorts; ++port) {
                for (std::size_t f = 0; f < kFamilies; ++f) {
                    out[port][f] =
                        view::findControl(std::string(view::kCountBoxNames[f]) + "(" + std::to_string(port) + ")");
                }
            }
            return out;
        }();
        return boxes;
    }

    static const std::array<int, kLinks>& tokens() {
        static const auto all = [] {
            std::array<int, kLinks> out{};
            for (int l = 0; l < kLinks; ++l) out[l] = view::findControl("txtLink(" + std::to_string(l) + ")");
            return out;
        }();
        return all;
    }

    view::ViewState state_;
};

}  // namespace kelvara::test
