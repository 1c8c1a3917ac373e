#pragma once

#include <QAbstractButton>
#include <QTimer>

namespace quillbay {

// "Kopieren" with a copy icon: puts its text on the clipboard and reads "Kopiert" with a
// green check for two seconds.
class CopyButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit CopyButton(QWidget *parent = nullptr);

    void setCopyText(const QString &text) { m_copyText = text; }
    bool isConfirming() const { return m_confirm.isActive(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString label() const;

    QString m_copyText;
    QTimer m_confirm;
};

} // namespace quillbay
