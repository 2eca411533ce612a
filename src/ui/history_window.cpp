#include "ui/history_window.hpp"

#include "sim/words.hpp"
#include "ui/twips.hpp"
#include "view/description.hpp"

#include <QAbstractListModel>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOptionSlider>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace kelvara::ui {
namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The events that pass the filters, by their number since the start (the oldest kept is
// dropped()); lines are made only for the rows the list shows.
class EventModel final : public QAbstractListModel {
public:
    explicit EventModel(const History& h, QObject* parent) : QAbstractListModel(parent), h_(h) {}

    [[nodiscard]] int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        const RunEvent* e = event(index.row());
        return e == nullptr ? QVariant{} : QVariant(qs(words::line(*e, e->time)));
    }
    [[nodiscard]] const RunEvent* event(int row) const {
        const EventStore& ev = h_.events();
        if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return nullptr;
        const std::uint64_t n = rows_[static_cast<std::size_t>(row)];
        if (n < ev.dropped() || n - ev.dropped() >= ev.size()) return nullptr;
        return &ev[static_cast<std::size_t>(n - ev.dropped())];
    }

    void setFilter(int topic, int panel) {
        topic_ = topic;
        panel_ = panel;
        rebuild();
    }
    // Follows the store: new events at the bottom, dropped ones off the top, afresh after a cut.
    // True when rows were added.
    bool refresh() {
        const EventStore& ev = h_.events();
        if (ev.cuts() != cuts_) {
            rebuild();
            return true;
        }
        const std::uint64_t first = ev.dropped();
        const auto gone = static_cast<int>(std::lower_bound(rows_.begin(), rows_.end(), first) - rows_.begin());
        if (gone > 0) {
            beginRemoveRows({}, 0, gone - 1);
            rows_.erase(rows_.begin(), rows_.begin() + gone);
            endRemoveRows();
        }
        const std::uint64_t end = first + ev.size();
        std::vector<std::uint64_t> fresh;
        for (std::uint64_t n = std::max(scanned_, first); n < end; ++n) {
            if (passes(ev[static_cast<std::size_t>(n - first)])) fresh.push_back(n);
        }
        scanned_ = end;
        if (fresh.empty()) return false;
        const auto at = static_cast<int>(rows_.size());
        beginInsertRows({}, at, at + static_cast<int>(fresh.size()) - 1);
        rows_.insert(rows_.end(), fresh.begin(), fresh.end());
        endInsertRows();
        return true;
    }

private:
    [[nodiscard]] bool passes(const RunEvent& e) const {
        if (topic_ >= 0 && static_cast<int>(words::topic(e)) != topic_) return false;
        return panel_ < 0 || (words::panels(e) & (1U << panel_)) != 0;
    }
    void rebuild() {
        beginResetModel();
        const EventStore& ev = h_.events();
        rows_.clear();
        for (std::size_t i = 0; i < ev.size(); ++i) {
            if (passes(ev[i])) rows_.push_back(ev.dropped() + i);
        }
        scanned_ = ev.dropped() + ev.size();
        cuts_ = ev.cuts();
        endResetModel();
    }

    const History& h_;
    std::vector<std::uint64_t> rows_;
    std::uint64_t scanned_ = 0;
    std::uint64_t cuts_ = 0;
    int topic_ = -1;
    int panel_ = -1;
};

// The time line: a slider over the simulated time kept, with a mark above it at each command.
class TimeLine final : public QSlider {
public:
    explicit TimeLine(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

    void setMarks(std::vector<Ms> marks) {
        if (marks == marks_) return;
        marks_ = std::move(marks);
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
            const int x = left + static_cast<int>(std::lround((static_cast<double>(t - minimum()) / range) * span));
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
    model_ = new EventModel(history_, this);
    for (const view::HistoryControl& c : view::historyControls()) {
        QWidget* widget = nullptr;
        switch (c.kind) {
            case view::HistoryKind::Text: widget = time_ = new QLabel(qs(c.caption), this); break;
            case view::HistoryKind::Button: {
                auto* b = new QPushButton(qs(c.caption), this);
                const std::string name(c.name);
                connect(b, &QPushButton::clicked, this, [this, name] { act_(name, 0); });
                if (c.name == "cmdHistoryBack") back_ = b;
                if (c.name == "cmdHistoryForward") forward_ = b;
                if (c.name == "cmdHistoryNow") now_ = b;
                widget = b;
                break;
            }
            case view::HistoryKind::Slider: {
                line_ = new TimeLine(this);
                line_->setSingleStep(Network::kLinkClockMs);
                line_->setPageStep(1000);
                const std::string name(c.name);
                connect(line_, &QSlider::valueChanged, this, [this, name](int v) {
                    if (!rendering_) act_(name, v);
                });
                widget = line_;
                break;
            }
            case view::HistoryKind::Choice: {
                auto* box = new QComboBox(this);
                if (c.name == "cboHistoryKind") {
                    box->addItem(QStringLiteral("Every kind of event"));
                    for (int t = 0; t < words::kTopics; ++t)
                        box->addItem(QString::fromUtf8(words::topicName(static_cast<words::Topic>(t))));
                    kind_ = box;
                } else {
                    box->addItem(QStringLiteral("Every panel"));
                    for (int p = 0; p < kPanels; ++p) box->addItem(qs(words::panel(p)));
                    panel_ = box;
                }
                connect(box, &QComboBox::currentIndexChanged, this, [this](int) { refilter(); });
                widget = box;
                break;
            }
            case view::HistoryKind::List: {
                list_ = new QListView(this);
                list_->setModel(model_);
                list_->setUniformItemSizes(true);
                list_->setSelectionMode(QAbstractItemView::SingleSelection);
                const std::string name(c.name);
                connect(list_, &QListView::clicked, this, [this, name](const QModelIndex& index) {
                    if (const RunEvent* e = model_->event(index.row())) act_(name, static_cast<Ms>(e->step));
                });
                connect(list_, &QListView::activated, this, [this, name](const QModelIndex& index) {
                    if (const RunEvent* e = model_->event(index.row())) act_(name, static_cast<Ms>(e->step));
                });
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
        if (c.tab < 0) widget->setFocusPolicy(Qt::NoFocus);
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
    int lowest = 0;
    for (const view::HistoryControl& c : all) lowest = std::max(lowest, c.rect.top);
    QFont f = QApplication::font();
    f.setPointSizeF(f.pointSizeF() * s);
    for (const view::HistoryControl& c : all) {
        auto* widget = findChild<QWidget*>(qs(c.name), Qt::FindDirectChildrenOnly);
        if (widget == nullptr) continue;
        const QRect r = toPixels(c.rect);
        QRect g(at(r.left()), at(r.top()), at(r.width()), at(r.height()));
        // Within the design's margin of its right edge: as wide as the pane leaves it.
        if (design.right() - r.right() <= 2 * r.left()) g.setRight(width() - 1 - at(design.right() - r.right()));
        if (c.rect.top == lowest) g.setBottom(height() - 1 - at(design.bottom() - r.bottom()));
        widget->setFont(f);
        widget->setGeometry(g);
    }
}

void HistoryWindow::refilter() {
    model_->setFilter(kind_->currentIndex() - 1, panel_->currentIndex() - 1);
    render();
    list_->scrollToBottom();
}

void HistoryWindow::render() {
    const Journal& j = history_.journal();
    const bool past = history_.inPast();
    time_->setText(qs(words::moment(history_.shownTime(), history_.shownTick())));
    setWindowTitle(past ? QStringLiteral("History \u2014 the past, clock paused")
                        : QStringLiteral("History \u2014 live"));
    back_->setEnabled(history_.shownStep() > j.begin());
    forward_->setEnabled(past);
    now_->setEnabled(past);

    rendering_ = true;
    const Ms first = j.timeAt(j.begin());
    const Ms last = j.timeAt(j.end());
    line_->setRange(static_cast<int>(first), static_cast<int>(std::max(first, last)));
    if (!line_->isSliderDown()) line_->setValue(static_cast<int>(history_.shownTime()));
    rendering_ = false;
    std::vector<Ms> marks;
    for (const Input& r : j.records()) {
        if (r.isCommand()) marks.push_back(r.time);
    }
    line_->setMarks(std::move(marks));

    // The newest at the bottom, followed while the run is live.
    if (model_->refresh() && !past) list_->scrollToBottom();
}

void HistoryWindow::closeEvent(QCloseEvent* event) {
    // Closing the window returns to the live run.
    act_("cmdHistoryNow", 0);
    act_("close", 0);
    event->accept();
}

}  // namespace kelvara::ui
