#pragma once

#include <QPlainTextEdit>

class QLabel;
class QPropertyAnimation;

namespace quillbay {

// The growing analysis text: new pieces are appended at the end (never the whole text set
// again), followed while the model generates by a blinking "▌".
class AnalysisTextView : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit AnalysisTextView(QWidget *parent = nullptr);

    // Shows the text, appending when it only grew.
    void showText(const QString &text);
    void setGenerating(bool generating);
    bool isGenerating() const { return m_generating; }
    void scrollToEnd();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeCursorMark();

    QString m_shown;
    bool m_generating = false;
    QLabel *m_mark;
    QPropertyAnimation *m_blink;
};

} // namespace quillbay
