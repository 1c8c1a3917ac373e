#pragma once

#include "models/git_models.h"
#include "models/validation_result.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

#include <optional>

class QLabel;

namespace quillbay {

class StatusIndicatorWidget;

// The status indicator and, after a finished check, "Last check: HH:mm:ss".
class StatusBlock : public QWidget
{
    Q_OBJECT
public:
    // Without time the block is the indicator alone.
    explicit StatusBlock(QWidget *parent = nullptr, bool withTime = true);
    void setStatus(ValidationStatus status, const QDateTime &checkedAt, const QString &lastCheck);
    StatusIndicatorWidget *indicator() const { return m_indicator; }
    QLabel *timeLabel() const { return m_time; }

private:
    StatusIndicatorWidget *m_indicator;
    QLabel *m_time;
    bool m_withTime;
};

// Branch badge on the left, changed-file count badge on the right.
class BranchStatsRow : public QWidget
{
    Q_OBJECT
public:
    explicit BranchStatsRow(QWidget *parent = nullptr);
    void setData(const std::optional<QString> &branch, int changedFiles);
    QString branchText() const;
    QString countText() const;
    QSize sizeHint() const override { return {260, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_branch;
    int m_changedFiles = 0;
};

// A titled section: small grey capitals, an optional count badge, the content below.
class QualitySection : public QWidget
{
    Q_OBJECT
public:
    QualitySection(const QString &title, bool withCount, QWidget *content,
                   QWidget *parent = nullptr);
    void setCount(int count);
    QString countText() const;

private:
    QLabel *m_count = nullptr;
};

// Painted rows of the working copy's status entries.
class FileChangeList : public QWidget
{
    Q_OBJECT
public:
    explicit FileChangeList(QWidget *parent = nullptr);
    void setChanges(const QList<GitFileChange> &changes);
    const QList<GitFileChange> &changes() const { return m_changes; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<GitFileChange> m_changes;
};

// Painted rows of the recent commits.
class CommitList : public QWidget
{
    Q_OBJECT
public:
    explicit CommitList(QWidget *parent = nullptr);
    void setCommits(const QList<GitCommit> &commits);
    const QList<GitCommit> &commits() const { return m_commits; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<GitCommit> m_commits;
};

// The colour of a status letter of a file row.
QColor fileStatusColor(const QString &label);

} // namespace quillbay
