#pragma once

#include "models/hosting_records.h"
#include "models/pr_diff_models.h"
#include "models/review_event.h"
#include "services/provider_service.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quillbay {

// The one selected request with its files and viewed marks, and the reviews and inline
// comments posted on it. It belongs to the account it was selected in: everything goes
// through that account's client, whichever account is active later.
class ReviewSelection : public QObject
{
    Q_OBJECT
public:
    // The client of an account, null when the account has none (any more).
    using ServiceLookup = std::function<std::shared_ptr<ProviderService>(const QString &id)>;

    explicit ReviewSelection(ServiceLookup serviceFor, QObject *parent = nullptr);

    const std::optional<ReviewRequest> &selectedPr() const { return m_selectedPr; }
    const std::optional<QString> &accountId() const { return m_accountId; }
    // "{account}|{repo}#{number}": a request seen in two accounts is two selections.
    static QString keyOf(const std::optional<QString> &accountId, const ReviewRequest &request);
    // The selection's key; empty without a selection.
    QString key() const;
    const QList<PrFile> &prFiles() const { return m_prFiles; }
    bool isLoadingFiles() const { return m_loadingFiles; }
    const std::optional<QString> &diffError() const { return m_diffError; }
    bool isFileViewed(const QString &path) const { return m_viewedFiles.value(path, false); }
    // Viewed files among the request's current files: marks of paths it no longer has
    // (renamed or dropped files) do not count.
    qint64 viewedFileCount() const;
    // Submitting and its errors belong to the request they were sent for: these answer for
    // the selection, the ...Of forms for any selection key.
    bool isSubmitting() const { return m_submitting.contains(key()); }
    std::optional<QString> submitError() const { return submitErrorOf(key()); }
    std::optional<QString> commentError() const { return commentErrorOf(key()); }
    std::optional<QString> submitErrorOf(const QString &selectionKey) const;
    std::optional<QString> commentErrorOf(const QString &selectionKey) const;
    // The client of the account the selection was made in; null without a selection.
    std::shared_ptr<ProviderService> service() const;

    // Selecting the selected request again does nothing, unless its files failed to load
    // or the given record names another head commit than the one shown: then it loads again.
    QCoro::Task<void> select(std::optional<ReviewRequest> request,
                             std::optional<QString> accountId);
    // A refreshed list of the account: the selection takes the fresh record of its request
    // but keeps the commits its files were loaded for.
    void follow(const QString &accountId, const QList<ReviewRequest> &requests);
    void toggleFileViewed(const QString &path);
    QCoro::Task<std::optional<QString>> getFileContent(QString path);
    QCoro::Task<void> submitReview(QString body, ReviewEvent event);
    QCoro::Task<bool> submitLineComment(LineComment comment);

Q_SIGNALS:
    // Each narrow signal comes together with changed().
    void changed();
    // The selected request or its record (title, approvals, head commit) changed.
    void selectionChanged();
    // The files, their loading flag or the load error changed.
    void filesChanged();
    void viewedFilesChanged();
    // submitting, submitError or commentError changed.
    void submittingChanged();
    // A review was posted on a request of that account, which then leaves its list.
    void reviewSubmitted(const QString &accountId);
    // A review or an inline comment was posted on the request at that head commit.
    void postedAt(const QString &accountId, const QString &repo, qint64 number,
                  const QString &headSha);

private:
    QCoro::Task<void> loadViewedMarks(quint64 serial, std::shared_ptr<ProviderService> service,
                                      ReviewRequest request);
    QCoro::Task<void> tellViewed(std::shared_ptr<ProviderService> service, QString repo,
                                 qint64 number, QString path, bool viewed);
    void setCommentError(const QString &selectionKey, std::optional<QString> error);

    ServiceLookup m_serviceFor;
    std::optional<ReviewRequest> m_selectedPr;
    std::optional<QString> m_accountId;
    // Tells answers for an earlier selection apart.
    quint64 m_serial = 0;
    QList<PrFile> m_prFiles;
    bool m_loadingFiles = false;
    std::optional<QString> m_diffError;
    QHash<QString, bool> m_viewedFiles;
    // Keyed by selection key.
    QSet<QString> m_submitting;
    QHash<QString, QString> m_submitErrors;
    QHash<QString, QString> m_commentErrors;
};

} // namespace quillbay
