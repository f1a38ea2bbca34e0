// SPDX-License-Identifier: GPL-3.0-or-later
// Text fields that the layout piles at one place (the diagnostic fields) are
// drawn as one layer: their texts, each over its own background where it has
// one, in their stacking order, over the window's background, kept as one
// picture and drawn again only when a text, a font or a colour of the pile
// changes, or the window is drawn at another scale. A change to one field
// then costs one picture, not a paint of every field of the pile.
#pragma once

#include <QPixmap>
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

    // A field's text, font or colour has changed: the picture is drawn again
    // at the next paint.
    void Changed();
    // A field has moved or changed its size: the layer covers them all again.
    void Cover();

  protected:
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void Draw(QPainter& p);

    std::vector<TextField*> fields_;
    QPixmap picture_;
    bool stale_ = true;
};

}  // namespace tb
