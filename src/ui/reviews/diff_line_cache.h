#pragma once

#include "models/pr_diff_models.h"
#include "ui/widgets/syntax_highlighter.h"

#include <QCache>
#include <QTextLayout>
#include <QVector>

#include <optional>

namespace quillbay {

class DiffListModel;

// The diff's lines as drawn: a line is coloured and shaped when it is first painted and
// kept for later frames, so scrolling back does neither again.
class DiffLineCache
{
public:
    explicit DiffLineCache(const DiffListModel &model);

    // Forgets every line; files are the model's next files.
    void reset(const QList<PrFile> &files);
    // The line's code as drawn (tabs as four blanks, coloured, in the code font).
    const QTextLayout &lineLayout(int file, int line) const;

private:
    // The colour runs of a line, highlighted on first use.
    const QList<StyledSpan> &spans(int file, int line) const;

    const DiffListModel &m_model;
    QVector<std::optional<QString>> m_languages;
    mutable QCache<quint64, QList<StyledSpan>> m_spanCache;
    mutable QCache<quint64, QTextLayout> m_layoutCache;
};

} // namespace quillbay
