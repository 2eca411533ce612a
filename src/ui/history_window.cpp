#include "ui/history_window.hpp"

#include "history/words.hpp"
#include "ui/chart_view.hpp"
#include "ui/glyph_line.hpp"
#include "ui/steady_scroll_bar.hpp"
#include "ui/twips.hpp"
#include "view/description.hpp"

#include <QAbstractListModel>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSlider>
#include <QStaticText>
#include <QStyleOptionSlider>
#include <QStylePainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace kelvara::ui {
namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The rows of the History's view as the list last took them: between two takings the view may
// have dropped rows off the top (`behind` of them) and added some at the bottom, which the list
// takes together, twice a second while the run is live. Lines are made only for the rows
// the list paints.
class EventModel final : public QAbstractListModel {
public:
    EventModel(const History& h, const view::HistoryView& v, QObject* parent)
        : QAbstractListModel(parent), h_(h), v_(v) {}

    [[nodiscard]] int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : count_; }
    // The list asks for every row's index each time it lays its rows out (twice a second while
    // the run is live, 65,536 rows at most): made without the base class's two virtual calls.
    [[nodiscard]] QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override {
        return row >= 0 && row < count_ && column == 0 && !parent.isValid() ? createIndex(row, 0) : QModelIndex();
    }
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        // The tooltip has the whole line where the pane's width cuts it short.
        if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid()) return {};
        const int row = viewRow(index.row());
        return row < 0 ? QVariant{} : QVariant(qs(v_.rowText(h_, static_cast<std::size_t>(row))));
    }
    // The view's row of a list row, or -1 when it has been dropped since.
    [[nodiscard]] int viewRow(int row) const {
        const long long r = static_cast<long long>(row) - static_cast<long long>(behind_);
        return r < 0 || r >= static_cast<long long>(v_.rowCount()) ? -1 : static_cast<int>(r);
    }
    // The number of the event a list row shows (kNoEvent when dropped).
    [[nodiscard]] std::uint64_t eventOf(int row) const {
        const int r = viewRow(row);
        return r < 0 ? History::kNoEvent : v_.rowEvent(static_cast<std::size_t>(r));
    }
    // The list row of a view's row.
    [[nodiscard]] int listRow(std::ptrdiff_t row) const { return row < 0 ? -1 : static_cast<int>(row + behind_); }

    // Notes what a reading of the view changed; a fresh set of rows is taken at once.
    void note() {
        if (v_.rowsReset()) {
            beginResetModel();
            count_ = static_cast<int>(v_.rowCount());
            behind_ = 0;
            endResetModel();
            return;
        }
        behind_ += v_.rowsDropped();
    }
    // Takes what was noted since the last taking.
    void take() {
        if (behind_ > 0) {
            const int gone = std::min(count_, static_cast<int>(behind_));
            if (gone > 0) {
                beginRemoveRows({}, 0, gone - 1);
                count_ -= gone;
                behind_ = 0;
                endRemoveRows();
            }
            behind_ = 0;
        }
        const int now = static_cast<int>(v_.rowCount());
        if (now > count_) {
            beginInsertRows({}, count_, now - 1);
            count_ = now;
            endInsertRows();
        }
    }
    // The rows the next taking removes from the top.
    [[nodiscard]] int goneSinceTaken() const { return std::min(count_, static_cast<int>(behind_)); }
    [[nodiscard]] bool pending() const { return behind_ > 0 || static_cast<int>(v_.rowCount()) != count_; }

private:
    const History& h_;
    const view::HistoryView& v_;
    int count_ = 0;
    std::size_t behind_ = 0;
};

// Draws a row from its text laid out once, from the font's glyphs where they suffice (shaping a
// line cost as much as drawing it, and under load every row in sight is new at each take), and
// only as far as the row is wide. Lines are kept by their event's number until the rows are made
// afresh, for the repaints of rows in sight (a selection, the pointer).
class RowPainter final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void forget() { lines_.clear(); }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!ready_ || option.font != font_) {
            ready_ = true;
            font_ = option.font;
            glyphs_ = GlyphFont(font_);
            height_ = QFontMetrics(font_).height();
            lines_.clear();
        }
        const auto* model = static_cast<const EventModel*>(index.model());
        const std::uint64_t key = model->eventOf(index.row());
        auto it = lines_.find(key);
        if (it == lines_.end()) {
            // A few screens' worth: the rows in sight change slowly.
            if (lines_.size() > 256) lines_.clear();
            const QString words = index.data(Qt::DisplayRole).toString();
            Line line{GlyphLine(glyphs_, words), {}};
            if (!line.glyphs.valid()) {
                line.text.setText(words);
                line.text.setTextFormat(Qt::PlainText);
                line.text.prepare(p->transform(), option.font);
            }
            it = lines_.emplace(key, std::move(line)).first;
        }
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        if (selected) p->fillRect(option.rect, option.palette.highlight());
        p->setFont(option.font);
        p->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
        const QPoint at(option.rect.left() + 3, option.rect.top() + (option.rect.height() - height_) / 2);
        if (it->second.glyphs.valid()) {
            // A row is as wide as its longest line; what is drawn ends where the list does.
            int right = option.rect.right() + 1;
            if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
                right = std::min(right, view->viewport()->width());
            }
            it->second.glyphs.draw(*p, at, right, &glyphs_);
        } else {
            p->drawStaticText(at, it->second.text);
        }
        if ((option.state & QStyle::State_HasFocus) != 0) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(option);
            focus.backgroundColor = selected ? option.palette.highlight().color() : option.palette.base().color();
            const QWidget* w = option.widget;
            (w != nullptr ? w->style() : QApplication::style())->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, p, w);
        }
    }

private:
    struct Line {
        GlyphLine glyphs;
        QStaticText text;  // where the glyphs do not suffice
    };
    mutable bool ready_ = false;
    mutable QFont font_;
    mutable GlyphFont glyphs_;
    mutable int height_ = 0;
    mutable std::unordered_map<std::uint64_t, Line> lines_;
};

// The list: Copy and Select All are its own while it has the focus (the main window binds Ctrl+A
// to a command), and it offers them in its context menu.
//
// Its rows are all one height, so it places them by arithmetic: Qt's list view lays every row out
// again whenever one is added (a pass over all of them, 1.2 ms at the 65,536 the History keeps,
// twice a second while the run is live), and repaints every row in sight after it. Here a take
// costs the same however long the list, and repaints only the rows it brings into sight.
class EventList final : public QListView {
public:
    EventList(HistoryWindow* owner, QWidget* parent) : QListView(parent), owner_(owner) {
        setContextMenuPolicy(Qt::DefaultContextMenu);
        // A line longer than the pane is wide ends at the pane's edge: nothing scrolls sideways.
        setTextElideMode(Qt::ElideRight);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        setVerticalScrollBar(new SteadyScrollBar(Qt::Vertical, this));
    }
    // Takes the model's new rows: `gone` dropped from the top, the rest added at the bottom, and
    // follows the newest when `follow`. Only what comes into sight is repainted.
    void take(EventModel& model, int gone, bool follow) {
        const int before = model.rowCount({});
        quiet_ = true;
        model.take();
        executeDelayedItemsLayout();
        quiet_ = false;
        QScrollBar* bar = verticalScrollBar();
        if (follow) bar->setValue(bar->maximum());
        const int added = model.rowCount({}) - (before - gone);
        if (gone > 0) {
            // Rows dropped from the top moved every row in sight.
            viewport()->update();
        } else if (added > 0) {
            // Rows added in sight: at the bottom where the list followed (the strip its scroll
            // uncovered), or below the last where the list was not full.
            const QRect fresh = visualRect(model.index(model.rowCount({}) - added, 0))
                                    .united(visualRect(model.index(model.rowCount({}) - 1, 0)));
            viewport()->update(fresh.intersected(viewport()->rect()));
        }
    }

    QRect visualRect(const QModelIndex& index) const override {
        if (!index.isValid() || index.model() != model() || row_.height() <= 0) return {};
        return {0, index.row() * row_.height() - verticalOffset(), std::max(row_.width(), viewport()->width()),
                row_.height()};
    }
    QModelIndex indexAt(const QPoint& at) const override {
        // Anywhere on a row's place, in sight or not, as Qt's list view finds it.
        const int y = at.y() + verticalOffset();
        if (row_.height() <= 0 || y < 0 || at.x() < 0 || at.x() >= std::max(row_.width(), viewport()->width())) {
            return {};
        }
        const int row = y / row_.height();
        return row < model()->rowCount() ? model()->index(row, 0) : QModelIndex();
    }
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override {
        if (!index.isValid() || row_.height() <= 0) return;
        QScrollBar* bar = verticalScrollBar();
        const int row = index.row();
        // The rows that fit in the list ending at this one (fewer near the top), as Qt's list
        // view counts them.
        const int rows = std::min(row + 1, std::max(1, pageRows()));
        int top = bar->value();
        switch (hint) {
            case PositionAtTop: top = row; break;
            case PositionAtBottom: top = row - rows + 1; break;
            case PositionAtCenter: top = row - rows / 2; break;
            case EnsureVisible:
                if (row < top) {
                    top = row;
                } else if (row >= top + std::max(1, pageRows())) {
                    top = row - std::max(1, pageRows()) + 1;
                }
                break;
        }
        bar->setValue(top);
    }
    void doItemsLayout() override {
        // Qt's own list layout is left out: it walks every row.
        if (model() != nullptr && model()->rowCount() > 0) {
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            const QModelIndex last = model()->index(model()->rowCount() - 1, 0);
            row_ = itemDelegateForIndex(last)->sizeHint(option, last);
        }
        updateGeometries();
        if (!quiet_) viewport()->update();
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(e);
            if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
                e->accept();
                return true;
            }
        }
        return QListView::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->matches(QKeySequence::Copy)) {
            owner_->copySelected();
            return;
        }
        if (e->matches(QKeySequence::SelectAll)) {
            selectAll();
            return;
        }
        QListView::keyPressEvent(e);
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        QMenu menu(this);
        QAction* copy = menu.addAction(QStringLiteral("&Copy"), QKeySequence::Copy, [this] { owner_->copySelected(); });
        copy->setEnabled(selectionModel()->hasSelection());
        menu.addAction(QStringLiteral("Select &All"), QKeySequence::SelectAll, [this] { selectAll(); });
        menu.exec(e->globalPos());
    }

    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override { return verticalScrollBar()->value() * row_.height(); }
    bool isIndexHidden(const QModelIndex& /*index*/) const override { return false; }
    void updateGeometries() override {
        QScrollBar* bar = verticalScrollBar();
        const int rows = model() != nullptr ? model()->rowCount() : 0;
        const int page = std::max(1, pageRows());
        bar->setSingleStep(1);
        bar->setPageStep(page);
        bar->setRange(0, std::max(0, rows - page));
        horizontalScrollBar()->setRange(0, 0);
        // Past Qt's list view, whose own reads the layout left out here.
        QAbstractItemView::updateGeometries();  // NOLINT(bugprone-parent-virtual-call)
    }
    void scrollContentsBy(int /*dx*/, int dy) override { viewport()->scroll(0, dy * row_.height()); }
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers /*modifiers*/) override {
        const int rows = model()->rowCount();
        if (rows == 0) return {};
        const QModelIndex current = currentIndex();
        if (!current.isValid()) return model()->index(0, 0);
        const int row = current.row();
        const int h = std::max(1, row_.height());
        const int view = viewport()->height();
        int to = row;
        switch (action) {
            case MoveUp:
            case MovePrevious: to = row - 1; break;
            case MoveDown:
            case MoveNext: to = row + 1; break;
            case MoveHome: to = 0; break;
            case MoveEnd: to = rows - 1; break;
            // A page: the farthest row whose place lies within one height of the list from this
            // row's, as Qt's list view goes.
            case MovePageUp: to = h >= view ? row - 1 : row - (view / h - 1); break;
            case MovePageDown: to = h >= view ? row + 1 : row + (view / h - 1); break;
            case MoveLeft:
            case MoveRight: break;
        }
        return model()->index(std::clamp(to, 0, rows - 1), 0);
    }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override {
        // From the row at the rectangle's top to the one at its bottom; none where either point
        // is on no row.
        const auto rowAt = [this](int y) {
            const int at = y + verticalOffset();
            const int row = row_.height() > 0 && at >= 0 ? at / row_.height() : -1;
            return row < model()->rowCount() ? row : -1;
        };
        const QRect r = rect.normalized();
        const int first = rowAt(r.top());
        const int last = rowAt(r.bottom());
        QItemSelection selection;
        if (first >= 0 && last >= 0) selection.select(model()->index(first, 0), model()->index(last, 0));
        selectionModel()->select(selection, command);
    }
    QRegion visualRegionForSelection(const QItemSelection& selection) const override {
        // Only the rows in sight: a selection of every row would be 65,536 rectangles.
        QRegion region;
        const QRect all = viewport()->rect();
        for (const QItemSelectionRange& range : selection) {
            if (!range.isValid()) continue;
            const QRect span =
                visualRect(model()->index(range.top(), 0)).united(visualRect(model()->index(range.bottom(), 0)));
            region += span.intersected(all);
        }
        return region;
    }
    void paintEvent(QPaintEvent* e) override {
        if (row_.height() <= 0 || model() == nullptr) return;
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        QStylePainter painter(viewport());
        const QStyle::State state = option.state;
        const QModelIndex current = currentIndex();
        const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
        const int rows = model()->rowCount();
        const int first = std::max(0, (e->rect().top() + verticalOffset()) / row_.height());
        const int last = std::min(rows - 1, (e->rect().bottom() + verticalOffset()) / row_.height());
        for (int row = first; row <= last; ++row) {
            const QModelIndex index = model()->index(row, 0);
            // Painted as wide as the list, as Qt's list view paints a list that never scrolls sideways.
            option.rect = visualRect(index);
            option.rect.setWidth(std::min(option.rect.width(), viewport()->width()));
            option.state = state;
            if (selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
            if ((state & QStyle::State_Enabled) != 0) option.palette.setCurrentColorGroup(QPalette::Normal);
            if (focus && index == current) option.state |= QStyle::State_HasFocus;
            itemDelegateForIndex(index)->paint(&painter, option, index);
        }
    }
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        // Qt's list view names the row for a screen reader from its own layout, left out here.
        if (QAccessible::isActive() && current.isValid() && hasFocus()) {
            QAccessibleEvent event(this, QAccessible::Focus);
            event.setChild(current.row());
            QAccessible::updateAccessibility(&event);
        }
        QAbstractItemView::currentChanged(current, previous);  // NOLINT(bugprone-parent-virtual-call)
    }
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override {
        if (QAccessible::isActive()) {
            for (const auto& [ranges, kind] : {std::pair{&selected, QAccessible::SelectionAdd},
                                               std::pair{&deselected, QAccessible::SelectionRemove}}) {
                if (ranges->isEmpty() || !ranges->front().isValid()) continue;
                QAccessibleEvent event(this, kind);
                event.setChild(ranges->front().top());
                QAccessible::updateAccessibility(&event);
            }
        }
        QAbstractItemView::selectionChanged(selected, deselected);  // NOLINT(bugprone-parent-virtual-call)
    }

private:
    // The rows wholly in sight.
    [[nodiscard]] int pageRows() const { return row_.height() > 0 ? viewport()->height() / row_.height() : 0; }

    HistoryWindow* owner_;
    QSize row_;           // every row's size: Qt's list view takes it from the last row
    bool quiet_ = false;  // a take lays out: it repaints only what it brings into sight
};

// The time line: a slider over the simulated time kept, with a mark above it at each command.
class TimeLine final : public QSlider {
public:
    explicit TimeLine(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

    void setMarks(std::span<const Ms> marks) {
        marks_.assign(marks.begin(), marks.end());
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QSlider::paintEvent(event);
        if (marks_.empty() || maximum() <= minimum()) return;
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
        // The handle's centre travels between these two.
        const int left = groove.left() + handle.width() / 2;
        const int span = groove.width() - handle.width();
        QPainter p(this);
        p.setPen(QPen(QColor(0, 0, 128), 1));
        const auto range = static_cast<double>(maximum() - minimum());
        int last = -1;
        for (const Ms t : marks_) {
            // Scales the time to the handle's travel. With left 5, span 200 and a range of 0 to
            // 1000, a mark at 250 is drawn at x = 55.
            const int x = left + static_cast<int>(std::lround((static_cast<double>(t - minimum()) / range) * span));
            // Commands close in time can fall on the same pixel, where one line is enough.
            if (x == last) continue;
            last = x;
            p.drawLine(x, 0, x, std::max(2, groove.top() - 1));
        }
    }

private:
    std::vector<Ms> marks_;
};

HistoryWindow::HistoryWindow(const History& history, Act act, QWidget* parent)
    : QWidget(parent), history_(history), act_(std::move(act)) {
    const view::Window& w = view::historyWindow();
    setObjectName(qs(w.name));
    setWindowTitle(qs(w.caption));
    // Below this the controls would no longer hold their captions.
    setMinimumSize(toPixels(w.client).size() / 2);
    // The pane paints its own background: a control that changes (the clock's text twice a
    // second) repaints itself and no more, not the dock and the main window behind it.
    setAutoFillBackground(true);
    model_ = new EventModel(history_, view_, this);
    for (const view::HistoryControl& c : view::historyControls()) {
        QWidget* widget = nullptr;
        switch (c.kind) {
            case view::HistoryKind::Text: widget = time_ = new QLabel(qs(c.caption), this); break;
            case view::HistoryKind::Button: {
                auto* b = new QPushButton(qs(c.caption), this);
                const std::string name(c.name);
                if (c.name == "cmdHistoryBack" || c.name == "cmdHistoryForward") {
                    const bool forward = c.name == "cmdHistoryForward";
                    connect(b, &QPushButton::clicked, this, [this, forward] { step(forward); });
                } else {
                    connect(b, &QPushButton::clicked, this, [this, name] { act_(name, 0); });
                }
                if (c.name == "cmdHistoryBack") back_ = b;
                if (c.name == "cmdHistoryForward") forward_ = b;
                if (c.name == "cmdHistoryNow") now_ = b;
                if (c.name == "cmdHistoryReturn") return_ = b;
                widget = b;
                break;
            }
            case view::HistoryKind::Slider: {
                line_ = new TimeLine(this);
                line_->setSingleStep(view::HistoryView::kSliderStep);
                line_->setPageStep(view::HistoryView::kSliderPage);
                connect(line_, &QSlider::valueChanged, this, [this](int v) {
                    if (rendering_) return;
                    const std::string_view name = view_.sliderCommand(v);
                    act_(name, v);
                });
                widget = line_;
                break;
            }
            case view::HistoryKind::Choice: {
                auto* box = new QComboBox(this);
                const bool kind = c.name == "cboHistoryKind";
                for (const std::string& text :
                     kind ? view::HistoryView::kindChoices() : view::HistoryView::panelChoices())
                    box->addItem(qs(text));
                (kind ? kind_ : panel_) = box;
                const std::string name(c.name);
                connect(box, &QComboBox::currentIndexChanged, this, [this, name](int i) {
                    if (!rendering_) act_(name, i);
                });
                widget = box;
                break;
            }
            case view::HistoryKind::Chart:
                // Picking on the chart goes to an event's moment, as choosing it in the list does;
                // the list then shows it as its current row.
                chart_ = new ChartView(
                    history_, [this](std::uint64_t event) { act_("lstHistory", static_cast<Ms>(event)); }, this);
                widget = chart_;
                break;
            case view::HistoryKind::List: {
                list_ = new EventList(this, this);
                list_->setModel(model_);
                rows_ = new RowPainter(list_);
                list_->setItemDelegate(rows_);
                list_->setUniformItemSizes(true);
                list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
                connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                        [this](const QModelIndex& index) {
                            if (!rendering_ && index.isValid()) listMoved(index.row());
                        });
                connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { listMoved(index.row()); });
                widget = list_;
                break;
            }
        }
        widget->setObjectName(qs(c.name));
        widget->setToolTip(qs(c.tooltip));
        // A control without a caption is named by what its tooltip says, as the page's title names it.
        if (c.caption.empty()) widget->setAccessibleName(qs(c.tooltip));
        // A choice's name is its current entry; the list it opens is named for what it chooses.
        if (auto* box = qobject_cast<QComboBox*>(widget)) box->view()->setAccessibleName(qs(c.tooltip));
        widget->setGeometry(toPixels(c.rect));
        // The chart is passed by Tab; its zoom buttons take its place in the order.
        if (c.tab < 0 || c.kind == view::HistoryKind::Chart) widget->setFocusPolicy(Qt::NoFocus);
    }
    // Shift with the arrow keys steps one tick, wherever the focus is in the History.
    for (const auto& [key, name] :
         {std::pair{Qt::Key_Left, "cmdHistoryBackTick"}, std::pair{Qt::Key_Right, "cmdHistoryForwardTick"}}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::ShiftModifier | key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, n = std::string(name)] { act_(n, 0); });
    }
    render();
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::setScale(double scale) {
    if (scale == scale_) return;
    scale_ = scale;
    layOut();
}

void HistoryWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

void HistoryWindow::layOut() {
    const QRect design = toPixels(view::historyWindow().client);
    const double s = std::max(0.5, std::min(scale_, double(width()) / design.width()));
    const auto at = [s](int px) { return static_cast<int>(std::lround(px * s)); };
    const auto all = view::historyControls();
    // The text grows with the pane but never shrinks below the application's own size, which stays
    // readable in a narrow pane; the font may be set in pixels, when its point size reads -1.
    QFont f = QApplication::font();
    const double grow = std::max(1.0, s);
    if (f.pointSizeF() > 0) {
        f.setPointSizeF(f.pointSizeF() * grow);
    } else if (f.pixelSize() > 0) {
        f.setPixelSize(static_cast<int>(std::lround(f.pixelSize() * grow)));
    }
    for (const view::HistoryControl& c : all) {
        auto* widget = findChild<QWidget*>(qs(c.name), Qt::FindDirectChildrenOnly);
        if (widget == nullptr) continue;
        // From the scaled edges, so that controls side by side in the design abut without
        // overlapping: a repaint of one then leaves its neighbour alone.
        const QRect r = toPixels(c.rect);
        QRect g(QPoint(at(r.left()), at(r.top())), QPoint(at(r.left() + r.width()) - 1, at(r.top() + r.height()) - 1));
        // The time line and the list: as wide as the pane leaves them.
        const bool stretches = c.kind == view::HistoryKind::Slider || c.kind == view::HistoryKind::List;
        if (stretches) g.setRight(width() - 1 - at(design.right() - r.right()));
        if (c.kind == view::HistoryKind::List) g.setBottom(height() - 1 - at(design.bottom() - r.bottom()));
        widget->setFont(f);
        widget->setGeometry(g);
    }
}

void HistoryWindow::step(bool forward) {
    const bool tick = (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
    act_(forward ? (tick ? "cmdHistoryForwardTick" : "cmdHistoryForward")
                 : (tick ? "cmdHistoryBackTick" : "cmdHistoryBack"),
         0);
}

void HistoryWindow::listMoved(int row) {
    const int r = model_->viewRow(row);
    if (r < 0) return;
    const std::uint64_t event = view_.rowEvent(static_cast<std::size_t>(r));
    if (view_.currentRow() == r && history_.inPast()) return;
    act_("lstHistory", static_cast<Ms>(event));
}

QString HistoryWindow::selectedText() const {
    QModelIndexList rows = list_->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& index : rows) {
        const int r = model_->viewRow(index.row());
        if (r >= 0) lines << qs(view_.rowText(history_, static_cast<std::size_t>(r)));
    }
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void HistoryWindow::copySelected() const {
    const QString text = selectedText();
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void HistoryWindow::render() {
    view_.read(history_);
    if (view_.rowsReset()) rows_->forget();
    model_->note();
    rendering_ = true;
    if (view_.controlsChanged()) {
        setWindowTitle(qs(view_.title()));
        back_->setEnabled(view_.backEnabled());
        forward_->setEnabled(view_.forwardEnabled());
        now_->setEnabled(view_.nowEnabled());
        return_->setEnabled(view_.returnEnabled());
        if (kind_->currentIndex() != view_.kindChoice()) kind_->setCurrentIndex(view_.kindChoice());
        if (panel_->currentIndex() != view_.panelChoice()) panel_->setCurrentIndex(view_.panelChoice());
    }
    if (view_.timeChanged()) time_->setText(qs(view_.time()));
    if (view_.sliderChanged()) {
        line_->setRange(static_cast<int>(view_.sliderFirst()), static_cast<int>(view_.sliderLast()));
        if (!line_->isSliderDown()) line_->setValue(static_cast<int>(view_.sliderValue()));
    }
    if (view_.marksChanged()) line_->setMarks(view_.marks());

    // Live, the rows are taken with the clock's text, twice a second; in the past at once.
    const bool past = view_.past();
    if (model_->pending() && (past || view_.timeChanged() || view_.controlsChanged())) {
        QScrollBar* bar = list_->verticalScrollBar();
        const bool atBottom = bar->value() >= bar->maximum();
        list_->take(*model_, model_->goneSinceTaken(), !past && atBottom);
    }
    // The current row is the moment shown; in the past it is selected and kept in sight.
    const int current = model_->listRow(view_.currentRow());
    if (current >= 0 && current < model_->rowCount({}) && list_->currentIndex().row() != current &&
        (past || view_.currentChanged())) {
        const QModelIndex index = model_->index(current, 0);
        if (past) {
            list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            list_->scrollTo(index);
        } else {
            list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
    }
    // The chart highlights the hop of the moment gone to, and follows the run: live, with the list,
    // a few times a second.
    if (past && view_.currentChanged() && view_.currentRow() >= 0) {
        chart_->selectEvent(view_.rowEvent(static_cast<std::size_t>(view_.currentRow())));
    }
    if (past || view_.timeChanged() || view_.controlsChanged()) chart_->render();
    rendering_ = false;
}

void HistoryWindow::closeEvent(QCloseEvent* event) {
    // Closing the window returns to the live run.
    act_("close", 0);
    event->accept();
}

}  // namespace kelvara::ui
