#pragma once

#include <QPlainTextEdit>

class QLabel;
class QVariantAnimation;

namespace quillbay {

// The growing analysis text: new pieces are appended at the end (never the whole text set
// again), followed while the model generates by a blinking "▌".
//
// The view wraps the lines itself, one block per screen line: a piece then lays out only the
// last line, where a wrapped paragraph would be laid out whole again on every piece. Copying
// joins the wrapped lines again.
class AnalysisTextView : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit AnalysisTextView(QWidget *parent = nullptr);

    // Shows the text, appending when it only grew.
    void showText(const QString &text);
    // The text as shown, its wrapped lines joined again.
    QString shownText() const;
    void setGenerating(bool generating);
    bool isGenerating() const { return m_generating; }
    void scrollToEnd();
    // Once, after the pending layout, however often it is asked for before.
    void scrollToEndAfterLayout();

protected:
    void resizeEvent(QResizeEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    void append(QStringView added);
    // Splits the blocks from this one on that grew wider than the view.
    void wrapLongLines(int fromBlock);
    // Wraps all of the text again, for a new text or a new width.
    void rewrap();
    QStringList wrapped(const QString &paragraph) const;
    qreal wrapWidth() const;
    QString textBetween(int from, int to) const;
    void placeCursorMark();

    QString m_shown;
    int m_wrappedForWidth = -1;
    bool m_generating = false;
    bool m_scrollQueued = false;
    QLabel *m_mark;
    QVariantAnimation *m_blink;
};

} // namespace quillbay
