#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QVariantAnimation>

class QLabel;
class QScrollArea;

namespace quillbay {

// "Fix" with the auto-fix icon and a green border; a spinner while fixing, when a
// click does nothing.
class FixButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit FixButton(QWidget *parent = nullptr);
    void setFixing(bool fixing);
    bool isFixing() const { return m_fixing; }
    QSize sizeHint() const override { return {62, 26}; }

Q_SIGNALS:
    void fixRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_fixing = false;
    qreal m_spinAngle = 0;
    QVariantAnimation m_spin;
};

// The tools' complaints in red monospaced text in a red-bordered box, optionally with the
// fix button and a height limit of 100 px.
class ErrorSummary : public QFrame
{
    Q_OBJECT
public:
    explicit ErrorSummary(QWidget *parent = nullptr);
    void setData(const QString &message, bool limitHeight, bool withFix, bool fixing,
                 const QString &fixTooltip);
    QString message() const;
    FixButton *fixButton() const { return m_fix; }
    bool isHeightLimited() const { return m_limited; }

Q_SIGNALS:
    void fixRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateHeight();

    FixButton *m_fix;
    QScrollArea *m_scroll;
    QLabel *m_message;
    bool m_limited = false;
};

} // namespace quillbay
