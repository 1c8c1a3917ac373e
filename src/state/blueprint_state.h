#pragma once

#include "models/blueprint_config.h"
#include "models/blueprint_violation.h"
#include "models/hosting_records.h"
#include "models/pr_diff_models.h"
#include "services/blueprint_service.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quillbay {

class ProviderService;
class ReviewState;

// Keeps the blueprint check in step with the review desk: after every change of the
// review state it checks the selected request once per head commit and publishes the
// violations, a running flag and an error text.
class BlueprintState : public QObject
{
    Q_OBJECT
public:
    explicit BlueprintState(ReviewState &reviews, QObject *parent = nullptr);
    ~BlueprintState() override;

    const BlueprintConfig &config() const { return m_config; }
    bool isConfigured() const { return m_config.isConfigured(); }
    const QList<BlueprintViolation> &violations() const { return m_violations; }
    bool hasViolations() const { return !m_violations.isEmpty(); }
    bool isChecking() const { return m_checking; }
    const std::optional<QString> &error() const { return m_error; }
    // "{repo}#{number}@{headSha}" of the request last checked successfully.
    const std::optional<QString> &lastCheckedKey() const { return m_lastCheckedKey; }
    // The selected request, at its current head, has been checked: only then does an
    // empty list mean "conform".
    bool hasResultForSelection() const;
    // Why the last configuration change was not stored.
    const std::optional<QString> &saveError() const { return m_saveError; }
    // Set while the configured account no longer exists and the active one reads the
    // blueprint instead.
    std::optional<QString> accountNotice() const;

    // The violation of a changed file: by its path, else by the path it was renamed from.
    std::optional<BlueprintViolation> violationFor(const PrFile &file) const;

    // Makes config current, stores it and checks the selected request against it.
    QCoro::Task<void> updateConfig(BlueprintConfig config);
    // Checks the selected request again.
    void recheckCurrent();

    static QString keyOf(const ReviewRequest &request);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> load();
    void onReviewChanged();
    void scheduleAttempt();
    void triggerCheckIfReady();
    QCoro::Task<void> runCheck(ReviewRequest request, QList<PrFile> files);
    std::shared_ptr<ProviderService> blueprintReader() const;
    std::optional<QString> selectionKey() const;
    // Drops the result of a check that ended after the selection or the configuration
    // moved on.
    bool isStale(quint64 generation, const QString &key) const;
    void fail(const QString &message);

    ReviewState &m_reviews;
    BlueprintService m_service;
    BlueprintConfig m_config;
    bool m_configChanged = false;
    QList<BlueprintViolation> m_violations;
    bool m_checking = false;
    std::optional<QString> m_error;
    std::optional<QString> m_lastCheckedKey;
    std::optional<QString> m_saveError;
    // The request the shown violations or error belong to.
    std::optional<QString> m_resultKey;
    bool m_attemptScheduled = false;
    // Grows with every configuration change and recheck; a check of an older one is stale.
    quint64 m_generation = 0;
};

} // namespace quillbay
