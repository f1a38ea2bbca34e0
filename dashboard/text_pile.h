// SPDX-License-Identifier: GPL-3.0-or-later
// Text fields that the layout piles at one place (the diagnostic fields) are
// drawn as one layer: their texts, each over its own background where it has
// one, in their stacking order, over the window's background, kept as one
// picture (of the part of them inside the window) and drawn again only when a text, a font or a colour of the pile
// changes, or the window is drawn at another scale. A change to one field
// then costs one picture, not a paint of every field of the pile. The picture
// of the fields below the lowest one that changed is kept too, so a redraw
// starts from it and draws only that field and those above it: the same
// pixels, drawn in the same order onto the same ones.
#pragma once

#include <QPixmap>
#include <QTransform>
#include <QWidget>
#include <vector>

namespace tb {

class TextField;

class TextPile : public QWidget {
    Q_OBJECT
  public:
    // The fields in their stacking order, bottom first; the layer lies above
    // them and draws them from now on.
    TextPile(QWidget* parent, std::vector<TextField*> fields);

    // A field's text, font or colour has changed (no field: anything of the
    // pile): the picture is drawn again at the next paint.
    void Changed(const TextField* field = nullptr);
    // A field has moved or changed its size: the layer covers them all again.
    void Cover();

  protected:
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    // Draws the fields [from, to) in stacking order; from 0, the window's
    // background first.
    void Draw(QPainter& p, std::size_t from, std::size_t to);
    void Draw(QPainter& p) { Draw(p, 0, fields_.size()); }
    // Redraws picture_ (of the given pixels and pixel ratio), from the kept
    // picture of the fields below the lowest changed one when it still holds.
    void Redraw(const QSize& pixels, qreal ratio);

    std::vector<TextField*> fields_;
    QPixmap picture_;
    bool stale_ = true;
    // The lowest field changed since the last redraw.
    std::size_t lowestChanged_ = 0;
    // The background and the fields [0, belowCount_) of the pile as it
    // stood at belowGeometry_; belowCount_ 0: none kept.
    QPixmap below_;
    std::size_t belowCount_ = 0;
    QRect belowGeometry_;
    // From the designed coordinates to the pixels of picture_ (the part of
    // the layer inside the window), as picture_ and below_ were drawn.
    QTransform drawnAt_;
    QRect covered_;  // the designed box of the fields, as last placed
    QTransform belowAt_;
};

}  // namespace tb
