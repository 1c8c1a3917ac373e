/*
 * Holds the one selected request and handles its traffic with the host: loading files and viewed
 * marks, reading file contents, sending reviews and line comments. select() sets and signals the
 * new state first, then loads in a coroutine; follow() later swaps in fresh records without
 * touching the files. A serial raised by select() lets a late answer see that its selection is
 * gone. Posting works instead on copies taken before the wait and files its outcome under the
 * selection key, so a result reaches the request it was sent for even after another one is
 * selected.
 */
#include "state/review_selection.h"

#include "models/commit_sha.h"
#include "models/service_error.h"
#include "services/start_detached.h"
#include "state/friendly_error.h"

#include <QPointer>

#include <algorithm>
#include <exception>

namespace quillbay {

namespace {

const QString noActiveAccount = QStringLiteral("Kein aktiver Account");

// The fresh record of a request with the commits of the one it replaces: the files on
// screen were loaded for those, and comments must land on the diff that is shown.
ReviewRequest withCommitsOf(const ReviewRequest &fresh, const ReviewRequest &shown)
{
    // Example: shown at head aaa, a fresh record at bbb gives the new title and approvals with
    // aaa. A later select() with the fresh record still sees bbb differ from aaa and loads the
    // files again.
    return ReviewRequest(fresh.number(), fresh.title(), fresh.repo(), fresh.author(),
                         fresh.createdAt(), fresh.updatedAt(), fresh.url(), fresh.labels(),
                         fresh.isDraft(), fresh.approvalCount(), fresh.approvedBy(),
                         fresh.fromBoard(), fresh.provider(), shown.headSha(), shown.baseSha(),
                         shown.startSha());
}

} // namespace

ReviewSelection::ReviewSelection(ServiceLookup serviceFor, QObject *parent)
    : QObject(parent)
    , m_serviceFor(std::move(serviceFor))
{}

// Account a1 and request org/app#7 give "a1|org/app#7"; without an account the key starts with the
// bar. It is thus never empty, unlike key() without a selection.
QString ReviewSelection::keyOf(const std::optional<QString> &accountId,
                               const ReviewRequest &request)
{
    return accountId.value_or(QString()) + QLatin1Char('|') + request.key();
}

QString ReviewSelection::key() const
{
    return m_selectedPr ? keyOf(m_accountId, *m_selectedPr) : QString();
}

qint64 ReviewSelection::viewedFileCount() const
{
    return std::count_if(m_prFiles.begin(), m_prFiles.end(),
                         [this](const PrFile &file) { return isFileViewed(file.filename()); });
}

// An error outlives a change of selection: it stays under its key until the next submitReview()
// for that request removes it.
std::optional<QString> ReviewSelection::submitErrorOf(const QString &selectionKey) const
{
    const auto it = m_submitErrors.constFind(selectionKey);
    return it == m_submitErrors.constEnd() ? std::nullopt : std::optional(*it);
}

std::optional<QString> ReviewSelection::commentErrorOf(const QString &selectionKey) const
{
    const auto it = m_commentErrors.constFind(selectionKey);
    return it == m_commentErrors.constEnd() ? std::nullopt : std::optional(*it);
}

std::shared_ptr<ProviderService> ReviewSelection::service() const
{
    return m_accountId ? m_serviceFor(*m_accountId) : nullptr;
}

QCoro::Task<void> ReviewSelection::select(std::optional<ReviewRequest> request,
                                          std::optional<QString> accountId)
{
    QPointer self(this);
    if (request && m_selectedPr && keyOf(accountId, *request) == key()) {
        const bool failed = m_diffError.has_value();
        // A record without a head commit does not count as moved. Shown aaa: given none, nothing
        // happens; given bbb, it loads again. Shown none and given bbb also loads.
        const bool headMoved =
            hasSha(request->headSha()) && request->headSha() != m_selectedPr->headSha();
        if (!failed && !headMoved)
            co_return;
    }
    // Raised on deselecting too, so answers still under way for the old selection are dropped.
    const quint64 serial = ++m_serial;
    m_selectedPr = request;
    m_accountId = request ? accountId : std::nullopt;
    m_prFiles.clear();
    m_viewedFiles.clear();
    m_diffError.reset();
    // A load that is overtaken returns without lowering the flag, so it is lowered here.
    m_loadingFiles = false;
    Q_EMIT selectionChanged();
    Q_EMIT filesChanged();
    Q_EMIT viewedFilesChanged();
    // What is submitting or failed is that of the new selection.
    Q_EMIT submittingChanged();
    Q_EMIT changed();
    if (!request)
        co_return;

    m_loadingFiles = true;
    Q_EMIT filesChanged();
    Q_EMIT changed();
    const auto stillSelected = [&] {
        // self comes first: m_serial may not be read once the object is gone.
        return self && m_serial == serial;
    };
    std::shared_ptr<ProviderService> client = service();
    try {
        // Thrown inside the try, so a missing account shows as a diff error like a failed request.
        if (!client)
            throw ServiceError(noActiveAccount);
        QList<PrFile> files = co_await client->getPrFiles(request->repo(), request->number());
        if (!stillSelected())
            co_return;
        m_prFiles = files;
        // Files can be toggled while the list loads. viewedFileCount() counts against m_prFiles,
        // so its result may change now although the marks did not.
        if (!m_viewedFiles.isEmpty())
            Q_EMIT viewedFilesChanged();
        if (!hasSha(request->headSha())) {
            const std::optional<QString> sha =
                co_await client->resolveHeadSha(request->repo(), request->number());
            if (!stillSelected())
                co_return;
            if (hasSha(sha)) {
                // Built from m_selectedPr, not from request: follow() may have put in a fresher
                // record during the wait.
                m_selectedPr = m_selectedPr->withHeadSha(sha);
                Q_EMIT selectionChanged();
            }
        }
        startDetached(loadViewedMarks(serial, client, *m_selectedPr), this);
    } catch (const std::exception &error) {
        if (!stillSelected())
            co_return;
        m_diffError = QStringLiteral("Diff konnte nicht geladen werden: ") + failureText(error);
    }
    // Checked again because a slot on the signals above may have selected something else or
    // deleted the object.
    if (!stillSelected())
        co_return;
    m_loadingFiles = false;
    Q_EMIT filesChanged();
    Q_EMIT changed();
}

void ReviewSelection::follow(const QString &accountId, const QList<ReviewRequest> &requests)
{
    if (!m_selectedPr || m_accountId != accountId)
        return;
    // A request missing from the list stays selected with its last record, for example one that
    // left the list after its review.
    for (const ReviewRequest &request : requests)
        if (request.repo() == m_selectedPr->repo() && request.number() == m_selectedPr->number()) {
            const ReviewRequest followed = withCommitsOf(request, *m_selectedPr);
            if (followed == *m_selectedPr)
                return;
            m_selectedPr = followed;
            Q_EMIT selectionChanged();
            Q_EMIT changed();
            return;
        }
}

QCoro::Task<void> ReviewSelection::loadViewedMarks(quint64 serial,
                                                   std::shared_ptr<ProviderService> service,
                                                   ReviewRequest request)
{
    QPointer self(this);
    QHash<QString, bool> marks;
    try {
        marks = co_await service->getFileViewedStates(request.repo(), request.number());
    } catch (const std::exception &) {
        co_return;
    }
    if (!self || m_serial != serial || marks == m_viewedFiles)
        co_return;
    m_viewedFiles = marks;
    Q_EMIT viewedFilesChanged();
    Q_EMIT changed();
}

void ReviewSelection::toggleFileViewed(const QString &path)
{
    std::shared_ptr<ProviderService> client = service();
    if (!m_selectedPr || !client)
        return;
    // A path without a mark counts as unviewed, so its first toggle marks it viewed. The local
    // mark changes before the host has answered.
    const bool viewed = !isFileViewed(path);
    m_viewedFiles.insert(path, viewed);
    Q_EMIT viewedFilesChanged();
    Q_EMIT changed();
    startDetached(tellViewed(client, m_selectedPr->repo(), m_selectedPr->number(), path, viewed),
                  this);
}

// Works on its arguments alone and touches no member, so it needs no check that the object still
// lives.
QCoro::Task<void> ReviewSelection::tellViewed(std::shared_ptr<ProviderService> service,
                                              QString repo, qint64 number, QString path,
                                              bool viewed)
{
    try {
        co_await service->markFileViewed(repo, number, path, viewed);
    } catch (const std::exception &) {
        // The local mark stays; the host hears of it on the next toggle.
    }
}

QCoro::Task<std::optional<QString>> ReviewSelection::getFileContent(QString path)
{
    std::shared_ptr<ProviderService> client = service();
    if (!m_selectedPr || !hasSha(m_selectedPr->headSha()) || !client)
        co_return std::nullopt;
    const ReviewRequest request = *m_selectedPr;
    try {
        co_return co_await client->getFileContent(request.repo(), path, *request.headSha());
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> ReviewSelection::submitReview(QString body, ReviewEvent event)
{
    QPointer self(this);
    if (!m_selectedPr)
        co_return;
    const ReviewRequest request = *m_selectedPr;
    const std::optional<QString> accountId = m_accountId;
    const QString selectionKey = key();
    std::shared_ptr<ProviderService> client = service();
    m_submitting.insert(selectionKey);
    m_submitErrors.remove(selectionKey);
    Q_EMIT submittingChanged();
    Q_EMIT changed();
    std::optional<QString> failure;
    try {
        if (!client)
            throw ServiceError(noActiveAccount);
        co_await client->submitReview(request.repo(), request.number(), body, event);
    } catch (const std::exception &error) {
        failure = QStringLiteral("Einreichen fehlgeschlagen: ") + failureText(error);
    }
    if (!self)
        co_return;
    // Reached after success and failure alike, as the catch just records the text; otherwise the
    // request would stay marked as submitting.
    m_submitting.remove(selectionKey);
    if (failure)
        m_submitErrors.insert(selectionKey, *failure);
    Q_EMIT submittingChanged();
    Q_EMIT changed();
    if (!failure && accountId) {
        // Sent before reviewSubmitted, so ReviewState has stored the reviewed head when the
        // account's refresh starts. Without a head commit the refresh still follows.
        if (hasSha(request.headSha()))
            Q_EMIT postedAt(*accountId, request.repo(), request.number(), *request.headSha());
        Q_EMIT reviewSubmitted(*accountId);
    }
}

void ReviewSelection::setCommentError(const QString &selectionKey, std::optional<QString> error)
{
    if (error)
        m_commentErrors.insert(selectionKey, *error);
    else
        m_commentErrors.remove(selectionKey);
    Q_EMIT submittingChanged();
    Q_EMIT changed();
}

QCoro::Task<bool> ReviewSelection::submitLineComment(LineComment comment)
{
    QPointer self(this);
    if (!m_selectedPr)
        co_return false;
    const ReviewRequest request = *m_selectedPr;
    const std::optional<QString> accountId = m_accountId;
    const QString selectionKey = key();
    std::shared_ptr<ProviderService> client = service();
    if (!client) {
        setCommentError(selectionKey,
                        QStringLiteral("Kommentar fehlgeschlagen: Exception: ") + noActiveAccount);
        co_return false;
    }
    if (!hasSha(request.headSha())) {
        setCommentError(selectionKey, QStringLiteral("Kein Commit-SHA verfügbar — PR neu laden"));
        co_return false;
    }
    setCommentError(selectionKey, std::nullopt);
    try {
        co_await client->submitLineComment(request.repo(), request.number(), comment,
                                           *request.headSha(), request.baseSha(),
                                           request.startSha());
    } catch (const std::exception &error) {
        if (self)
            setCommentError(selectionKey,
                            QStringLiteral("Kommentar fehlgeschlagen: ") + failureText(error));
        co_return false;
    }
    // The comment is posted, so the caller hears true even when the object is gone and nothing can
    // be signalled.
    if (!self)
        co_return true;
    Q_EMIT changed();
    // No reviewSubmitted here: an inline comment sets the reviewed head but does not refresh the
    // list.
    if (accountId)
        Q_EMIT postedAt(*accountId, request.repo(), request.number(), *request.headSha());
    co_return true;
}

} // namespace quillbay
