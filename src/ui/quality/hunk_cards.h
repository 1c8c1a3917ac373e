#pragma once

#include "models/validation_result.h"

#include <QList>
#include <QWidget>

namespace quillbay {

// One painted row of a hunk card: a raw diff line or a finding placed under one.
struct HunkRow
{
    enum class Kind { diffLine, finding };
    Kind kind;
    QString text;
    int line = 0; // new-side number of a diff line (0 when it has none), or the finding's line
};

// The rows of a hunk card: every diff line, each followed by the findings for its new-side
// line number. Findings for lines the section does not show are left out.
QList<HunkRow> hunkRows(const DiffHunk &hunk);

// The diff section of one file, painted: header, diff lines and findings.
class HunkCard : public QWidget
{
    Q_OBJECT
public:
    HunkCard(DiffHunk hunk, QString lineLabel, QWidget *parent = nullptr);
    const QList<HunkRow> &rows() const { return m_rows; }
    const QString &file() const { return m_file; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_file;
    QList<HunkRow> m_rows;
    QString m_lineLabel;
};

// One hunk card per section, in order.
class HunkCardList : public QWidget
{
    Q_OBJECT
public:
    explicit HunkCardList(QWidget *parent = nullptr);
    // Rebuilds the cards only when the sections or the label changed.
    void setHunks(const QList<DiffHunk> &hunks, const QString &lineLabel);
    QList<HunkCard *> cards() const { return m_cards; }

private:
    QList<DiffHunk> m_hunks;
    QString m_lineLabel;
    QList<HunkCard *> m_cards;
};

} // namespace quillbay
