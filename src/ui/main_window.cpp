#include "ui/main_window.hpp"

#include "ui/fonts.hpp"
#include "ui/layout.hpp"
#include "ui/menu_table.hpp"
#include "ui/twips.hpp"
#include "ui/widgets.hpp"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

// The pictures live in this static library; without this call the linker would drop them.
static void initResources() { Q_INIT_RESOURCE(resources); }

namespace kelvara::ui {

namespace {

const QColor kPaleBlue(192, 192, 255);
const QColor kNavy(0, 0, 128);
const QColor kCaptionGrey(224, 224, 224);
const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kRedFill(255, 0, 0);
const QColor kYellowFill(255, 255, 0);

QString controlName(std::string_view name, int index) {
    QString s = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    if (index >= 0) s += QStringLiteral("(%1)").arg(index);
    return s;
}

template <typename W>
W* place(W* widget, std::string_view name, int index, const RectTw& rect) {
    widget->setObjectName(controlName(name, index));
    widget->setGeometry(toPixels(rect));
    return widget;
}

QPushButton* makeButton(QWidget* parent, std::string_view name, int index, const RectTw& rect, std::string_view caption,
                        const QFont& font) {
    auto* b =
        place(new QPushButton(QString::fromLatin1(caption.data(), static_cast<qsizetype>(caption.size())), parent),
              name, index, rect);
    b->setFont(font);
    // A classic button breaks a caption that is too wide for it onto two lines.
    const int room = b->width() - 6;
    if (QFontMetrics(font).horizontalAdvance(b->text()) > room && b->text().contains(QLatin1Char(' '))) {
        b->setText(b->text().replace(QLatin1Char(' '), QLatin1Char('\n')));
    }
    return b;
}

// The "Previous" and "Next" arrows, drawn rather than taken from a symbol font.
QIcon triangleIcon(bool left) {
    constexpr int kSide = 12;
    constexpr qreal kScale = 2.0;
    QPixmap pm(static_cast<int>(kSide * kScale), static_cast<int>(kSide * kScale));
    pm.setDevicePixelRatio(kScale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlack);
    const QPolygonF tri = left ? QPolygonF{{QPointF(2, 6), QPointF(10, 1), QPointF(10, 11)}}
                               : QPolygonF{{QPointF(10, 6), QPointF(2, 1), QPointF(2, 11)}};
    p.drawPolygon(tri);
    return QIcon(pm);
}

}  // namespace

MainWindow::MainWindow(Simulation& sim, Host& host)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      sim_(sim),
      host_(host) {
    initResources();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Kelvara Simulation"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/icon.png"));
    icon.addFile(QStringLiteral(":/icon-256.png"));
    setWindowIcon(icon);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(toPixels(kClientArea).size());
    client->setAutoFillBackground(true);
    QPalette pal = client->palette();
    pal.setColor(QPalette::Window, kPaleBlue);
    client->setPalette(pal);
    setCentralWidget(client);

    // Creation order is stacking order: bars lie under the frames they overlap, tokens above.
    buildLinks(client);
    buildPanels(client);
    for (auto* t : txtLink_) t->raise();
    buildRunControl(client);
    buildDemo(client);
    buildTimer(client);
    buildMenu();
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    render();
}

MainWindow::~MainWindow() = default;

template <typename Handler>
void MainWindow::bind(QPushButton* button, Handler handler) {
    connect(button, &QPushButton::clicked, this, [this, handler] { dispatch([this, &handler] { handler(sim_); }); });
}

template <typename Handler>
void MainWindow::bind(QAction* action, Handler handler) {
    connect(action, &QAction::triggered, this, [this, handler] {
        menuStale_ = true;
        dispatch([this, &handler] { handler(sim_); });
    });
}

void MainWindow::buildPanels(QWidget* client) {
    const QFont captionFont = makeFont(Face::MsSansSerif, 12, true);
    const QFont counterFont = makeFont(Face::MsSansSerif, 8.25, true);
    const QFont countFont = makeFont(Face::MsSansSerif, 8.25);
    const QFont labelFont = makeFont(Face::MsSansSerif, 8.25, true, true);
    std::array<QFont, kPanelButtons.size()> buttonFont;
    for (std::size_t b = 0; b < kPanelButtons.size(); ++b) {
        buttonFont[b] = makeFont(Face::MsSansSerif, kPanelButtons[b].pointSize, true);
    }

    for (int p = 0; p < kPanels; ++p) {
        auto* frame = place(new Frame(client, kNavy, kCaptionGrey, captionFont), kFrames[p].name, p, kFrames[p].rect);
        frame->setCaption(QStringLiteral("Panel"));
        fmPanel_[p] = frame;

        for (int j = 0; j < kPanels; ++j) {
            const int i = kPanels * p + j;
            shpFire_[i] = place(new Indicator(frame, kRedFill, kNavy), "shpFire", i, fireIndicator(i));
            shpFault_[i] = place(new Indicator(frame, kYellowFill, kNavy), "shpFault", i, faultIndicator(i));
        }
        auto counter = [&](std::string_view name, const RectTw& r) {
            auto* box = place(new TextBox(frame, TextBox::Border::Sunken, kWhite, kBlack), name, p, r);
            box->setFont(counterFont);
            box->setText(QStringLiteral("0"));
            box->setDimmed(true);
            box->setEnabled(false);
            return box;
        };
        txtFire_[p] = counter("txtFire", kFireCounter);
        txtFault_[p] = counter("txtFault", kFaultCounter);

        std::array<QPushButton*, 3> buttons{};
        for (std::size_t b = 0; b < kPanelButtons.size(); ++b) {
            const auto& row = kPanelButtons[b];
            buttons[b] = makeButton(frame, row.name, p, row.rect, row.caption, buttonFont[b]);
        }
        cmdFire_[p] = buttons[0];
        cmdFault_[p] = buttons[1];
        cmdReset_[p] = buttons[2];
        const auto index = static_cast<i16>(p);
        bind(cmdFire_[p], [index](Simulation& s) { s.panels.cmdFire_Click(index); });
        bind(cmdFault_[p], [index](Simulation& s) { s.panels.cmdFault_Click(index); });
        bind(cmdReset_[p], [index](Simulation& s) { s.panels.cmdReset_Click(index); });

        auto* label = place(new TextBox(frame, TextBox::Border::None, kYellowFill, kBlack), "lblFault", p, kFaultLabel);
        label->setFont(labelFont);
        label->setText(QStringLiteral("Fault"));
        label->hide();
        lblFault_[p] = label;

        place(new Outline(frame, kBlack), "lineDivider", p, kDivider);

        for (int port = 2 * p; port <= 2 * p + 1; ++port) {
            for (int f = 0; f < kFamilies; ++f) {
                auto* box = place(new TextBox(frame, TextBox::Border::Sunken, toQColor(colour::kGrey), kBlack),
                                  kCountBoxName[f], port, countBox(port, static_cast<Family>(f)));
                box->setFont(countFont);
                box->setText(QStringLiteral("0"));
                countBox_[port][f] = box;
            }
        }
    }
}

void MainWindow::buildLinks(QWidget* client) {
    const QFont tokenFont = makeFont(Face::Arial, 12, true);
    const QFont buttonFont = makeFont(Face::MsSansSerif, 8.25, true);
    for (int l = 0; l < kLinks; ++l) {
        shpLink_[l] = place(new Outline(client, kBlack), "shpLink", l, kLinkBar[l]);
        auto* token = place(new TextBox(client, TextBox::Border::Sunken, toQColor(colour::kGrey), kBlack), "txtLink", l,
                            tokenStart(l));
        token->setFont(tokenFont);
        token->setEnabled(false);
        txtLink_[l] = token;
        cmdBreakLink_[l] = makeButton(client, "cmdBreakLink", l, kBreakButton[l], "Break Link", buttonFont);
        cmdRestoreLink_[l] = makeButton(client, "cmdRestoreLink", l, kRestoreButton[l], "Restore", buttonFont);
        cmdRestoreLink_[l]->hide();
        const auto index = static_cast<i16>(l);
        bind(cmdBreakLink_[l], [index](Simulation& s) { s.links.cmdBreakLink_Click(index); });
        bind(cmdRestoreLink_[l], [index](Simulation& s) { s.links.cmdRestoreLink_Click(index); });
    }
}

void MainWindow::buildRunControl(QWidget* client) {
    const QFont font = makeFont(Face::MsSansSerif, 9.75, true);
    std::array<QPushButton*, kRunButtons.size()> b{};
    for (std::size_t i = 0; i < kRunButtons.size(); ++i) {
        b[i] = makeButton(client, kRunButtons[i].name, -1, kRunButtons[i].rect, kRunButtons[i].caption, font);
    }
    cmdPause_ = b[0];
    cmdStep_ = b[1];
    cmdRestart_ = b[2];
    cmdClear_ = b[3];
    cmdStep_->setEnabled(false);
    cmdRestart_->setEnabled(false);
    bind(cmdPause_, [](Simulation& s) { s.run.cmdPause_Click(); });
    bind(cmdStep_, [](Simulation& s) { s.run.cmdStep_Click(); });
    bind(cmdRestart_, [](Simulation& s) { s.run.cmdRestart_Click(); });
    bind(cmdClear_, [](Simulation& s) { s.run.cmdClear_Click(); });
}

void MainWindow::buildDemo(QWidget* client) {
    auto* frame = place(new Frame(client, kWhite, kBlack, font(), false), "fmDemo", -1, kDemoFrame);
    fmDemo_ = frame;
    auto* backing = place(new Picture(frame, kBlack), "picLogoBacking", -1, kLogoBacking);
    place(new Picture(frame, kBlack, QPixmap(QStringLiteral(":/logo.png"))), "picLogo", -1, kLogo);
    txtDemo_ = place(new TextBox(frame, TextBox::Border::Sunken, kWhite, kBlack), "txtDemo", -1, kDemoText);
    txtDemo_->setFont(makeFont(Face::MsSansSerif, 9.75));
    txtDemo_->setWordWrap(true);
    txtDemo_->setText(QStringLiteral("Text1"));

    const QFont arrowFont = makeFont(Face::MsSansSerif, 12, true);
    std::array<QPushButton*, kDemoButtons.size()> b{};
    for (std::size_t i = 0; i < kDemoButtons.size(); ++i) {
        const auto& row = kDemoButtons[i];
        b[i] = makeButton(backing, row.name, -1, row.rect, i == 3 ? "End" : "", arrowFont);
        b[i]->setToolTip(QString::fromLatin1(row.caption.data(), static_cast<qsizetype>(row.caption.size())));
    }
    b[0]->setIcon(triangleIcon(true));
    b[0]->setIconSize(QSize(12, 12));
    QIcon replay;
    replay.addFile(QStringLiteral(":/replay.png"));
    b[1]->setIcon(replay);
    b[1]->setIconSize(QSize(16, 16));
    b[2]->setIcon(triangleIcon(false));
    b[2]->setIconSize(QSize(12, 12));
    cmdDemoBack_ = b[0];
    cmdDemoNext_ = b[2];
    bind(b[0], [](Simulation& s) { s.demo.cmdDemoBack_Click(); });
    bind(b[1], [](Simulation& s) { s.demo.cmdDemoRepeat_Click(); });
    bind(b[2], [](Simulation& s) { s.demo.cmdDemoNext_Click(); });
    bind(b[3], [](Simulation& s) { s.demo.cmdEndDemo_Click(); });
    frame->hide();
}

void MainWindow::buildTimer(QWidget* client) {
    const QPalette& sys = palette();
    const QFont font = makeFont(Face::MsSansSerif, 12, true);
    fmTime_ = place(new Frame(client, sys.color(QPalette::Window), sys.color(QPalette::WindowText),
                              makeFont(Face::MsSansSerif, 13.5, true)),
                    "fmTime", -1, kTimeFrame);
    fmTime_->setCaption(QStringLiteral("Event Timer"));
    std::array<QPushButton*, kTimeButtons.size()> b{};
    for (std::size_t i = 0; i < kTimeButtons.size(); ++i) {
        b[i] = makeButton(fmTime_, kTimeButtons[i].name, -1, kTimeButtons[i].rect, kTimeButtons[i].caption, font);
    }
    bind(b[0], [](Simulation& s) { s.eventTimer.cmdTimeStart_Click(); });
    bind(b[1], [](Simulation& s) { s.eventTimer.cmdTimeStop_Click(); });
    bind(b[2], [](Simulation& s) { s.eventTimer.cmdTimeSave_Click(); });
    auto box = [&](const char* name, const RectTw& r) {
        auto* t =
            place(new TextBox(fmTime_, TextBox::Border::Sunken, sys.color(QPalette::Base), sys.color(QPalette::Text)),
                  name, -1, r);
        t->setFont(font);
        return t;
    };
    txtTime_ = box("txtTime", kTimeText);
    txtTimeLast_ = box("txtTimeLast", kTimeLastText);
    fmTime_->hide();
}

void MainWindow::buildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    // The nearest open submenu of each level; level 1 entries go on the bar itself.
    std::array<QWidget*, 4> parent{bar, bar, nullptr, nullptr};
    for (std::size_t k = 0; k < kMenu.size(); ++k) {
        const MenuEntry& e = kMenu[k];
        const QString caption = QString::fromUtf8(e.caption.data(), static_cast<qsizetype>(e.caption.size()));
        const QString name = controlName(e.name, e.index);
        const bool opensSubmenu = k + 1 < kMenu.size() && kMenu[k + 1].level > e.level;
        QWidget* into = parent[e.level];
        if (opensSubmenu) {
            auto* menu = new QMenu(caption, into);
            menu->setObjectName(name);
            menu->menuAction()->setObjectName(name);
            if (auto* b = qobject_cast<QMenuBar*>(into)) {
                b->addMenu(menu);
            } else {
                qobject_cast<QMenu*>(into)->addMenu(menu);
            }
            parent[e.level + 1] = menu;
            continue;
        }
        auto* action = new QAction(caption, this);
        action->setObjectName(name);
        if (!e.shortcut.empty()) {
            action->setShortcut(
                QKeySequence(QString::fromLatin1(e.shortcut.data(), static_cast<qsizetype>(e.shortcut.size()))));
            action->setShortcutContext(Qt::WindowShortcut);
            // Also on the window itself, so the key works with every menu closed.
            addAction(action);
        }
        action->setCheckable(e.checkable);
        into->addAction(action);
        if (e.handler != nullptr) bind(action, e.handler);
        if (e.name == "mnuSlow") mnuSlow_ = action;
        if (e.name == "mnuNormal") mnuNormal_ = action;
        if (e.name == "mnuPing") mnuPing_ = action;
        if (e.name == "mnuTimer") mnuTimer_ = action;
    }
}

void MainWindow::showCentred() {
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The close box ends the program exactly as "Exit" does.
    if (host_.ending()) {
        event->accept();
        return;
    }
    event->ignore();
    dispatch([this] { sim_.run.mnuExit_Click(); });
}

}  // namespace kelvara::ui
