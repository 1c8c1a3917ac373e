#pragma once

#include <QColor>
#include <QWidget>

namespace quillbay {

// A flat bar with rounded ends: a grey track filled to a fraction in one colour.
class ThinProgressBar : public QWidget
{
    Q_OBJECT
public:
    ThinProgressBar(int height, const QColor &fill, QWidget *parent = nullptr);
    void setFraction(double fraction);
    double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    double m_fraction = 0;
};

} // namespace quillbay
