#pragma once
// The splash window while the program starts: the logo with three lines below it (version, notice and
// what the program does), which appear shortly after the window.

#include <QWidget>
#include <string>

class QLabel;
class QTimer;

class TStartScreen : public QWidget
{
    Q_OBJECT
public:
    explicit TStartScreen(QWidget* parent = nullptr);
    // Sets the three lines and shows the window centred on the primary screen.
    void ShowMsg(const std::string& version, const std::string& notice, const std::string& hint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* laVersion;
    QLabel* laNotice;
    QLabel* laHint;
    QTimer* tmShow;
};
