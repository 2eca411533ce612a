#pragma once
// Light display widgets of the window: they paint themselves and hold no simulation state.

#include "engine/types.hpp"

#include <QColor>
#include <QPixmap>
#include <QPushButton>
#include <QRawFont>
#include <QString>
#include <QWidget>

#include <array>
#include <vector>

namespace kelvara::ui {

// The core's colours are &HBBGGRR values.
inline QColor toQColor(Colour c) {
    return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}

// The glyphs of the ten digits in one font, looked up once: a number is drawn from them without
// laying out or shaping its text, exactly where the toolkit's centred text would put it.
class Digits {
public:
    Digits() = default;
    explicit Digits(const QFont& font);
    // False for a text that is not all digits, or a font that lacks them.
    [[nodiscard]] bool canDraw(const QString& text) const;
    // Draws the number centred in r, as QPainter::drawText(r, Qt::AlignCenter, text) does.
    void draw(QPainter& p, const QRectF& r, const QString& text) const;

private:
    QRawFont raw_;
    std::array<quint32, 10> glyph_{};
    std::array<QPointF, 10> advance_{};
    bool valid_ = false;
};

// A text box that only displays: coloured background, centred text, optional sunken border.
// Used for the counters, count boxes, tokens, labels and the demonstration text; it never
// takes focus or typing, so nothing the user does can change what the simulation reads.
// Its picture is drawn once per look and kept (shared between boxes that look alike), so a
// repaint is one copy: no text is shaped again while it stays the same.
class TextBox : public QWidget {
public:
    enum class Border { None, Sunken };

    TextBox(QWidget* parent, Border border, QColor background, QColor text);

    void setText(const QString& text);
    void setBackground(QColor c);
    void setTextColour(QColor c);
    // Moves the box (a token) by repainting it at its new place. Qt moves an opaque widget by
    // scrolling the window's pixels on the X server, which costs a round trip and a second
    // flush for every move.
    void moveTo(const QRect& geometry);
    // Top-aligned, word-wrapped text instead of one centred line; a text too long for the box
    // is drawn smaller, down to view::kCaptionFloor of the font, and then scrolls.
    void setWordWrap(bool on);
    [[nodiscard]] const QString& text() const { return text_; }
    [[nodiscard]] QColor background() const { return background_; }
    [[nodiscard]] QColor textColour() const { return textColour_; }
    // The box's picture as it looks now, at dpr device pixels per pixel.
    const QPixmap& look(qreal dpr);
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Scrolls a word-wrapped text that the box cannot show at once, even at its smallest font.
    void wheelEvent(QWheelEvent* event) override;

private:
    friend class Frame;
    [[nodiscard]] QPixmap draw(qreal dpr) const;
    void restyle();
    void refreshStyle();
    // Asks for the box to be painted again: by itself, or by the frame that draws it.
    void changed();

    Border border_;
    QColor background_;
    QColor textColour_;
    QString text_;
    bool wrap_ = false;
    int scroll_ = 0;            // how far a long word-wrapped text is scrolled up, in pixels
    mutable int overflow_ = 0;  // how much of it the box cannot show, as last drawn
    Digits digits_;             // the counts and counters are numbers: drawn without shaping their text
    QFont digitsFont_;          // the font digits_ was looked up in
    bool digitsReady_ = false;
    QString style_;        // what every picture of this box has in common, as part of the cache key
    bool styled_ = false;  // digits_ and style_ are up to date
    QPixmap picture_;      // the current look; null when it must be found or drawn again
    qreal keyDpr_ = 0;
    QString dprText_;
    bool drawnByParent_ = false;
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
    [[nodiscard]] QPixmap draw(qreal dpr) const;

    QColor fill_;
    QColor background_;
    bool lit_ = false;
};

// A rectangle outline: the link bars, and (one pixel high) the divider lines.
class Outline : public QWidget {
public:
    Outline(QWidget* parent, QColor line);
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class Surface;
    QColor line_;
    bool drawnByParent_ = false;
};

// The window's client area: its background and the outlines that lie directly on it (the link
// bars), painted in one pass. Each token that moves on from a bar uncovers a piece of it, and
// one painter for the background and the bar costs half of a painter for each.
class Surface : public QWidget {
public:
    explicit Surface(QWidget* parent);
    // o is a child of this surface; from now on the surface draws it.
    void drawOutline(Outline* o);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Outline*> outlines_;
};

// A frame with a caption on an etched border, filled with its background colour. A token
// passing over its edge uncovers a small piece of it many times a second: a repaint fills the
// pieces that need it, copies those of the caption's band from its kept picture and draws the
// border's lines only where they cross them.
class Frame : public QWidget {
public:
    Frame(QWidget* parent, QColor background, QColor caption, const QFont& font, bool border = true);
    void setCaption(const QString& caption);
    [[nodiscard]] const QString& caption() const { return caption_; }
    // b is a child of this frame; from now on the frame draws it. Under load a panel's counts
    // change on every tick, and one painter for the frame and all that changed in it costs far
    // less than the toolkit's painting of each box as a widget of its own.
    void drawBox(TextBox* b);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Where the caption stands on the border (worked out once for each caption, font and size);
    // null for none.
    QRect captionRect();
    // The rectangle the border's lines run along: below the middle of the caption's place.
    [[nodiscard]] QRect edge(const QRect& caption) const;
    // The border's lines, cut to piece, or whole where piece is null.
    void drawLines(QPainter& p, const QRect& edge, const QRect& piece) const;

    QColor background_;
    QColor captionColour_;
    QString caption_;
    bool border_;
    QRect captionRect_;  // null when it must be worked out again
    QPixmap top_;        // the band along the top edge with the caption in it; null when it must be drawn again
    std::vector<TextBox*> boxes_;
};

// A picture area: a solid background with an optional picture scaled into it.
class Picture : public QWidget {
public:
    // file: the picture's file (a resource), read when it is first painted; empty for none.
    Picture(QWidget* parent, QColor background, QString file = {});

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background_;
    QString file_;
    QPixmap picture_;
};

// A push button whose focus is plain to see: a two-pixel dark frame inside its edge (the style's
// own is a faint one-pixel line), above 3:1 against the face on both sides of it.
class Button : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kelvara::ui
