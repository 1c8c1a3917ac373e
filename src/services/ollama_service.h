#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quillbay {

class HttpClient;

// The client of one Ollama server. Holds no review logic: it sends what it is given and
// hands back text pieces, model names, status lines or decoded objects.
//
// Instances are shared (create()); every running call keeps its instance alive until it
// ends, so dropping the last owner mid-call is safe. dispose() aborts whatever still runs.
class OllamaService : public std::enable_shared_from_this<OllamaService>
{
public:
    enum class StreamControl { proceed, stop };
    // Receives each content piece of the chat answer; returns stop to end reading early.
    using PieceHandler = std::function<StreamControl(const QString &piece)>;
    using StatusHandler = std::function<void(const QString &status)>;

    // baseUrl without a trailing "/": paths are appended as they stand.
    static std::shared_ptr<OllamaService> create(QString baseUrl);
    ~OllamaService();
    OllamaService(const OllamaService &) = delete;
    OllamaService &operator=(const OllamaService &) = delete;

    const QString &baseUrl() const { return m_baseUrl; }
    // The address as messages may show it: without user name and password.
    static QString displayAddress(const QString &baseUrl);
    // Whether the text is an http(s) address with a host.
    static bool isServerAddress(const QString &baseUrl);
    static QString invalidAddressMessage(const QString &baseUrl);

    // True exactly when GET /api/version answers 200 within 3 s. Never throws.
    QCoro::Task<bool> isAvailable();
    // Names of the installed models, sorted by code unit. Throws ServiceError.
    QCoro::Task<QStringList> listModels();
    // What the server's last message told about the request.
    struct StreamSummary
    {
        // Tokens of the prompt the model read; at the context size the input was cut.
        std::optional<qint64> promptEvalCount;
    };
    // Streams a chat answer over a connection of its own, with the given context size.
    // Ends on the server's last message, when onPiece says stop, or quietly after
    // cancelStream(); otherwise throws ServiceError.
    QCoro::Task<StreamSummary> analyzeStream(QString model, QString prompt, PieceHandler onPiece,
                                             int numCtx = 8192);
    void cancelStream();
    // How long an analysis stream may go without adding text before it fails: long
    // enough for a model that loads and reads a full prompt on a CPU.
    static constexpr std::chrono::milliseconds defaultNoTextLimit{std::chrono::minutes(5)};
    void setNoTextLimit(std::chrono::milliseconds limit) { m_noTextLimit = limit; }
    // Builds a model; delivers every status line up to "success". Throws ServiceError.
    // A license text, when given, is stored with the model and returned by showModel.
    QCoro::Task<void> createModel(QString from, QString name, QString system,
                                  StatusHandler onStatus, QString license = {});
    // What the app reads of a model's description.
    struct ModelDescription
    {
        QString system;
        // A list of license texts comes joined by line breaks.
        QString license;
        // The smallest context the model names: its "num_ctx" parameter or the context
        // length it was trained for.
        std::optional<int> contextLength;
    };
    // The model's description, or nothing on any failure. Never throws.
    QCoro::Task<std::optional<ModelDescription>> showModel(QString name);

    void dispose();

private:
    struct Stream;

    explicit OllamaService(QString baseUrl);
    QUrl endpoint(const char *path) const;

    QString m_baseUrl;
    std::unique_ptr<HttpClient> m_client;
    std::shared_ptr<Stream> m_stream; // the analysis stream now running
    std::chrono::milliseconds m_noTextLimit = defaultNoTextLimit;
    bool m_disposed = false;
};

} // namespace quillbay
