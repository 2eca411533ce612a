#include "ui/main_window.hpp"

#include "files/safe_file.hpp"
#include "sim/commands.hpp"
#include "sim/lesson.hpp"
#include "ui/chart_view.hpp"
#include "ui/fonts.hpp"
#include "ui/history_window.hpp"
#include "ui/legend_window.hpp"
#include "ui/menu_style.hpp"
#include "ui/twips.hpp"
#include "ui/widgets.hpp"
#include "view/accessible.hpp"
#include "view/caption.hpp"
#include "view/description.hpp"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

// The pictures live in this static library; without this call the linker would drop them.
static void initResources() { Q_INIT_RESOURCE(resources); }

namespace kelvara::ui {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The description's colours, with the desktop theme's for the system ones.
QColor colourOf(Colour c, const QPalette& sys) {
    // The four system entries are markers looked up in the palette; any other value is taken as
    // the colour itself.
    switch (c) {
        case view::palette::kSystemFace: return sys.color(QPalette::Window);
        case view::palette::kSystemText: return sys.color(QPalette::WindowText);
        case view::palette::kSystemBase: return sys.color(QPalette::Base);
        case view::palette::kSystemBaseText: return sys.color(QPalette::Text);
        default: return toQColor(c);
    }
}

// The "Previous" and "Next" arrows, drawn rather than taken from a symbol font.
QIcon triangleIcon(bool left) {
    constexpr int kSide = view::kArrowSide;
    constexpr qreal kScale = 2.0;
    QPixmap pm(static_cast<int>(kSide * kScale), static_cast<int>(kSide * kScale));
    pm.setDevicePixelRatio(kScale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    QPolygonF tri;
    for (const view::PointPx& at : view::arrowShape(left)) tri << QPointF(at.x, at.y);
    p.drawPolygon(tri);
    return {pm};
}

QPushButton* makeButton(const view::Control& c, QWidget* parent) {
    auto* b = new Button(qs(c.caption), parent);
    b->setFont(makeFont(c.font));
    // A classic button breaks a caption that is too wide for it onto two lines. (Its place is set
    // with every other control's, in buildControls.)
    const int room = toPixels(c.rect).width() - 6;
    if (QFontMetrics(b->font()).horizontalAdvance(b->text()) > room && b->text().contains(QLatin1Char(' '))) {
        b->setText(b->text().replace(QLatin1Char(' '), QLatin1Char('\n')));
    }
    if (c.picture == "previous" || c.picture == "next") {
        b->setIcon(triangleIcon(c.picture == "previous"));
        b->setIconSize(QSize(view::kArrowSide, view::kArrowSide));
    } else if (c.picture == "replay") {
        QIcon replay;
        replay.addFile(QStringLiteral(":/replay.png"));
        // A large one too, drawn from the same artwork: an icon is never drawn larger than its
        // largest picture, and the button scales with the window.
        replay.addFile(QStringLiteral(":/replay-128.png"));
        b->setIcon(replay);
        b->setIconSize(QSize(view::kReplaySide, view::kReplaySide));
    }
    return b;
}

QWidget* makeWidget(const view::Control& c, QWidget* parent, const QPalette& sys) {
    const QColor back = colourOf(c.back, sys);
    const QColor fore = colourOf(c.fore, sys);
    switch (c.kind) {
        case view::Kind::Frame: {
            auto* f = new Frame(parent, back, fore, c.font.face.empty() ? QFont() : makeFont(c.font),
                                c.border == view::Border::Etched);
            f->setCaption(qs(c.caption));
            return f;
        }
        case view::Kind::Button: return makeButton(c, parent);
        case view::Kind::TextBox:
        case view::Kind::Token:
        case view::Kind::Label: {
            auto* t = new TextBox(
                parent, c.border == view::Border::Sunken ? TextBox::Border::Sunken : TextBox::Border::None, back, fore);
            t->setFont(makeFont(c.font));
            t->setWordWrap(c.wordWrap);
            t->setText(qs(c.caption));
            return t;
        }
        case view::Kind::Indicator: return new Indicator(parent, fore, back);
        case view::Kind::Bar:
        case view::Kind::Line: return new Outline(parent, fore);
        case view::Kind::Picture:
            return new Picture(parent, back, c.picture == "logo" ? QStringLiteral(":/logo.png") : QString());
    }
    return new QWidget(parent);
}

}  // namespace

// The History's pane on the main window: beside or below the network, resizable, closed with its
// close box or Escape (which return to the live run, as closing the History does).
class HistoryPane final : public QDockWidget {
public:
    HistoryPane(HistoryWindow* content, QWidget* parent) : QDockWidget(content->windowTitle(), parent) {
        setObjectName(QStringLiteral("historyPane"));
        setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
        setAllowedAreas(Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea | Qt::LeftDockWidgetArea);
        setWidget(content);
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        escape->setContext(Qt::WidgetWithChildrenShortcut);
        connect(escape, &QShortcut::activated, this, &QWidget::close);
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        // What the History's own close does; the main window then hides the pane.
        event->ignore();
        widget()->close();
    }
};

MainWindow::MainWindow(History& history, Host& host)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowCloseButtonHint),
      history_(history),
      host_(host) {
    initResources();
    const view::Window& w = view::window();
    setObjectName(qs(w.name));
    setWindowTitle(qs(w.caption));
    // The large icon follows once the window is up (showCentred): decoding it is not needed to
    // show the window, and it would delay that.
    QIcon icon;
    icon.addFile(QStringLiteral(":/icon.png"));
    setWindowIcon(icon);

    auto* client = new Surface(this);
    client_ = client;
    client->setObjectName(QStringLiteral("client"));
    client->setAccessibleName(qs(view::clientName()));
    // The design size; the window may be resized, and the controls scale with it.
    client->resize(toPixels(w.client).size());
    client->setMinimumSize(toPixels(w.client).size() / 4);
    client->installEventFilter(this);
    QPalette pal = client->palette();
    pal.setColor(QPalette::Window, toQColor(w.back));
    client->setPalette(pal);
    setCentralWidget(client);

    buildControls(client);
    buildMenu();
    setAcceptDrops(true);
    barHeight_ = menuBar()->sizeHint().height();
    barFont_ = menuBar()->font();
    resize(toPixels(w.client).width(), toPixels(w.client).height() + barHeight_);
    render();
    QAccessible::installActivationObserver(this);
    if (QAccessible::isActive()) nameControls();
}

MainWindow::~MainWindow() {
    savePanes();
    QAccessible::removeActivationObserver(this);
}

void MainWindow::rememberIn(QSettings* settings) { settings_ = settings; }

void MainWindow::savePanes() {
    if (settings_ != nullptr && historyPane_ != nullptr) {
        settings_->setValue(QStringLiteral("window/panes"), saveState());
    }
}

void MainWindow::accessibilityActiveChanged(bool active) {
    if (active && !named_) nameControls();
    named_ = active;
}

void MainWindow::buildControls(Surface* client) {
    const auto all = view::controls();
    const QPalette sys = palette();
    widgets_.assign(all.size(), nullptr);
    // Containers come before what they hold in the description.
    for (std::size_t i = 0; i < all.size(); ++i) {
        const view::Control& c = all[i];
        QWidget* parent = c.container < 0 ? client : widgets_[static_cast<std::size_t>(c.container)];
        QWidget* w = makeWidget(c, parent, sys);
        w->setObjectName(qs(c.fullName()));
        w->setGeometry(toQRect(view::pixelsOf(c.kind, c.rect)));
        w->setEnabled(c.enabled);
        if (!c.tooltip.empty()) w->setToolTip(qs(c.tooltip));
        widgets_[i] = w;
        // The bars lie under everything on the client area, which paints them with itself.
        if (c.kind == view::Kind::Bar && c.container < 0) client->drawOutline(static_cast<Outline*>(w));
        // A panel's counters and queue boxes lie side by side on its frame, which paints them.
        if (c.kind == view::Kind::TextBox && c.container >= 0 &&
            all[static_cast<std::size_t>(c.container)].name == "fmPanel")
            static_cast<Frame*>(parent)->drawBox(static_cast<TextBox*>(w));
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            if (const Binding* control = bindingFor(c.fullName())) {
                connect(b, &QPushButton::clicked, this, [this, control] { perform(*control); });
            }
            b->installEventFilter(this);
            if (const Binding* control = bindingFor(c.fullName())) bindKeys(*control);
        } else if (const Binding* control = bindingFor(c.fullName())) {
            // A panel's frame or a link's bar: clicked to answer a lesson's question.
            clickable_[w] = control;
            w->installEventFilter(this);
        }
    }
    // Stacking: raising in ascending z leaves the highest on top, ties in description order.
    std::vector<std::size_t> byZ(all.size());
    std::iota(byZ.begin(), byZ.end(), 0);
    std::stable_sort(byZ.begin(), byZ.end(), [&](std::size_t a, std::size_t b) { return all[a].z < all[b].z; });
    for (std::size_t i : byZ) widgets_[i]->raise();
    // Tab order: the buttons by their place in it.
    std::vector<std::size_t> byTab;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].tab >= 0) byTab.push_back(i);
    }
    std::sort(byTab.begin(), byTab.end(), [&](std::size_t a, std::size_t b) { return all[a].tab < all[b].tab; });
    for (std::size_t k = 1; k < byTab.size(); ++k) setTabOrder(widgets_[byTab[k - 1]], widgets_[byTab[k]]);
}

void MainWindow::bindKeys(const Binding& control) {
    for (const Command* row : control.rows) {
        for (const QKeySequence& k : QKeySequence::listFromString(qs(row->shortcut))) {
            if (k.isEmpty()) continue;
            const QKeyCombination key = k[0];
            const bool known = std::any_of(keys_.begin(), keys_.end(), [&](const auto& b) { return b.first == key; });
            if (!known) keys_.emplace_back(key, &control);
        }
    }
}

void MainWindow::openMenuBar() {
    QMenuBar* bar = menuBar();
    const QList<QAction*> titles = bar->actions();
    if (titles.isEmpty()) return;
    bar->setFocus(Qt::MenuBarFocusReason);
    bar->setActiveAction(titles.front());
}

void MainWindow::buildMenu() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    bar->setAccessibleName(QStringLiteral("Menu"));
    // As wide as the window before it fills, so that it never lays its titles out as overflowing.
    bar->resize(toPixels(view::window().client).width(), bar->height());
    auto* style = new MenuStyle;
    style->setParent(this);
    menuStyle_ = style;
    const auto entries = view::menu();
    actions_.assign(entries.size(), nullptr);
    // The nearest open submenu of each level; level 1 entries go on the bar itself.
    std::array<QWidget*, 4> parent{bar, bar, nullptr, nullptr};
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const view::MenuEntry& e = entries[k];
        QWidget* into = parent[static_cast<std::size_t>(e.level)];
        if (e.submenu) {
            parent[static_cast<std::size_t>(e.level) + 1] = addSubmenu(e, into);
        } else {
            actions_[k] = addEntry(e, into);
        }
    }
    closeBox_ = bindingFor("mnuExit");
    auto* f10 = new QAction(this);
    f10->setShortcut(QKeySequence(Qt::Key_F10));
    addAction(f10);
    connect(f10, &QAction::triggered, this, [this] { openMenuBar(); });
    // Set once the titles are on it (set earlier, it lays them out before it has its height and
    // puts them all in its overflow menu).
    bar->setStyle(menuStyle_);
}

QMenu* MainWindow::addSubmenu(const view::MenuEntry& e, QWidget* into) {
    const QString name = qs(e.fullName());
    auto* menu = new QMenu(qs(e.caption), into);
    menu->setStyle(menuStyle_);
    menu->setObjectName(name);
    menu->setAccessibleName(menu->title().remove(QLatin1Char('&')) + QStringLiteral(" menu"));
    menu->menuAction()->setObjectName(name);
    if (auto* b = qobject_cast<QMenuBar*>(into)) {
        b->addMenu(menu);
    } else {
        qobject_cast<QMenu*>(into)->addMenu(menu);
    }
    return menu;
}

QAction* MainWindow::addEntry(const view::MenuEntry& e, QWidget* into) {
    const std::string name = e.fullName();
    auto* action = new QAction(qs(e.caption), this);
    action->setObjectName(qs(name));
    action->setCheckable(e.checkable);
    if (e.local) {
        if (!e.shortcut.empty()) {
            action->setShortcut(QKeySequence(qs(e.shortcut)));
            addAction(action);
        }
        into->addAction(action);
        connect(action, &QAction::triggered, this, [this, name] { localCommand(name); });
        return action;
    }
    // The shortcut is the command's; an access key comes with the caption's "&".
    const Binding* control = bindingFor(name);
    const Command* cmd = control != nullptr ? control->pick(history_.shown()) : nullptr;
    const HistoryCommand* opens = historyCommandFor(name);
    const DocumentCommand* doc = documentCommandFor(name);
    std::string_view shortcut =
        cmd != nullptr && !cmd->accessKey ? cmd->shortcut : (opens != nullptr ? opens->shortcut : "");
    if (doc != nullptr) shortcut = doc->shortcut;
    if (!shortcut.empty()) {
        action->setShortcut(QKeySequence(qs(shortcut)));
        action->setShortcutContext(Qt::WindowShortcut);
        // Also on the window itself, so the key works with every menu closed.
        addAction(action);
    }
    into->addAction(action);
    if (view::opensLesson(e.name)) {
        connect(action, &QAction::triggered, this, [this, &e] { openLessonEntry(e); });
    } else if (doc != nullptr) {
        connect(action, &QAction::triggered, this, [this, doc] {
            if (!host_.ending()) saveDocument(*doc);
        });
    } else if (control != nullptr) {
        connect(action, &QAction::triggered, this, [this, control] {
            menuStale_ = true;
            perform(*control);
        });
    } else if (opens != nullptr) {
        connect(action, &QAction::triggered, this, [this, opens] {
            menuStale_ = true;
            dispatch([this, opens] { history_.go(opens->move); });
            // Ctrl+H takes the keyboard into the History, also when it was open already.
            if (opens->move == HistoryMove::Open) focusHistory();
        });
        if (opens->move == HistoryMove::Open) historyAction_ = action;
    }
    return action;
}

void MainWindow::perform(const Binding& control) {
    // A control the core would not take now does nothing, as a disabled one would.
    dispatch([this, &control] { history_.perform(control); });
}

void MainWindow::historyCommand(std::string_view name, Ms arg) {
    dispatch([this, name, arg] {
        if (const HistoryCommand* h = historyCommandFor(name)) history_.go(h->move, arg);
    });
}

void MainWindow::renderHistory() {
    if (!history_.windowOpen()) {
        if (historyPane_ != nullptr && !historyPane_->isHidden()) {
            // The focus leaves with the pane: back to the control that had it before it went in.
            const bool inside = historyPane_->isAncestorOf(QApplication::focusWidget());
            historyPane_->hide();
            // A window that grew for the pane gives the room back, so opening and closing it again
            // and again leaves the window as it was.
            if (!grownBy_.isNull() && !isFullScreen() && !isMaximized()) resize(size() - grownBy_);
            grownBy_ = {};
            if (inside) returnFocusFromHistory();
        }
        return;
    }
    if (historyWindow_ == nullptr) {
        historyWindow_ = new HistoryWindow(
            history_, [this](std::string_view name, Ms arg) { historyCommand(name, arg); }, nullptr);
        // The pane is named by its title ("History — live"); what it holds by the History's caption.
        historyWindow_->setAccessibleName(qs(view::historyWindow().caption));
        historyPane_ = new HistoryPane(historyWindow_, this);
        historyWindow_->setScale(std::max(1.0, scale_));
        connect(historyWindow_, &QWidget::windowTitleChanged, historyPane_, &QWidget::setWindowTitle);
        // Where the user last left it (side or bottom, its size); else beside the network where the
        // screen leaves the network its design size next to it, below it where it does not.
        const QSize design = toPixels(view::historyWindow().client).size();
        const QScreen* screen = this->screen();
        const int room = screen != nullptr ? screen->availableGeometry().width() : width();
        const bool beside = room >= toPixels(view::window().client).width() + design.width();
        addDockWidget(beside ? Qt::RightDockWidgetArea : Qt::BottomDockWidgetArea, historyPane_);
        if (beside) {
            resizeDocks({historyPane_}, {design.width()}, Qt::Horizontal);
        } else {
            resizeDocks({historyPane_}, {design.height() * 3 / 5}, Qt::Vertical);
        }
        connect(historyPane_, &QDockWidget::dockLocationChanged, this, [this] { savePanes(); });
        if (settings_ != nullptr) restoreState(settings_->value(QStringLiteral("window/panes")).toByteArray());
        // A dock widget is shown by restoreState as it was saved; the history says whether it is open.
        historyPane_->hide();
    }
    // Never trusted to be as it was left: shown whenever the history says it is open.
    if (historyPane_->isHidden()) {
        historyWindow_->show();
        makeRoomForHistory();
        historyPane_->show();
        // Beside a network that could not grow, the pane leaves it at least 60% of its width.
        if (dockWidgetArea(historyPane_) != Qt::BottomDockWidgetArea) {
            const int keep = toPixels(view::window().client).width() * 3 / 5;
            const int most = std::max(historyWindow_->minimumWidth(), width() - keep);
            if (historyPane_->width() > most) resizeDocks({historyPane_}, {most}, Qt::Horizontal);
        }
        historyWindow_->render();
        focusHistory();
        return;
    }
    historyWindow_->render();
}

void MainWindow::makeRoomForHistory() {
    // A window at its own size grows by the pane where the screen has room, so the network keeps
    // its size; a maximized or full-screen one shares its area.
    if (isFullScreen() || isMaximized() || screen() == nullptr) return;
    const QRect area = screen()->availableGeometry();
    const bool side = dockWidgetArea(historyPane_) != Qt::BottomDockWidgetArea;
    const QSize pane = toPixels(view::historyWindow().client).size();
    QSize want = size() + (side ? QSize(pane.width(), 0) : QSize(0, pane.height() * 3 / 5));
    const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    want = want.boundedTo(area.size().shrunkBy(frame));
    if (want == size()) return;
    grownBy_ = want - size();
    resize(want);
    // Still wholly on the screen's area.
    const QRect outer = frameGeometry();
    move(pos() + QPoint(std::min(0, area.right() - outer.right()) + std::max(0, area.left() - outer.left()),
                        std::min(0, area.bottom() - outer.bottom()) + std::max(0, area.top() - outer.top())));
}

void MainWindow::focusHistory() {
    if (historyPane_ == nullptr || historyPane_->isHidden()) return;
    QWidget* now = QApplication::focusWidget();
    if (historyPane_->isAncestorOf(now)) return;
    beforeHistory_ = now;
    // Its first control that takes the focus (the list where the buttons are greyed).
    QWidget* w = historyWindow_;
    for (int step = 0; step < 1000; ++step) {
        w = w->nextInFocusChain();
        if (w == historyWindow_) break;
        if (historyWindow_->isAncestorOf(w) && w->isEnabled() && w->isVisible() &&
            (w->focusPolicy() & Qt::TabFocus) != 0) {
            w->setFocus(Qt::ShortcutFocusReason);
            return;
        }
    }
}

void MainWindow::returnFocusFromHistory() {
    QWidget* back = beforeHistory_;
    if (back != nullptr && back->isVisible() && back->isEnabled()) {
        back->setFocus(Qt::OtherFocusReason);
    } else {
        client_->setFocus(Qt::OtherFocusReason);
    }
}

void MainWindow::openLessonEntry(const view::MenuEntry& entry) {
    if (entry.name == "mnuLesson") {
        const auto bundled = bundledLessons();
        // An entry with no bundled lesson behind it does nothing.
        if (entry.index < 0 || static_cast<std::size_t>(entry.index) >= bundled.size()) return;
        const BundledLesson& b = bundled[static_cast<std::size_t>(entry.index)];
        openLessonText(b.text, std::string(b.name) + ".txt");
        return;
    }
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open Lesson"), QString(),
                                                      QStringLiteral("Lessons (*.txt);;All files (*)"));
    // Cancelling the dialog gives an empty path.
    if (!path.isEmpty()) openLessonFile(path);
}

void MainWindow::saveDocument(const DocumentCommand& doc) {
    // Told before a name is asked for: the run's start is gone whatever the name.
    if ((doc.what == RunDocument::Run || doc.what == RunDocument::Lesson) && !history_.startKept()) {
        refuseSave(qs(saveRun(history_, {}).problem));
        return;
    }
    const QString when = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
    const QString suggested = qs(documentFileName(doc, when.toStdString()));
    // Qt's own dialog, so that the lesson's choice can sit in it.
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("saveDialog"));
    if (const auto* entry = findChild<QAction*>(qs(std::string(doc.name)))) {
        dialog.setWindowTitle(entry->text().remove(QChar(0x2026)));
    }
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({qs(std::string(doc.filter)), QStringLiteral("All files (*)")});
    dialog.setDefaultSuffix(qs(std::string(doc.suffix)).mid(1));
    dialog.setDirectory(QDir::home());
    dialog.selectFile(suggested);
    QCheckBox* cueEach = nullptr;
    if (doc.what == RunDocument::Lesson) {
        cueEach = new QCheckBox(QStringLiteral("A cue before each of my commands"), &dialog);
        cueEach->setObjectName(QStringLiteral("chkCueEach"));
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(cueEach, grid->rowCount(), 0, 1, -1);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    saveDocumentAs(doc, dialog.selectedFiles().front(), cueEach != nullptr && cueEach->isChecked());
}

bool MainWindow::saveDocumentAs(const DocumentCommand& doc, const QString& path, bool cueEach) {
    const SavedBy by{
        "Kelvara Simulation " KELVARA_VERSION ", the window",
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'")).toStdString()};
    RunText text;
    switch (doc.what) {
        case RunDocument::Run: text = saveRun(history_, by); break;
        case RunDocument::Lesson: text = saveLesson(history_, by, cueEach); break;
        case RunDocument::Text: text.text = historyText(history_.events()); break;
        case RunDocument::Csv: text.text = historyCsv(history_.events()); break;
        case RunDocument::Result: text = saveResult(history_, by); break;
    }
    if (text.problem.empty()) text.problem = files::writeFile(QFile::encodeName(path).toStdString(), text.text);
    if (text.problem.empty()) return true;
    refuseSave(qs(text.problem));
    return false;
}

void MainWindow::refuseSave(const QString& why) {
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), QString(), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("saveErrors"));
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Nothing was saved; an earlier file of that name is as it was.\n\n") + why);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MainWindow::openLessonFile(const QString& path) {
    const std::string name = QFileInfo(path).fileName().toStdString();
    // The reader gets the path in the file system's encoding; the name is the bare file name,
    // without its directory.
    const LessonFile file = readLessonFile(QFile::encodeName(path).toStdString(), name);
    // A file that cannot be read is refused before any dispatch, so the history is never touched.
    if (!file.problem.empty()) {
        refuseLesson(file.problem);
        return;
    }
    openLessonText(file.text, name);
}

void MainWindow::openLessonText(std::string_view text, std::string_view name) {
    std::string why;
    dispatch([&] { why = history_.openLesson(text, name); });
    if (!why.empty()) {
        refuseLesson(why);
        return;
    }
    const std::string notes = view::longCaptionWarnings(text, name);
    if (notes.empty()) return;
    auto* box = new QMessageBox(QMessageBox::Information, windowTitle(), QString(), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("lessonNotes"));
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("The lesson opened. Some of its captions are longer than the box shows at once: "
                                "they are drawn smaller and scroll.\n\n") +
                 qs(notes).trimmed());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MainWindow::refuseLesson(const std::string& why) {
    // Plain text: the reasons quote the file's own words. They scroll in a box of their own, so the
    // dialog and its OK button stay on the screen however many there are.
    auto* box = new QDialog(this);
    box->setObjectName(QStringLiteral("lessonErrors"));
    box->setWindowTitle(windowTitle());
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(box);
    auto* head = new QHBoxLayout;
    auto* icon = new QLabel(box);
    const int iconSize = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
    icon->setPixmap(box->style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, box).pixmap(iconSize));
    head->addWidget(icon, 0, Qt::AlignTop);
    box->setAccessibleName(QStringLiteral("The lesson could not be opened"));
    auto* summary = new QLabel(QStringLiteral("The lesson could not be opened; nothing was changed."), box);
    summary->setTextFormat(Qt::PlainText);
    head->addWidget(summary, 1);
    layout->addLayout(head);
    auto* text = new QPlainTextEdit(box);
    text->setObjectName(QStringLiteral("lessonErrorsText"));
    text->setAccessibleName(QStringLiteral("Why"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setPlainText(qs(why).trimmed());
    const QFontMetrics fm(text->font());
    const int lines = static_cast<int>(std::count(why.begin(), why.end(), '\n')) + 1;
    const QRect area = screen() != nullptr ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // As tall as a few lines (wrapped ones take more), at most 16 and half the screen; more scroll.
    const int wanted = fm.lineSpacing() * (std::min(lines, 12) * 4 / 3 + 1) + 2 * text->frameWidth() + 8;
    text->setMinimumWidth(std::min(area.width() * 2 / 3, fm.averageCharWidth() * 90));
    text->setFixedHeight(std::min({wanted, fm.lineSpacing() * 16, area.height() / 2}));
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, box);
    connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    layout->addWidget(buttons);
    box->setMaximumHeight(area.height());
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    box->open();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    // Accepts exactly one local file, the condition dropEvent() tests again.
    if (mime->hasUrls() && mime->urls().size() == 1 && mime->urls().front().isLocalFile()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return;
    event->acceptProposedAction();
    openLessonFile(urls.front().toLocalFile());
}

QPoint MainWindow::placeOn(const QSize& outer, const QRect& area) {
    // Each axis is decided alone: size 800 in a room of 1920 starts 560 in, while size 2000 starts
    // at the edge. A window that is only too tall is still centred sideways.
    const auto along = [](int size, int start, int room) { return size <= room ? start + (room - size) / 2 : start; };
    return {along(outer.width(), area.left(), area.width()), along(outer.height(), area.top(), area.height())};
}

void MainWindow::showCentred() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
    const QSize design = toPixels(view::window().client).size();
    const int bar = barHeight_;
    // The frame's size is known once the window is shown; before that, a guess of a common one.
    QMargins frame(0, 0, 0, 0);
    const auto fit = [&] {
        if (area.isEmpty()) return;
        // The menu bar scales with the rest (fitMenuBar).
        const double room = std::min(double(area.width() - frame.left() - frame.right()) / design.width(),
                                     double(area.height() - frame.top() - frame.bottom()) / (design.height() + bar));
        const double s = std::min(1.0, room);
        resize(std::max(1, int(design.width() * s)), std::max(1, int((design.height() + bar) * s)));
    };
    fit();
    show();
    if (QIcon icon = windowIcon(); !icon.availableSizes().contains(QSize(256, 256))) {
        icon.addFile(QStringLiteral(":/icon-256.png"));
        setWindowIcon(icon);
    }
    const QRect outer = frameGeometry();
    frame = QMargins(geometry().left() - outer.left(), geometry().top() - outer.top(),
                     outer.right() - geometry().right(), outer.bottom() - geometry().bottom());
    fit();
    if (!area.isEmpty()) move(placeOn(frameGeometry().size(), area));
    raise();
    activateWindow();
}

// Nothing is scaled here: the change of state resizes the client area, and fitToClient() follows
// from that.
void MainWindow::toggleFitToScreen() {
    if (isFullScreen()) {
        showNormal();
    } else {
        showFullScreen();
    }
}

void MainWindow::fitToClient() {
    const QSize design = toPixels(view::window().client).size();
    const QSize room = client_->size();
    const double s =
        std::max(0.05, std::min(double(room.width()) / design.width(), double(room.height()) / design.height()));
    const QPoint offset((room.width() - view::twipsToPixel(view::window().client.width, s)) / 2,
                        (room.height() - view::twipsToPixel(view::window().client.height, s)) / 2);
    if (s == scale_ && offset == offset_) return;
    scale_ = s;
    offset_ = offset;
    const auto all = view::controls();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const view::Control& c = all[i];
        QWidget* w = widgets_[i];
        if (!c.font.face.empty()) w->setFont(makeFont(c.font, s));
        QRect g = toQRect(view::pixelsOf(c.kind, shown_.control(static_cast<int>(i)).rect, s));
        if (c.container < 0) g.translate(offset_);
        w->setGeometry(g);
        if (auto* b = qobject_cast<QPushButton*>(w); b != nullptr && !b->icon().isNull()) {
            const int side = c.picture == "replay" ? view::kReplaySide : view::kArrowSide;
            b->setIconSize(QSize(side, side) * s);
        }
    }
    client_->update();
    if (historyWindow_ != nullptr) historyWindow_->setScale(std::max(1.0, scale_));
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    fitMenuBar();
    QMainWindow::resizeEvent(event);
}

void MainWindow::fitMenuBar() {
    if (menuStyle_ == nullptr || barHeight_ <= 0) return;
    // From the window's size alone, not the client area's: the area is what the bar leaves, so
    // the two scales never chase each other.
    const QSize design = toPixels(view::window().client).size();
    const double s =
        std::max(0.05, std::min(double(width()) / design.width(), double(height()) / (design.height() + barHeight_)));
    if (s == menuStyle_->scale()) return;
    menuStyle_->setScale(s);
    QFont font = barFont_;
    if (barFont_.pixelSize() > 0) {
        font.setPixelSize(std::max(1, int(std::lround(barFont_.pixelSize() * s))));
    } else {
        font.setPointSizeF(std::max(1.0, barFont_.pointSizeF() * s));
    }
    QMenuBar* bar = menuBar();
    // The style's margins changed with its scale: the bar and each menu lay their entries out again.
    QEvent restyled(QEvent::StyleChange);
    bar->setFont(font);
    QCoreApplication::sendEvent(bar, &restyled);
    for (QMenu* menu : bar->findChildren<QMenu*>()) {
        menu->setFont(font);
        QCoreApplication::sendEvent(menu, &restyled);
    }
    bar->updateGeometry();
}

void MainWindow::showLegend() {
    if (legend_ == nullptr) {
        legend_ = makeLegendWindow(this);
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), legend_);
        connect(escape, &QShortcut::activated, legend_.data(), &QWidget::close);
        // Ctrl+H works from the legend's window too.
        if (historyAction_ != nullptr) legend_->addAction(historyAction_);
        // Beside the window where the screen has room, else wholly on its available area.
        if (const QScreen* screen = this->screen()) {
            const QRect area = screen->availableGeometry();
            const QRect beside(frameGeometry().topRight() + QPoint(8, 0), legend_->size());
            legend_->move(area.contains(beside) ? beside.topLeft() : placeOn(legend_->size(), area));
        }
    }
    legend_->show();
    legend_->raise();
    legend_->activateWindow();
}

void MainWindow::localCommand(const std::string& name) {
    if (host_.ending()) return;
    if (name == "mnuLegend") showLegend();
    if (name == "mnuFitToScreen") toggleFitToScreen();
    if (name == "mnuSaveChart") chooseChartFile();
}

std::string MainWindow::saveChart(const QString& path, bool wholeRun) {
    // The History's chart; before the History was ever opened, one of the pane's size for this.
    std::unique_ptr<ChartView> own;
    ChartView* shown = historyWindow_ != nullptr ? historyWindow_->chart() : nullptr;
    if (shown == nullptr) {
        own = std::make_unique<ChartView>(
            history_, [](std::uint64_t) {}, nullptr);
        for (const view::HistoryControl& c : view::historyControls()) {
            if (c.kind == view::HistoryKind::Chart) own->resize(toPixels(c.rect).size());
        }
    }
    ChartView& chart = shown != nullptr ? *shown : *own;
    chart.catchUp();
    const auto [from, to] = wholeRun || !chart.isVisible() ? chart.wholeSpan() : chart.spanInView();
    const std::string name = path.toStdString();
    if (path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!chart.picture(from, to).save(&buffer, "PNG")) return "cannot make the picture of the chart";
        return files::writeFile(name, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
    return files::writeFile(name, chart.svg(from, to));
}

void MainWindow::chooseChartFile() {
    // The whole run kept, or what the chart shows now (scrolled and zoomed to the span wanted).
    bool whole = true;
    if (historyWindow_ != nullptr && historyWindow_->isVisible()) {
        QMessageBox ask(
            QMessageBox::Question, QStringLiteral("Save Chart"),
            QStringLiteral("Save the chart of the whole run kept, or only of the span the chart shows now?"),
            QMessageBox::Cancel, this);
        QPushButton* all = ask.addButton(QStringLiteral("Whole Run"), QMessageBox::AcceptRole);
        QPushButton* shown = ask.addButton(QStringLiteral("Span Shown"), QMessageBox::AcceptRole);
        ask.setDefaultButton(all);
        ask.exec();
        if (ask.clickedButton() != all && ask.clickedButton() != shown) return;
        whole = ask.clickedButton() == all;
    }
    QString filter = QStringLiteral("SVG picture (*.svg)");
    const QString path =
        QFileDialog::getSaveFileName(this, QStringLiteral("Save Chart"), QStringLiteral("chart.svg"),
                                     QStringLiteral("SVG picture (*.svg);;PNG picture (*.png)"), &filter);
    if (path.isEmpty()) return;
    QString target = path;
    if (QFileInfo(path).suffix().isEmpty()) target += filter.contains(QStringLiteral("png")) ? ".png" : ".svg";
    if (const std::string why = saveChart(target, whole); !why.empty()) {
        QMessageBox::warning(this, QStringLiteral("Save Chart"), QString::fromStdString(why));
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize) fitToClient();
    // A key the network's buttons do not use themselves: the focus is on one of them (or on the
    // client area), not in the History, a menu or the menu bar, which keep their own arrows.
    auto* on = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::KeyPress && on != nullptr && (on == client_ || client_->isAncestorOf(on))) {
        const QKeyCombination key = static_cast<QKeyEvent*>(event)->keyCombination();
        const auto bound = std::find_if(keys_.begin(), keys_.end(), [&](const auto& b) { return b.first == key; });
        if (bound != keys_.end()) {
            perform(*bound->second);
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (const auto it = clickable_.find(watched); it != clickable_.end()) {
            perform(*it->second);
            return true;
        }
    }
    if (event->type() != QEvent::FocusIn) return QMainWindow::eventFilter(watched, event);
    auto* w = static_cast<QWidget*>(watched);
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Qt itself passes the focus on with the Tab reason when the button that had it hides or
    // is disabled; only a move away from a button that is still there is the user's Tab.
    const QWidget* from = focus_.widget;
    const bool byKeyboard = (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) &&
                            (from == nullptr || (from->isVisible() && from->isEnabled()));
    // Closing a menu, activating the window or handing the focus back returns it to the same
    // button: how it got there the first time still counts.
    const bool returned =
        reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || reason == Qt::OtherFocusReason;
    if (w != from) {
        if (from != nullptr) {
            QWidget* to = topContainer(w);
            if (topContainer(focus_.widget) != to) focusBefore_[to] = focus_;
        }
        focus_ = {w, byKeyboard};
    } else if (!returned) {
        focus_.byKeyboard = byKeyboard;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::focusAfterGrey(QWidget* button) {
    const auto all = view::controls();
    std::vector<std::size_t> ring;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].tab >= 0 && widgets_[i]->parentWidget() == button->parentWidget()) ring.push_back(i);
    }
    std::sort(ring.begin(), ring.end(), [&](std::size_t a, std::size_t b) { return all[a].tab < all[b].tab; });
    const auto at = static_cast<std::size_t>(
        std::find_if(ring.begin(), ring.end(), [&](std::size_t i) { return widgets_[i] == button; }) - ring.begin());
    // A button the focus was parked on greys in turn: the focus still belongs to the first.
    if (button != parkedOn_ || greyedFrom_ == nullptr) greyedFrom_ = button;
    for (std::size_t k = 1; k < ring.size(); ++k) {
        const std::size_t i = ring[(at + k) % ring.size()];
        QWidget* w = widgets_[i];
        if (all[i].name == "cmdEndDemo" || !w->isVisible() || !w->isEnabled()) continue;
        w->setFocus(Qt::OtherFocusReason);
        parkedOn_ = w;
        return;
    }
    handFocusBack(topContainer(button));
    parkedOn_ = focusWidget();
}

QWidget* MainWindow::topContainer(QWidget* w) const {
    while (w != nullptr && w->parentWidget() != client_) w = w->parentWidget();
    // Null when w is not inside the client area, which includes the client area itself.
    return w;
}

void MainWindow::handFocusBack(QWidget* panel) {
    const auto before = focusBefore_.find(panel);
    QWidget* back = before == focusBefore_.end() ? nullptr : before->second.widget.data();
    // The panel is still visible at this point, so its own buttons would pass the visibility test;
    // isAncestorOf() rules them out.
    if (back != nullptr && before->second.byKeyboard && back->isVisible() && back->isEnabled() &&
        !panel->isAncestorOf(back)) {
        back->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The client area takes no keys, so the focus rests on no control.
    client_->setFocus(Qt::OtherFocusReason);
    // Must follow setFocus(): the client area is watched too, so eventFilter() may just have
    // recorded it as the holder.
    focus_ = {};
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The close box ends the program exactly as "Exit" does.
    if (host_.ending()) {
        event->accept();
        return;
    }
    event->ignore();
    if (closeBox_ != nullptr) perform(*closeBox_);
}

}  // namespace kelvara::ui
