#pragma once

#include "models/blueprint_violation.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace quillbay {

class CopyButton;

// The outcome of the blueprint check as a compact panel: running, failed, deviations
// (a summary that expands to the details) or conform.
class BlueprintViolationsWidget : public QWidget
{
    Q_OBJECT
public:
    enum class Form { checking, error, violations, clean };

    explicit BlueprintViolationsWidget(std::function<void()> recheck, QWidget *parent = nullptr);

    void setState(const QList<BlueprintViolation> &violations, bool checking,
                  const std::optional<QString> &error);
    // A line under the panel, e.g. that another account than the chosen one reads.
    void setNotice(const std::optional<QString> &notice);

    Form form() const { return m_form; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // What the current form says, as shown.
    QString summaryText() const;
    QString recommendationText() const;
    QString affectedFilesText() const;
    QWidget *summaryHeader() const { return m_header; }
    CopyButton *copyButton() const { return m_copy; }
    QAbstractButton *cleanRecheckButton() const { return m_cleanRecheck; }
    QAbstractButton *detailsRecheckButton() const { return m_detailsRecheck; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildChecking();
    QWidget *buildError();
    QWidget *buildClean();
    QWidget *buildViolations();
    void showViolations();
    QColor formColor() const;

    std::function<void()> m_recheck;
    QList<BlueprintViolation> m_violations;
    Form m_form = Form::clean;
    bool m_expanded = false;

    QWidget *m_checkingPage;
    QWidget *m_errorPage;
    QWidget *m_cleanPage;
    QWidget *m_violationsPage;
    QLabel *m_errorLabel = nullptr;
    QWidget *m_header = nullptr;
    QLabel *m_headerIcon = nullptr;
    QLabel *m_headerText = nullptr;
    QLabel *m_headerArrow = nullptr;
    QWidget *m_details = nullptr;
    QLabel *m_paths = nullptr;
    CopyButton *m_copy = nullptr;
    QVBoxLayout *m_groups = nullptr;
    QLabel *m_recommendation = nullptr;
    QAbstractButton *m_cleanRecheck = nullptr;
    QAbstractButton *m_detailsRecheck = nullptr;
    QLabel *m_notice;
};

} // namespace quillbay
