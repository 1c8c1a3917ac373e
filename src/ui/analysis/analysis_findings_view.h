#pragma once

#include "models/analysis_finding.h"
#include "state/analysis_coverage.h"

#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace quillbay {

struct AppStrings;

// Under the analysis text: how much of the request the model saw (the files it did not see
// listed on demand), and the findings that name a file, each leading to its place in the
// diff and to a prefilled inline comment there.
class AnalysisFindingsView : public QWidget
{
    Q_OBJECT
public:
    explicit AnalysisFindingsView(QWidget *parent = nullptr);

    // Shows the coverage and the findings; the same values again change nothing.
    void present(const std::optional<AnalysisCoverage> &coverage,
                 const QList<AnalysisFinding> &findings, const AppStrings &texts);

    QLabel *coverageLabel() const { return m_coverage; }
    QToolButton *missingToggle() const { return m_toggle; }
    QLabel *missingList() const { return m_missing; }
    int findingCount() const { return int(m_shownFindings.size()); }
    // The row's "show" and "comment" buttons; the comment button is null without a line.
    QToolButton *showButton(int finding) const;
    QWidget *commentButton(int finding) const;

Q_SIGNALS:
    void showRequested(const QString &path, std::optional<int> line);
    void commentRequested(const QString &path, int line, const QString &text);

private:
    void rebuildFindings(const AppStrings &texts);
    void refreshToggle(const AppStrings &texts);

    QLabel *m_coverage;
    QToolButton *m_toggle;
    QLabel *m_missing;
    QWidget *m_scroll;
    QWidget *m_rows;
    QVBoxLayout *m_rowLayout;
    std::optional<AnalysisCoverage> m_shownCoverage;
    QList<AnalysisFinding> m_shownFindings;
    QString m_shownLanguage;
    bool m_missingOpen = false;
    const AppStrings *m_texts = nullptr;
};

} // namespace quillbay
