#pragma once

#include <QFrame>

class QLabel;

namespace quillbay {

class GlyphButton;
class TrainingState;

// The last build: success with its version, the error, or the newest progress lines.
class BuildLog : public QFrame
{
    Q_OBJECT
public:
    explicit BuildLog(TrainingState &training, QWidget *parent = nullptr);
    void refresh();

    QString shownText() const;
    GlyphButton *closeButton() const { return m_close; }

private:
    TrainingState &m_training;
    QWidget *m_successRow;
    QLabel *m_successText;
    GlyphButton *m_close;
    QLabel *m_text;
};

} // namespace quillbay
