// Rendering: the widgets follow the core's state, and only changed values touch a widget.

#include "ui/main_window.hpp"
#include "ui/twips.hpp"
#include "ui/widgets.hpp"

#include <QAction>
#include <QPushButton>

namespace kelvara::ui {

namespace {
QString toQString(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Stores now in shown and reports whether the widget must change.
template <typename T>
bool changed(T& shown, const T& now, bool all) {
    if (!all && shown == now) return false;
    shown = now;
    return true;
}
}  // namespace

void MainWindow::render() {
    renderPanels();
    renderLinks();
    renderControls();
    renderAll_ = false;
}

void MainWindow::renderPanels() {
    const bool all = renderAll_;
    const Network& net = sim_.net;
    const Panels& panels = sim_.panels;
    for (int p = 0; p < kPanels; ++p) {
        if (all || shown_.caption[p] != net.panelCaption(p)) {
            shown_.caption[p] = net.panelCaption(p);
            fmPanel_[p]->setCaption(toQString(shown_.caption[p]));
        }
        if (changed(shown_.fireCount[p], panels.fireCount(p), all)) {
            txtFire_[p]->setText(QString::number(shown_.fireCount[p]));
        }
        if (changed(shown_.faultCount[p], panels.faultCount(p), all)) {
            txtFault_[p]->setText(QString::number(shown_.faultCount[p]));
        }
        if (changed(shown_.faultLabel[p], panels.faultLabelVisible(p), all)) {
            lblFault_[p]->setVisible(shown_.faultLabel[p]);
        }
    }
    for (int i = 0; i < kPanels * kPanels; ++i) {
        if (changed(shown_.fireLit[i], panels.fireLit(i), all)) shpFire_[i]->setLit(shown_.fireLit[i]);
        if (changed(shown_.faultLit[i], panels.faultLit(i), all)) shpFault_[i]->setLit(shown_.faultLit[i]);
    }
    for (int port = 0; port < kPorts; ++port) {
        for (int f = 0; f < kFamilies; ++f) {
            const auto family = static_cast<Family>(f);
            const CountShown now{net.portClosed(port), net.queueSize(port, family), net.countColour(port, family)};
            if (!changed(shown_.count[port][f], now, all)) continue;
            TextBox* box = countBox_[port][f];
            box->setText(toQString(net.countText(port, family)));
            box->setBackground(toQColor(now.colour));
        }
    }
}

void MainWindow::renderLinks() {
    const bool all = renderAll_;
    const Network& net = sim_.net;
    const LinkFaults& links = sim_.links;
    for (int l = 0; l < kLinks; ++l) {
        // A broken link hides its bar, token and Break button and shows Restore.
        if (changed(shown_.linkBroken[l], links.broken(l), all)) {
            shpLink_[l]->setVisible(links.barVisible(l));
            txtLink_[l]->setVisible(links.tokenVisible(l));
            cmdBreakLink_[l]->setVisible(links.breakButtonVisible(l));
            cmdRestoreLink_[l]->setVisible(links.restoreButtonVisible(l));
        }
        const auto& carried = net.linkMessage(l);
        const TokenShown token{carried ? carried->msg.source : -1, net.tokenColour(l)};
        if (changed(shown_.token[l], token, all)) {
            txtLink_[l]->setText(toQString(net.tokenText(l)));
            txtLink_[l]->setBackground(toQColor(token.colour));
        }
        if (changed(shown_.tokenAt[l], std::pair{net.tokenLeft(l), net.tokenTop(l)}, all)) {
            txtLink_[l]->setGeometry(toPixels({net.tokenLeft(l), net.tokenTop(l), kTokenSize, kTokenSize}));
        }
    }
}

void MainWindow::renderControls() {
    const bool all = renderAll_;
    const RunControl& run = sim_.run;
    const auto buttons =
        static_cast<std::uint8_t>(run.pauseEnabled() | run.stepEnabled() << 1 | run.restartEnabled() << 2);
    if (changed(shown_.runButtons, buttons, all)) {
        cmdPause_->setEnabled(run.pauseEnabled());
        cmdStep_->setEnabled(run.stepEnabled());
        cmdRestart_->setEnabled(run.restartEnabled());
    }

    const auto menu =
        static_cast<std::uint8_t>(run.slowChecked() | run.normalChecked() << 1 | run.speedEntriesEnabled() << 2 |
                                  sim_.net.pingChecked() << 3 | EventTimer::menuEnabled() << 4);
    if (changed(shown_.menu, menu, all || menuStale_)) {
        mnuSlow_->setChecked(run.slowChecked());
        mnuNormal_->setChecked(run.normalChecked());
        mnuSlow_->setEnabled(run.speedEntriesEnabled());
        mnuNormal_->setEnabled(run.speedEntriesEnabled());
        mnuPing_->setChecked(sim_.net.pingChecked());
        mnuTimer_->setEnabled(EventTimer::menuEnabled());
    }
    menuStale_ = false;

    const Demonstration& demo = sim_.demo;
    if (changed(shown_.demoVisible, demo.frameVisible(), all)) fmDemo_->setVisible(demo.frameVisible());
    if (all || shown_.demoText != demo.text()) {
        shown_.demoText = demo.text();
        txtDemo_->setText(toQString(shown_.demoText));
    }
    const auto demoButtons = static_cast<std::uint8_t>(demo.backEnabled() | demo.nextEnabled() << 1);
    if (changed(shown_.demoButtons, demoButtons, all)) {
        cmdDemoBack_->setEnabled(demo.backEnabled());
        cmdDemoNext_->setEnabled(demo.nextEnabled());
    }

    const EventTimer& timer = sim_.eventTimer;
    if (changed(shown_.timeVisible, timer.frameVisible(), all)) fmTime_->setVisible(timer.frameVisible());
    if (all || shown_.timeText != timer.timeText()) {
        shown_.timeText = timer.timeText();
        txtTime_->setText(toQString(shown_.timeText));
    }
    if (all || shown_.lastText != timer.lastText()) {
        shown_.lastText = timer.lastText();
        txtTimeLast_->setText(toQString(shown_.lastText));
    }
}

}  // namespace kelvara::ui
