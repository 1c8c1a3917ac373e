#include "services/ollama_service.h"

#include "models/json_util.h"
#include "models/service_error.h"
#include "services/ndjson_reader.h"
#include "services/ollama_http.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopedPointer>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <chrono>

namespace quillbay {

using namespace std::chrono_literals;

namespace {

using Json = OllamaService::Json;
using ReplyPtr = QScopedPointer<QNetworkReply, QScopedPointerDeleteLater>;

constexpr auto availabilityLimit = 3s;
constexpr auto modelListLimit = 5s;
constexpr auto showLimit = 10s;

QByteArray encode(const Json &body)
{
    const std::string text = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), int(text.size()));
}

Json chatBody(const QString &model, const QString &prompt)
{
    Json message = Json::object();
    message["role"] = "user";
    message["content"] = prompt.toStdString();
    Json options = Json::object();
    options["temperature"] = 0.1;
    options["num_predict"] = 1000;
    options["num_ctx"] = 8192;

    Json body = Json::object();
    body["model"] = model.toStdString();
    body["messages"] = Json::array({message});
    body["stream"] = true;
    body["options"] = options;
    // Reasoning models would otherwise spend the token limit on hidden thinking.
    body["think"] = false;
    return body;
}

Json createBody(const QString &from, const QString &name, const QString &system)
{
    Json parameters = Json::object();
    parameters["temperature"] = 0.2;
    parameters["num_ctx"] = 8192;

    Json body = Json::object();
    body["model"] = name.toStdString();
    body["from"] = from.toStdString();
    body["system"] = system.toStdString();
    body["parameters"] = parameters;
    body["stream"] = true;
    return body;
}

// The message of a non-200 answer: the body's "error" string, else "HTTP {status}".
QString errorAnswerMessage(int status, const QByteArray &body)
{
    if (const auto parsed = json::parse(body); parsed && parsed->is_object())
        if (const auto error = json::optString(*parsed, "error"))
            return *error;
    return QStringLiteral("HTTP %1").arg(status);
}

QString invalidLineMessage(const QByteArray &line)
{
    return QStringLiteral("Ungültige Zeile in der Antwort: %1")
        .arg(QString::fromUtf8(line.left(200)));
}

const QString truncatedAnswerMessage =
    QStringLiteral("Die Verbindung endete vor dem Ende der Antwort");

[[noreturn]] void throwClosed()
{
    throw ServiceError(QStringLiteral("Ollama-Client ist geschlossen"));
}

// Reads an NDJSON answer line by line (blank lines skipped, each line strictly UTF-8).
// onLine returns true to stop. Returns true when onLine stopped the reading or *cancelled
// was set, false when the answer ended. Throws on a non-200 answer or a transport failure.
QCoro::Task<bool> readNdjson(QNetworkReply *reply, const bool *cancelled,
                             std::function<bool(const QByteArray &line)> onLine)
{
    NdjsonReader reader;
    for (;;) {
        co_await ollama_http::dataOrFinished(reply);
        if (cancelled && *cancelled)
            co_return true;
        const int status = ollama_http::statusOf(reply);
        if (status == 0) {
            if (reply->isFinished())
                throw ServiceError(ollama_http::transportErrorMessage(reply, false));
            continue;
        }
        if (status != 200) {
            co_await ollama_http::finishedWithin(reply, std::chrono::milliseconds(-1));
            throw ServiceError(errorAnswerMessage(status, reply->readAll()));
        }
        const bool finished = reply->isFinished();
        for (const QByteArray &line : reader.feed(reply->readAll())) {
            if (!ollama_http::decodeUtf8(line))
                throw ServiceError(QStringLiteral("Ungültiges UTF-8 in der Antwort"));
            if (line.trimmed().isEmpty())
                continue;
            if (onLine(line) || (cancelled && *cancelled))
                co_return true;
        }
        if (!finished)
            continue;
        if (reply->error() != QNetworkReply::NoError)
            throw ServiceError(ollama_http::transportErrorMessage(reply, false));
        co_return false;
    }
}

} // namespace

struct OllamaService::Stream
{
    QPointer<QNetworkAccessManager> client;
    QPointer<QNetworkReply> reply;
    bool cancelled = false;

    void abort()
    {
        if (reply)
            reply->abort();
    }
};

std::shared_ptr<OllamaService> OllamaService::create(QString baseUrl)
{
    return std::shared_ptr<OllamaService>(new OllamaService(std::move(baseUrl)));
}

OllamaService::OllamaService(QString baseUrl)
    : m_baseUrl(std::move(baseUrl))
    , m_client(new QNetworkAccessManager)
{}

OllamaService::~OllamaService()
{
    dispose();
    // Later: a reply may be emitting right now.
    if (m_client)
        m_client->deleteLater();
}

void OllamaService::dispose()
{
    m_disposed = true;
    cancelStream();
    // Running calls hold this instance and end with their aborted replies; the client
    // itself goes with the instance.
    if (m_client)
        for (QNetworkReply *reply : m_client->findChildren<QNetworkReply *>())
            reply->abort();
}

QCoro::Task<bool> OllamaService::isAvailable()
{
    const auto self = shared_from_this();
    const QUrl url = ollama_http::endpoint(m_baseUrl, "/api/version");
    if (m_disposed || !url.isValid())
        co_return false;
    ReplyPtr reply(m_client->get(ollama_http::jsonRequest(url)));
    co_await ollama_http::finishedWithin(reply.get(), availabilityLimit);
    co_return ollama_http::statusOf(reply.get()) == 200;
}

QCoro::Task<QStringList> OllamaService::listModels()
{
    const auto self = shared_from_this();
    if (m_disposed)
        throwClosed();
    const QUrl url = ollama_http::endpoint(m_baseUrl, "/api/tags");
    if (!url.isValid())
        throw ServiceError(ollama_http::invalidAddressMessage(m_baseUrl));
    ReplyPtr reply(m_client->get(ollama_http::jsonRequest(url)));
    const bool timedOut = !co_await ollama_http::finishedWithin(reply.get(), modelListLimit);
    const int status = ollama_http::statusOf(reply.get());
    if (status == 0)
        throw ServiceError(ollama_http::transportErrorMessage(reply.get(), timedOut));
    if (status != 200)
        co_return QStringList();

    const auto parsed = json::parse(reply->readAll());
    if (!parsed || !parsed->is_object())
        throw ServiceError(QStringLiteral("Ungültige Modellliste: kein JSON-Objekt"));
    QStringList names;
    const auto models = parsed->find("models");
    if (models != parsed->end() && !models->is_null()) {
        if (!models->is_array())
            throw ServiceError(QStringLiteral("Ungültige Modellliste: \"models\" ist keine Liste"));
        for (const Json &entry : *models) {
            const auto name = entry.is_object() ? json::optString(entry, "name") : std::nullopt;
            if (!name)
                throw ServiceError(QStringLiteral("Ungültige Modellliste: Eintrag ohne Namen"));
            names.append(*name);
        }
    }
    std::sort(names.begin(), names.end());
    co_return names;
}

QCoro::Task<void> OllamaService::analyzeStream(QString model, QString prompt, PieceHandler onPiece)
{
    const auto self = shared_from_this();
    if (m_disposed)
        throwClosed();
    const QUrl url = ollama_http::endpoint(m_baseUrl, "/api/chat");
    if (!url.isValid())
        throw ServiceError(ollama_http::invalidAddressMessage(m_baseUrl));

    cancelStream(); // one stream per instance
    const auto stream = std::make_shared<Stream>();
    stream->client = new QNetworkAccessManager;
    stream->reply =
        stream->client->post(ollama_http::jsonRequest(url), encode(chatBody(model, prompt)));
    m_stream = stream;

    std::exception_ptr failure;
    try {
        bool sawContent = false;
        const bool stopped =
            co_await readNdjson(stream->reply, &stream->cancelled, [&](const QByteArray &line) {
                const auto object = json::parse(line);
                if (!object || !object->is_object())
                    return false; // a stray line does not spoil the answer
                if (const auto error = json::optString(*object, "error"))
                    throw ServiceError(*error);
                if (const Json *message = json::optObject(*object, "message")) {
                    const QString content = json::stringOr(*message, "content");
                    if (!content.isEmpty()) {
                        sawContent = true;
                        if (onPiece(content) == StreamControl::stop)
                            return true;
                    }
                }
                return json::optBool(*object, "done").value_or(false);
            });
        if (!stopped && sawContent)
            throw ServiceError(truncatedAnswerMessage);
    } catch (...) {
        failure = std::current_exception();
    }

    stream->abort();
    stream->client->deleteLater(); // later: the reply may still be emitting
    if (m_stream == stream)
        m_stream.reset();
    if (failure && !stream->cancelled)
        std::rethrow_exception(failure);
}

void OllamaService::cancelStream()
{
    if (!m_stream)
        return;
    m_stream->cancelled = true;
    m_stream->abort(); // the reading loop wakes, sees the flag and ends quietly
    m_stream.reset();
}

QCoro::Task<void> OllamaService::createModel(QString from, QString name, QString system,
                                             StatusHandler onStatus)
{
    const auto self = shared_from_this();
    if (m_disposed)
        throwClosed();
    const QUrl url = ollama_http::endpoint(m_baseUrl, "/api/create");
    if (!url.isValid())
        throw ServiceError(ollama_http::invalidAddressMessage(m_baseUrl));
    ReplyPtr reply(
        m_client->post(ollama_http::jsonRequest(url), encode(createBody(from, name, system))));

    const bool succeeded = co_await readNdjson(reply.get(), nullptr, [&](const QByteArray &line) {
        const auto object = json::parse(line);
        if (!object)
            throw ServiceError(invalidLineMessage(line));
        if (!object->is_object())
            return false;
        if (const auto error = object->find("error"); error != object->end())
            throw ServiceError(error->is_string()
                                   ? json::toQString(error->get_ref<const std::string &>())
                                   : json::toQString(error->dump()));
        const auto status = json::optString(*object, "status");
        if (!status)
            return false;
        onStatus(*status);
        return *status == QLatin1String("success");
    });
    // Without "success" the model was not built.
    if (!succeeded)
        throw ServiceError(truncatedAnswerMessage);
}

QCoro::Task<std::optional<OllamaService::Json>> OllamaService::showModel(QString name)
{
    const auto self = shared_from_this();
    const QUrl url = ollama_http::endpoint(m_baseUrl, "/api/show");
    if (m_disposed || !url.isValid())
        co_return std::nullopt;
    Json body = Json::object();
    body["name"] = name.toStdString();
    ReplyPtr reply(m_client->post(ollama_http::jsonRequest(url), encode(body)));
    co_await ollama_http::finishedWithin(reply.get(), showLimit);
    if (ollama_http::statusOf(reply.get()) != 200)
        co_return std::nullopt;
    auto parsed = json::parse(reply->readAll());
    if (!parsed || !parsed->is_object())
        co_return std::nullopt;
    co_return std::move(*parsed);
}

} // namespace quillbay
