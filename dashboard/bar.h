// A progress bar whose position clamps to its range and whose colour request
// shows in every state of the window.
#pragma once

#include <QProgressBar>
#include <cstdint>

namespace tb {

class Bar : public QProgressBar {
    Q_OBJECT
  public:
    Bar(QWidget* parent, Qt::Orientation orientation, int minimum, int maximum, int position);

    void SetPosition(std::int64_t position);
    void SetBarColor(std::uint32_t bgr);
    QColor BarColor() const;
};

}  // namespace tb
