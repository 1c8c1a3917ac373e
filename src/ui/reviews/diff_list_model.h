#pragma once

#include "models/pr_diff_models.h"
#include "ui/reviews/diff_rows.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QVector>

namespace quillbay {

// The whole diff of a request as one flat list: per file a header, then its hunk
// banners and lines (unified or paired for the split view) and the open comment form.
// Collapsing a file or opening a form replaces only that file's rows.
class DiffListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit DiffListModel(QObject *parent = nullptr);

    // The diff model an index belongs to; null for an index of another model.
    static const DiffListModel *of(const QModelIndex &index)
    {
        return qobject_cast<const DiffListModel *>(index.model());
    }

    // New files, with the paths that start collapsed; open forms close.
    void setFiles(QList<PrFile> files, const QSet<QString> &collapsedPaths,
                  const QSet<int> &markedFiles = {});
    // The files whose header carries a mark, and with it the strip under it.
    void setMarked(const QSet<int> &markedFiles);
    bool isMarked(int file) const { return m_marked.contains(file); }
    void setSplit(bool split);
    bool isSplit() const { return m_split; }
    void setCollapsed(int file, bool collapsed);
    bool isCollapsed(int file) const { return m_collapsed.contains(file); }
    // Opens the form under a line of a file (closing another form of that file), or
    // closes it with -1.
    void setCommentLine(int file, int line);
    int commentLine(int file) const { return m_commentLines.value(file, -1); }

    const QList<PrFile> &files() const { return m_files; }
    const DiffRow &row(int index) const { return m_rows[index]; }
    int fileRow(int file) const { return m_fileStart.value(file, -1); }
    // The row of a file's open form, -1 without one.
    int formRow(int file) const;
    // The file a row belongs to.
    int fileAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // The row's text: the path for a header, the line's content otherwise.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QVector<DiffRow> rowsOf(int file) const;
    void replaceFileRows(int file);
    void rebuild();

    QList<PrFile> m_files;
    bool m_split = false;
    QSet<int> m_collapsed;
    QSet<int> m_marked;
    QHash<int, int> m_commentLines;
    QVector<DiffRow> m_rows;
    QVector<int> m_fileStart;
};

} // namespace quillbay
