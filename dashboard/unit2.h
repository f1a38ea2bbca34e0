// Form2, the refuel dialog: "Готово" takes the entered litres, "Полный бак"
// the tank's capacity, closing by the frame changes nothing; Enter is always
// "Готово" and Esc never closes it. Created once and kept hidden between
// openings, so the entry keeps its last text.
#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

namespace tb {

class ErrorReport;
class MaskEdit;

inline constexpr double kTankCapacity = 36;

class TForm2 : public QDialog {
    Q_OBJECT
  public:
    // setPendingRefuel: where the dialog's result goes (the main window's
    // PendingRefuel); report: the standard error report.
    TForm2(ErrorReport& report, std::function<void(double)> setPendingRefuel,
           QWidget* parent = nullptr);

    // Told after "Полный бак" has set its litres, so the refuel can be known
    // as a full tank rather than an entry of 36.
    void OnFullTank(std::function<void()> fullTank) { fullTank_ = std::move(fullTank); }

    void Button1Click();  // "Готово"
    void Button2Click();  // "Полный бак"

    QLabel* Label1;
    MaskEdit* MaskEdit1;
    QPushButton* Button1;
    QPushButton* Button2;

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    ErrorReport& report_;
    std::function<void(double)> setPendingRefuel_;
    std::function<void()> fullTank_;
};

}  // namespace tb
