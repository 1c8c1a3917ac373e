#include "services/ollama_service.h"

#include "models/json_util.h"
#include "models/service_error.h"
#include "services/http_client.h"
#include "services/ndjson_reader.h"
#include "services/reply_activity.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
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

const QString truncatedAnswerMessage =
    QStringLiteral("Die Verbindung endete vor dem Ende der Antwort");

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

Json createBody(const QString &from, const QString &name, const QString &system,
                const QString &license)
{
    Json parameters = Json::object();
    parameters["temperature"] = 0.2;
    parameters["num_ctx"] = 8192;

    Json body = Json::object();
    body["model"] = name.toStdString();
    body["from"] = from.toStdString();
    body["system"] = system.toStdString();
    if (!license.isEmpty())
        body["license"] = license.toStdString();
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

int statusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Reads an NDJSON answer line by line (blank lines skipped, each line strictly UTF-8).
// onLine returns true to stop. Returns true when onLine stopped the reading or *cancelled
// was set, false when the answer ended. Throws on a non-200 answer or a transport failure.
QCoro::Task<bool> readNdjson(QNetworkReply *reply, const bool *cancelled,
                             std::function<bool(const QByteArray &line)> onLine)
{
    NdjsonReader reader;
    for (;;) {
        co_await dataOrFinished(reply);
        if (cancelled && *cancelled)
            co_return true;
        const int status = statusOf(reply);
        if (status == 0) {
            if (reply->isFinished())
                throwIfTransportFailure(*reply);
            continue;
        }
        if (status != 200) {
            QByteArray body = reply->readAll();
            while (!reply->isFinished()) {
                co_await dataOrFinished(reply);
                body += reply->readAll();
            }
            throw ServiceError(errorAnswerMessage(status, body));
        }
        const bool finished = reply->isFinished();
        for (const QByteArray &line : reader.feed(reply->readAll())) {
            if (!decodeUtf8Strict(line))
                throw ServiceError(QStringLiteral("Ungültiges UTF-8 in der Antwort"));
            if (line.trimmed().isEmpty())
                continue;
            if (onLine(line) || (cancelled && *cancelled))
                co_return true;
        }
        if (!finished)
            continue;
        throwIfTransportFailure(*reply);
        co_return false;
    }
}

// Deletes a client from the event loop: the caller may be running inside one of its
// replies' signals.
void destroyLater(std::unique_ptr<HttpClient> client)
{
    if (!client)
        return;
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [doomed = std::shared_ptr<HttpClient>(std::move(client))] {},
            Qt::QueuedConnection);
}

} // namespace

struct OllamaService::Stream
{
    std::unique_ptr<HttpClient> client;
    QPointer<QNetworkReply> reply;
    bool cancelled = false;
};

std::shared_ptr<OllamaService> OllamaService::create(QString baseUrl)
{
    return std::shared_ptr<OllamaService>(new OllamaService(std::move(baseUrl)));
}

OllamaService::OllamaService(QString baseUrl)
    : m_baseUrl(std::move(baseUrl))
    , m_client(std::make_unique<HttpClient>())
{}

OllamaService::~OllamaService()
{
    dispose();
    destroyLater(std::move(m_client));
}

void OllamaService::dispose()
{
    m_disposed = true;
    cancelStream();
    // Running calls hold this instance and end with their aborted replies.
    m_client->close();
}

QString OllamaService::displayAddress(const QString &baseUrl)
{
    static const QRegularExpression userInfo(
        QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*://)[^/?#]*@"));
    return QString(baseUrl).replace(userInfo, QStringLiteral("\\1"));
}

bool OllamaService::isServerAddress(const QString &baseUrl)
{
    try {
        buildUrl(baseUrl, QByteArray());
        return true;
    } catch (const ServiceError &) {
        return false;
    }
}

QString OllamaService::invalidAddressMessage(const QString &baseUrl)
{
    return QStringLiteral("Ungültige Server-Adresse: %1 (erwartet http:// oder https://)")
        .arg(displayAddress(baseUrl));
}

QUrl OllamaService::endpoint(const char *path) const
{
    if (m_disposed)
        throw ServiceError(QStringLiteral("Ollama-Client ist geschlossen"));
    try {
        return buildUrl(m_baseUrl, QByteArray(path));
    } catch (const ServiceError &) {
        // Its own message would show a password written into the address.
        throw ServiceError(invalidAddressMessage(m_baseUrl));
    }
}

QCoro::Task<bool> OllamaService::isAvailable()
{
    const auto self = shared_from_this();
    try {
        const HttpResponse response =
            co_await m_client->get(endpoint("/api/version"), availabilityLimit);
        co_return response.status == 200;
    } catch (const ServiceError &) {
        co_return false;
    }
}

QCoro::Task<QStringList> OllamaService::listModels()
{
    const auto self = shared_from_this();
    const HttpResponse response = co_await m_client->get(endpoint("/api/tags"), modelListLimit);
    if (response.status != 200)
        co_return QStringList();

    const auto parsed = json::parse(response.body);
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
    const QUrl url = endpoint("/api/chat");
    cancelStream(); // one stream per instance
    const auto stream = std::make_shared<Stream>();
    stream->client = std::make_unique<HttpClient>();
    ReplyPtr reply(stream->client->open("POST", url, encode(chatBody(model, prompt))));
    stream->reply = reply.get();
    m_stream = stream;

    std::exception_ptr failure;
    try {
        bool sawContent = false;
        // Handlers are built outside the co_await expression: GCC mishandles non-trivial
        // temporaries that live across a suspension.
        const std::function<bool(const QByteArray &)> onLine = [&](const QByteArray &line) {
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
        };
        auto reading = readNdjson(reply.get(), &stream->cancelled, onLine);
        const bool stopped = co_await std::move(reading);
        if (!stopped && sawContent)
            throw ServiceError(truncatedAnswerMessage);
    } catch (...) {
        failure = std::current_exception();
    }

    reply->abort();
    reply.reset();
    destroyLater(std::move(stream->client));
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
    // The reading loop wakes, sees the flag and ends quietly.
    if (m_stream->reply)
        m_stream->reply->abort();
    m_stream.reset();
}

QCoro::Task<void> OllamaService::createModel(QString from, QString name, QString system,
                                             StatusHandler onStatus, QString license)
{
    const auto self = shared_from_this();
    ReplyPtr reply(m_client->open("POST", endpoint("/api/create"),
                                  encode(createBody(from, name, system, license))));
    const std::function<bool(const QByteArray &)> onLine = [&](const QByteArray &line) {
        const auto object = json::parse(line);
        if (!object)
            throw ServiceError(QStringLiteral("Ungültige Zeile in der Antwort: %1")
                                   .arg(QString::fromUtf8(line.left(200))));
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
    };
    auto reading = readNdjson(reply.get(), nullptr, onLine);
    const bool succeeded = co_await std::move(reading);
    reply->abort();
    // Without "success" the model was not built.
    if (!succeeded)
        throw ServiceError(truncatedAnswerMessage);
}

QCoro::Task<std::optional<OllamaService::Json>> OllamaService::showModel(QString name)
{
    const auto self = shared_from_this();
    Json body = Json::object();
    body["name"] = name.toStdString();
    try {
        const HttpResponse response =
            co_await m_client->post(endpoint("/api/show"), encode(body), showLimit);
        if (response.status != 200)
            co_return std::nullopt;
        auto parsed = json::parse(response.body);
        if (!parsed || !parsed->is_object())
            co_return std::nullopt;
        co_return std::move(*parsed);
    } catch (const ServiceError &) {
        co_return std::nullopt;
    }
}

} // namespace quillbay
