#pragma once
// Light display widgets of the window: they paint themselves and hold no simulation state.

#include "engine/types.hpp"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace kelvara::ui {

// The core's colours are &HBBGGRR values.
inline QColor toQColor(Colour c) {
    return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}

// A text box that only displays: coloured background, centred text, optional sunken border.
// Used for the counters, count boxes, tokens, labels and the demonstration text; it never
// takes focus or typing, so nothing the user does can change what the simulation reads.
class TextBox : public QWidget {
public:
    enum class Border { None, Sunken };

    TextBox(QWidget* parent, Border border, QColor background, QColor text);

    void setText(const QString& text);
    void setBackground(QColor c);
    // Top-aligned, word-wrapped text instead of one centred line.
    void setWordWrap(bool on) { wrap_ = on; }
    // Greyed text, as a disabled box shows it.
    void setDimmed(bool on) { dimmed_ = on; }
    [[nodiscard]] const QString& text() const { return text_; }
    [[nodiscard]] QColor background() const { return background_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Border border_;
    QColor background_;
    QColor textColour_;
    QString text_;
    bool wrap_ = false;
    bool dimmed_ = false;
};

// A round indicator on a panel frame: outline only when unlit, filled with its colour when lit.
class Indicator : public QWidget {
public:
    Indicator(QWidget* parent, QColor fill, QColor frameBackground);
    void setLit(bool on);
    [[nodiscard]] bool lit() const { return lit_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor background_;
    bool lit_ = false;
};

// A rectangle outline: the link bars, and (one pixel high) the divider lines.
class Outline : public QWidget {
public:
    Outline(QWidget* parent, QColor line);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor line_;
};

// A frame with a caption on an etched border, filled with its background colour.
class Frame : public QWidget {
public:
    Frame(QWidget* parent, QColor background, QColor caption, const QFont& font, bool border = true);
    void setCaption(const QString& caption);
    [[nodiscard]] const QString& caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background_;
    QColor captionColour_;
    QString caption_;
    bool border_;
};

// A picture area: a solid background with an optional picture scaled into it.
class Picture : public QWidget {
public:
    Picture(QWidget* parent, QColor background, QPixmap picture = {});

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background_;
    QPixmap picture_;
};

}  // namespace kelvara::ui
