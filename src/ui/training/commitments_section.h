#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QVBoxLayout;

namespace quillbay {

class GlyphButton;

// The team's rules, one editable row each; the last remaining row cannot be removed.
class CommitmentsSection : public QWidget
{
    Q_OBJECT
public:
    explicit CommitmentsSection(QWidget *parent = nullptr);

    // Replaces the rows: one per rule, or a single empty one.
    void setCommitments(const QStringList &commitments);
    // The rows' texts in order, trimmed, without the empty ones.
    QStringList commitments() const;
    QList<QLineEdit *> rows() const;
    void addRow(const QString &text = {});
    void removeRow(int index);

Q_SIGNALS:
    // A row finished editing or was removed.
    void saveRequested();

private:
    struct Row
    {
        QWidget *widget;
        QLineEdit *field;
        GlyphButton *remove;
    };
    void updateRemoveButtons();

    QVBoxLayout *m_rowsLayout;
    QList<Row> m_rows;
};

} // namespace quillbay
