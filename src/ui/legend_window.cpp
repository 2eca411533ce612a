#include "ui/legend_window.hpp"

#include "ui/fonts.hpp"
#include "ui/widgets.hpp"
#include "view/accessible.hpp"

#include <QGridLayout>
#include <QLabel>

namespace kelvara::ui {

namespace {
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

QWidget* makeLegendWindow(QWidget* owner) {
    auto* w = new QWidget(owner, Qt::Tool);
    w->setObjectName(QStringLiteral("legend"));
    w->setWindowTitle(qs(view::legendTitle()));
    w->setAccessibleName(qs(view::legendTitle()));
    w->setAttribute(Qt::WA_DeleteOnClose);
    auto* grid = new QGridLayout(w);
    grid->setHorizontalSpacing(10);
    int row = 0;
    for (const view::LegendLine& line : view::legend()) {
        auto* words = new QLabel(qs(line.words), w);
        words->setWordWrap(true);
        words->setMinimumWidth(360);
        if (line.colour != view::palette::kNone) {
            // A token's look: the colour with a panel number in the colour it is drawn in.
            auto* sample = new QLabel(QStringLiteral("1"), w);
            sample->setAlignment(Qt::AlignCenter);
            sample->setFixedSize(26, 26);
            sample->setFont(makeFont(view::Font{"Arial", 12, true}));
            sample->setStyleSheet(QStringLiteral("background:%1;color:%2;border:1px solid #808080;")
                                      .arg(toQColor(line.colour).name(), toQColor(line.text).name()));
            sample->setAccessibleName(words->text());
            grid->addWidget(sample, row, 0, Qt::AlignTop);
            grid->addWidget(words, row, 1);
        } else {
            grid->addWidget(words, row, 0, 1, 2);
        }
        ++row;
    }
    return w;
}

}  // namespace kelvara::ui
