/*
 * Flattens the files into rows and keeps m_fileStart, the index of each file's first row, in step
 * with them. A change to one file goes through replaceFileRows, which patches its stretch of rows
 * and shifts the later starts; new files and a switch of split mode rebuild the list inside a
 * model reset. The state that rowsOf reads (split, collapsed, marked, comment line) must be
 * updated before either runs, as the rows are derived from it.
 */
#include "ui/reviews/diff_list_model.h"

#include <algorithm>

namespace quillbay {

DiffListModel::DiffListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void DiffListModel::setFiles(QList<PrFile> files, const QSet<QString> &collapsedPaths,
                             const QSet<int> &markedFiles)
{
    beginResetModel();
    m_files = std::move(files);
    m_marked = markedFiles;
    m_collapsed.clear();
    if (!collapsedPaths.isEmpty())
        for (int i = 0; i < m_files.size(); ++i)
            if (collapsedPaths.contains(m_files[i].filename()))
                m_collapsed.insert(i);
    // Comment lines are keyed by file index and would point into the wrong file after the list
    // changes.
    m_commentLines.clear();
    rebuild();
    endResetModel();
}

void DiffListModel::setMarked(const QSet<int> &markedFiles)
{
    if (markedFiles == m_marked)
        return;
    // The files whose membership flipped: from {1, 3} to {3, 5} this gives {1, 5}, and file 3
    // keeps its rows untouched.
    const QSet<int> changed = (markedFiles - m_marked) + (m_marked - markedFiles);
    m_marked = markedFiles;
    for (int file : changed)
        if (file >= 0 && file < m_files.size())
            replaceFileRows(file);
}

void DiffListModel::setSplit(bool split)
{
    if (split == m_split)
        return;
    beginResetModel();
    m_split = split;
    rebuild();
    endResetModel();
}

void DiffListModel::setCollapsed(int file, bool collapsed)
{
    if (file < 0 || file >= m_files.size() || collapsed == m_collapsed.contains(file))
        return;
    if (collapsed)
        m_collapsed.insert(file);
    else
        m_collapsed.remove(file);
    replaceFileRows(file);
}

void DiffListModel::setCommentLine(int file, int line)
{
    // An unset comment line reads as -1, so closing a file without a form ends here.
    if (file < 0 || file >= m_files.size() || commentLine(file) == line)
        return;
    if (line < 0)
        m_commentLines.remove(file);
    else
        m_commentLines.insert(file, line);
    replaceFileRows(file);
}

int DiffListModel::formRow(int file) const
{
    if (!m_commentLines.contains(file) || file < 0 || file >= m_files.size())
        return -1;
    // The last file has no next start, so its stretch ends with the list.
    const int end = file + 1 < m_fileStart.size() ? m_fileStart[file + 1] : m_rows.size();
    for (int i = m_fileStart[file]; i < end; ++i)
        if (m_rows[i].kind == DiffRowKind::form)
            return i;
    return -1;
}

int DiffListModel::fileAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return -1;
    return m_rows[row].file;
}

int DiffListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant DiffListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    const DiffRow &row = m_rows[index.row()];
    const PrFile &file = m_files[row.file];
    switch (row.kind) {
    case DiffRowKind::fileHeader:
        return file.filename();
    case DiffRowKind::markStrip:
    case DiffRowKind::noData:
    case DiffRowKind::form:
        return {};
    case DiffRowKind::splitLine:
        // A pair without a left line has a negative a, and its text comes from the right side;
        // otherwise the left side is used.
        if (row.a < 0)
            return shownText(file.lines().textAt(row.b)).toString();
        [[fallthrough]];
    case DiffRowKind::hunk:
    case DiffRowKind::line:
        return shownText(file.lines().textAt(row.a)).toString();
    }
    return {};
}

QVector<DiffRow> DiffListModel::rowsOf(int file) const
{
    return fileRows(file, m_files[file], m_collapsed.contains(file), m_split, commentLine(file),
                    m_marked.contains(file));
}

void DiffListModel::replaceFileRows(int file)
{
    const int start = m_fileStart[file];
    const int end = file + 1 < m_fileStart.size() ? m_fileStart[file + 1] : m_rows.size();
    const QVector<DiffRow> fresh = rowsOf(file);
    const int oldCount = end - start;
    const int newCount = fresh.size();
    // Rows that stay keep their place; only the difference is inserted or removed, so the
    // view keeps its scroll position.
    const int common = qMin(oldCount, newCount);
    // Collapsing a file that occupies rows 20 to 29 down to one row gives common 1: rows 21 to 29
    // are removed, row 20 is overwritten, and later files start 9 rows earlier.
    if (newCount < oldCount) {
        beginRemoveRows(QModelIndex(), start + common, end - 1);
        m_rows.remove(start + common, oldCount - common);
        std::copy(fresh.begin(), fresh.end(), m_rows.begin() + start);
        // Later starts move before endRemoveRows, because slots on its signal may already call
        // formRow, which reads them.
        for (int f = file + 1; f < m_fileStart.size(); ++f)
            m_fileStart[f] -= oldCount - newCount;
        endRemoveRows();
    } else if (newCount > oldCount) {
        beginInsertRows(QModelIndex(), start + common, start + newCount - 1);
        // The gap is filled with placeholder rows, which the copy below overwrites along with the
        // kept ones.
        m_rows.insert(start + common, newCount - oldCount, DiffRow{DiffRowKind::noData, file});
        std::copy(fresh.begin(), fresh.end(), m_rows.begin() + start);
        for (int f = file + 1; f < m_fileStart.size(); ++f)
            m_fileStart[f] += newCount - oldCount;
        endInsertRows();
    } else {
        std::copy(fresh.begin(), fresh.end(), m_rows.begin() + start);
    }
    if (common > 0)
        Q_EMIT dataChanged(index(start), index(start + common - 1));
}

void DiffListModel::rebuild()
{
    m_rows.clear();
    m_fileStart.clear();
    m_fileStart.reserve(m_files.size());
    qsizetype lines = 0;
    for (const PrFile &file : m_files)
        lines += file.lines().size() + 3;
    m_rows.reserve(lines);
    for (int file = 0; file < m_files.size(); ++file) {
        m_fileStart.append(m_rows.size());
        m_rows.append(rowsOf(file));
    }
    // Split pairs can need fewer rows than the lines reserved for, so the surplus is given back.
    m_rows.squeeze();
}

} // namespace quillbay
