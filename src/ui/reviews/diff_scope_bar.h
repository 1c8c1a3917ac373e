#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace quillbay {

class ReviewState;

// The switch between a request's whole diff and its changes since the user's last review,
// shown while its head moved past the reviewed one, and a line on what the chosen view
// holds: where comments land, the reviewed head gone after a force push, a load error.
class DiffScopeBar : public QWidget
{
    Q_OBJECT
public:
    explicit DiffScopeBar(ReviewState &state, QWidget *parent = nullptr);

    static QString allChangesLabel();
    // "Seit meinem letzten Review (3 Commits)"; without a count while it is unknown.
    static QString sinceReviewLabel(std::optional<qint64> commits);

    QPushButton *allButton() const { return m_all; }
    QPushButton *sinceButton() const { return m_since; }
    QPushButton *wholeDiffButton() const { return m_wholeDiff; }
    QLabel *notice() const { return m_notice; }

    void refresh();

private:
    ReviewState &m_state;
    QPushButton *m_all;
    QPushButton *m_since;
    QLabel *m_notice;
    QPushButton *m_wholeDiff;
};

} // namespace quillbay
