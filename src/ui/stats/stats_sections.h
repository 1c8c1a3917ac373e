#pragma once

#include <QObject>
#include <QStringList>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace quillbay {

class ReviewState;

// The statistics sections over the active inbox, placed into one or two columns and
// updated in place whenever the review state changes.
class StatsSections : public QObject
{
    Q_OBJECT
public:
    // With one column (right == nullptr) every section goes into left. Each column's
    // layout belongs to its host widget, which owns the widgets placed there.
    StatsSections(ReviewState &state, QWidget *leftHost, QVBoxLayout *left, QWidget *rightHost,
                  QVBoxLayout *right, int maxRepos, bool withIssues);

    // What is shown, for tests: the section captions in order, the cards' values, the
    // repository rows, the average-age label and its verdict.
    QStringList visibleSections() const;
    QStringList cardValues() const;
    QStringList repoRows() const;
    QString averageAgeText() const;
    QString averageAgeVerdict() const;
    bool isNotConfiguredShown() const;

private:
    void refresh();
    QLabel *addSection(QVBoxLayout *layout, const QString &caption, QWidget *body);

    ReviewState &m_state;
    int m_maxRepos;
    QWidget *m_notConfigured;
    QList<QWidget *> m_content;
    QLabel *m_workloadLabel;
    QLabel *m_sourceLabel;
    QLabel *m_avgLabel;
    QLabel *m_distributionLabel;
    QLabel *m_reposLabel;
    QLabel *m_issuesLabel = nullptr;
    QWidget *m_cards;
    QWidget *m_workload;
    QWidget *m_source;
    QWidget *m_avg;
    QWidget *m_distribution;
    QWidget *m_repos;
    QWidget *m_issues = nullptr;
    QList<QLabel *> m_sectionLabels;
};

} // namespace quillbay
