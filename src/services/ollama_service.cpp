/*
 * Talks to an Ollama server over HTTP: checks that it answers, lists and describes models, streams
 * a chat answer and builds a model. The two streamed answers share readNdjson(), which hands each
 * complete line to an onLine callback; readSaid() turns the line into a Said and the callback
 * decides whether to go on. Chat streams get an HttpClient of their own, tracked in m_stream, so
 * cancelStream() can end one without touching the calls on m_client. The member coroutines keep
 * the instance alive through shared_from_this(), and after dispose() endpoint() refuses new calls.
 */
#include "services/ollama_service.h"

#include "models/host_json.h"
#include "models/service_error.h"
#include "models/text_cut.h"
#include "services/http_client.h"
#include "services/ndjson_reader.h"
#include "services/reply_activity.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QTimer>

#include <nlohmann/json.hpp>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace quillbay {

using namespace std::chrono_literals;

namespace {

using Json = nlohmann::ordered_json;
using ReplyPtr = QScopedPointer<QNetworkReply, QScopedPointerDeleteLater>;

// These limits cover the short calls only; the chat stream is bounded by m_noTextLimit instead,
// and createModel() sets no time limit here.
constexpr auto availabilityLimit = 3s;
constexpr auto modelListLimit = 5s;
constexpr auto showLimit = 10s;
// An error answer is read as far as the host client reads one; its reason is cut to this
// length.
constexpr qsizetype maxErrorBodyBytes = HttpClient::maxErrorBodyBytes;
constexpr int maxReasonLength = 300;
constexpr qint64 readBufferBytes = 1024 * 1024;

const QString truncatedAnswerMessage =
    QStringLiteral("Die Verbindung endete vor dem Ende der Antwort");

QByteArray encode(const Json &body)
{
    // With the default handler dump() throws on invalid UTF-8; replace writes U+FFFD there
    // instead. An indent of -1 gives one compact line.
    const std::string text = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), int(text.size()));
}

Json chatBody(const QString &model, const QString &prompt, int numCtx)
{
    Json message = Json::object();
    message["role"] = "user";
    message["content"] = prompt.toStdString();
    Json options = Json::object();
    options["temperature"] = 0.1;
    options["num_predict"] = 1000;
    // Prompt and answer share this window, so numCtx must leave room for the 1000 tokens of
    // num_predict.
    options["num_ctx"] = numCtx;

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

// What one line of a stream (or a whole answer) says; nothing when it is no JSON object.
struct Said
{
    // The "error" member when it is a text; otherwise its JSON.
    std::optional<QString> error;
    // Never set together with error; createModel() treats either as a failure.
    std::optional<QString> errorJson;
    std::optional<QString> content; // "message" → "content"
    std::optional<QString> status;
    std::optional<qint64> promptEvalCount;
    bool done = false;
};

QString rawJson(hostjson::Value value)
{
    std::string_view text;
    if (hostjson::isObject(value)) {
        simdjson::ondemand::object object;
        if (value.get_object().get(object) || object.raw_json().get(text))
            hostjson::throwNotJson();
    } else if (hostjson::isArray(value)) {
        simdjson::ondemand::array array;
        if (value.get_array().get(array) || array.raw_json().get(text))
            hostjson::throwNotJson();
    } else {
        // Scalars have no raw_json(); the raw token can run on into trailing whitespace, which
        // trimmed() removes.
        text = value.raw_json_token();
    }
    return QString::fromUtf8(text.data(), qsizetype(text.size())).trimmed();
}

// Throws hostjson::NotJson for a text that is no JSON.
std::optional<Said> readSaid(const QByteArray &text)
{
    hostjson::Document document(text);
    if (!document.isObject())
        return std::nullopt;
    Said said;
    {
        // Unknown keys are skipped, and a repeated key overwrites what the earlier one gave.
        hostjson::forEachField(document.root(), [&](std::string_view key, hostjson::Value value) {
            if (key == "error") {
                said.error = hostjson::optString(value);
                said.errorJson = said.error ? std::nullopt : std::optional(rawJson(value));
            } else if (key == "message")
                said.content = hostjson::memberString(value, "content");
            else if (key == "status")
                said.status = hostjson::optString(value);
            else if (key == "done")
                said.done = hostjson::optBool(value).value_or(false);
            else if (key == "prompt_eval_count")
                said.promptEvalCount = hostjson::optInt(value);
        });
    }
    return said;
}

// For callers that tolerate a broken line or body: text that is no JSON and JSON that is no object
// give the same empty result, while createModel() calls readSaid() directly to tell them apart.
std::optional<Said> readSaidOrNothing(const QByteArray &text)
{
    try {
        return readSaid(text);
    } catch (const hostjson::NotJson &) {
        return std::nullopt;
    }
}

// The license of a model description: a text, or a list of texts one per line.
QString licenseOf(hostjson::Value license)
{
    if (const auto text = hostjson::optString(license))
        return *text;
    QStringList parts;
    hostjson::forEachElement(license, [&](hostjson::Value part) {
        if (const auto text = hostjson::optString(part))
            parts.append(*text);
    });
    return parts.join(QLatin1Char('\n'));
}

// Keeps the smallest usable value seen, whatever order the fields arrive in: num_ctx 8192 and a
// model_info length of 131072 give 8192. Zero, negative numbers and values beyond int are dropped,
// so context stays empty if nothing usable comes.
void takeSmaller(std::optional<int> &context, std::optional<qint64> candidate)
{
    if (candidate && *candidate > 0 && *candidate <= std::numeric_limits<int>::max() &&
        (!context || *candidate < *context))
        context = int(*candidate);
}

// "num_ctx" in the parameters text, one "name value" per line.
std::optional<qint64> numCtxParameter(const QString &parameters)
{
    // MultilineOption lets ^ and $ match at each line. Nine digits at most keep the number within
    // int; a longer one does not match and counts as absent.
    static const QRegularExpression numCtx(QStringLiteral("^num_ctx\\s+(\\d{1,9})\\s*$"),
                                           QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = numCtx.match(parameters);
    return match.hasMatch() ? std::optional(match.captured(1).toLongLong()) : std::nullopt;
}

std::optional<OllamaService::ModelDescription> describedModel(const QByteArray &body)
{
    try {
        hostjson::Document document(body);
        if (!document.isObject())
            return std::nullopt;
        OllamaService::ModelDescription description;
        hostjson::forEachField(document.root(), [&](std::string_view key, hostjson::Value value) {
            if (key == "system")
                description.system = hostjson::optString(value).value_or(QString());
            else if (key == "license")
                description.license = licenseOf(value);
            else if (key == "parameters")
                takeSmaller(description.contextLength,
                            numCtxParameter(hostjson::optString(value).value_or(QString())));
            else if (key == "model_info")
                hostjson::forEachField(value, [&](std::string_view name, hostjson::Value info) {
                    // The key carries a prefix, as in "llama.context_length". The suffix is 15
                    // characters long, and "> 15" demands at least one character before it.
                    if (name.size() > 15 && name.substr(name.size() - 15) == ".context_length")
                        takeSmaller(description.contextLength, hostjson::optInt(info));
                });
        });
        return description;
    } catch (const hostjson::NotJson &) {
        return std::nullopt;
    }
}

// The message of a non-200 answer: the body's "error" string, cut to a short reason,
// else "HTTP {status}".
QString errorAnswerMessage(int status, const QByteArray &body)
{
    // {"error":"model not found"} gives that text; an HTML page sent with status 502 gives "HTTP
    // 502".
    if (const auto said = readSaidOrNothing(body); said && said->error)
        return cutWithEllipsis(*said->error, maxReasonLength);
    return QStringLiteral("HTTP %1").arg(status);
}

// Reads what an error answer says, as far as a short reason needs; a longer body says
// nothing usable and is not read on.
QCoro::Task<QByteArray> errorBody(QNetworkReply *reply)
{
    QByteArray body = reply->readAll();
    while (!reply->isFinished() && body.size() <= maxErrorBodyBytes) {
        co_await dataOrFinished(reply);
        // Asks for up to one byte beyond the limit. That extra byte is how the end tells a body
        // that is too long from one that just fits.
        body += reply->read(maxErrorBodyBytes + 1 - body.size());
    }
    reply->abort();
    co_return body.size() > maxErrorBodyBytes ? QByteArray() : body;
}

[[noreturn]] void throwTooLarge()
{
    throw ServiceError(QStringLiteral("Antwort von Ollama ist zu groß (über %1 MB)")
                           .arg(HttpClient::maxBodyBytes / (1024 * 1024)));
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
    qint64 received = 0;
    // Qt buffers what the peer sends without bound unless told otherwise.
    reply->setReadBufferSize(readBufferBytes);
    for (;;) {
        co_await dataOrFinished(reply);
        // Checked before everything else: cancelling aborts the reply, which would otherwise be
        // reported as a transport failure.
        if (cancelled && *cancelled)
            co_return true;
        const int status = statusOf(reply);
        if (status == 0) {
            if (reply->isFinished())
                throwIfTransportFailure(*reply);
            continue;
        }
        if (status != 200) {
            const QByteArray body = co_await errorBody(reply);
            throw ServiceError(errorAnswerMessage(status, body));
        }
        // An aborted reply is closed: nothing more to read.
        if (!reply->isOpen())
            throwIfTransportFailure(*reply);
        // Noted before the lines are handled: if the reply ends during onLine, the loop goes round
        // once more and reads what came in meanwhile.
        const bool finished = reply->isFinished();
        const QByteArray bytes = reply->readAll();
        received += bytes.size();
        if (received > HttpClient::maxBodyBytes)
            throwTooLarge();
        for (const QByteArray &line : reader.feed(bytes)) {
            if (!decodeUtf8Strict(line))
                throw ServiceError(QStringLiteral("Ungültiges UTF-8 in der Antwort"));
            if (line.trimmed().isEmpty())
                continue;
            // onLine may itself cancel the stream, so the flag is looked at again before the next
            // line.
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
    // The lambda does nothing when called; the client dies with its capture once the event is done
    // with. shared_ptr keeps the lambda copyable, which unique_ptr would not. Without an
    // application object the client is deleted on return.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [doomed = std::shared_ptr<HttpClient>(std::move(client))] {},
            Qt::QueuedConnection);
}

} // namespace

// State shared by analyzeStream(), the silence timer and cancelStream(). The coroutine holds its
// own reference, so cancelStream() may drop m_stream while the reading still looks at cancelled.
struct OllamaService::Stream
{
    std::unique_ptr<HttpClient> client;
    QPointer<QNetworkReply> reply;
    bool cancelled = false;
    // Aborted because no text came for too long.
    bool silent = false;
};

// The member coroutines call shared_from_this(), which needs an instance already owned by a
// shared_ptr.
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
    // Set first, so that a call started from a signal of the aborts below already fails in
    // endpoint().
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
        // endpoint() is called inside the try, so an invalid address or a disposed instance also
        // counts as not available.
        const HttpResponse response =
            co_await m_client->get(endpoint("/api/version"), availabilityLimit);
        co_return response.status == 200;
    } catch (const ServiceError &) {
        co_return false;
    }
}

// Gives an empty list for a status other than 200 and for a missing or null "models", but throws
// for a bad address or a list it cannot read.
QCoro::Task<QStringList> OllamaService::listModels()
{
    const auto self = shared_from_this();
    const HttpResponse response = co_await m_client->get(endpoint("/api/tags"), modelListLimit);
    if (response.status != 200)
        co_return QStringList();

    QStringList names;
    const auto invalid = [](const QString &why) {
        return ServiceError(QStringLiteral("Ungültige Modellliste: ") + why);
    };
    try {
        hostjson::Document document(response.body);
        if (!document.isObject())
            throw invalid(QStringLiteral("kein JSON-Objekt"));
        hostjson::forEachField(document.root(), [&](std::string_view key, hostjson::Value value) {
            if (key != "models" || hostjson::isNull(value))
                return;
            // A repeated "models" key replaces the earlier list rather than adding to it.
            names.clear();
            const auto count = hostjson::forEachElement(value, [&](hostjson::Value entry) {
                const auto name = hostjson::memberString(entry, "name");
                if (!name)
                    throw invalid(QStringLiteral("Eintrag ohne Namen"));
                names.append(*name);
            });
            if (!count)
                throw invalid(QStringLiteral("\"models\" ist keine Liste"));
        });
    } catch (const hostjson::NotJson &) {
        throw invalid(QStringLiteral("kein JSON-Objekt"));
    }
    // QString's operator< compares code units, so "Zeta" comes before "alpha".
    std::sort(names.begin(), names.end());
    co_return names;
}

// Sends one chat request and passes each non-empty piece of text to onPiece. Reading ends at a
// line with "done", when onPiece answers stop, on cancellation, on an error or after m_noTextLimit
// without text. onPiece runs inside the reading loop, so a cancelStream() called from there takes
// effect after it returns.
QCoro::Task<OllamaService::StreamSummary>
OllamaService::analyzeStream(QString model, QString prompt, PieceHandler onPiece, int numCtx)
{
    const auto self = shared_from_this();
    // Built before cancelStream(): a bad address throws here and leaves a running stream alone.
    const QUrl url = endpoint("/api/chat");
    cancelStream(); // one stream per instance
    const auto stream = std::make_shared<Stream>();
    stream->client = std::make_unique<HttpClient>();
    ReplyPtr reply(stream->client->open("POST", url, encode(chatBody(model, prompt, numCtx))));
    stream->reply = reply.get();
    m_stream = stream;

    QTimer silence;
    silence.setSingleShot(true);
    QObject::connect(&silence, &QTimer::timeout, reply.get(), [stream] {
        stream->silent = true;
        if (stream->reply)
            stream->reply->abort();
    });
    // Starts with the request, so the wait for the first text counts too.
    silence.start(m_noTextLimit);

    std::exception_ptr failure;
    StreamSummary summary;
    try {
        bool sawContent = false;
        // Handlers are built outside the co_await expression: GCC mishandles non-trivial
        // temporaries that live across a suspension.
        const std::function<bool(const QByteArray &)> onLine = [&](const QByteArray &line) {
            const auto said = readSaidOrNothing(line);
            if (!said)
                return false; // a stray line does not spoil the answer
            if (said->error)
                throw ServiceError(*said->error);
            if (said->promptEvalCount)
                summary.promptEvalCount = said->promptEvalCount;
            if (said->content && !said->content->isEmpty()) {
                sawContent = true;
                // Only real text restarts the timer; lines without any do not extend the wait.
                silence.start(m_noTextLimit);
                if (onPiece(*said->content) == StreamControl::stop)
                    return true;
            }
            // Returned after the content is handled, so text in the final line is still delivered.
            return said->done;
        };
        auto reading = readNdjson(reply.get(), &stream->cancelled, onLine);
        const bool stopped = co_await std::move(reading);
        // stopped is false when the answer ended without "done" or a stop: text already delivered
        // is then incomplete.
        if (!stopped && sawContent)
            throw ServiceError(truncatedAnswerMessage);
    } catch (...) {
        // Held back instead of rethrown, so that the timer, reply and client are cleaned up on the
        // failing path too.
        failure = std::current_exception();
    }
    silence.stop();
    // Replaces whatever failure the abort caused. A limit of 1500 ms is shown as "1.5 s".
    if (stream->silent)
        failure = std::make_exception_ptr(
            ServiceError(QStringLiteral("Ollama lieferte %1 s lang keinen Text – abgebrochen")
                             .arg(double(m_noTextLimit.count()) / 1000.0)));

    reply->abort();
    reply.reset();
    destroyLater(std::move(stream->client));
    // cancelStream() or a newer analyzeStream() may have changed m_stream meanwhile; another
    // call's stream must stay.
    if (m_stream == stream)
        m_stream.reset();
    // Cancelling is no error, even if the reading threw: the caller gets the summary gathered so
    // far.
    if (failure && !stream->cancelled)
        std::rethrow_exception(failure);
    co_return summary;
}

void OllamaService::cancelStream()
{
    if (!m_stream)
        return;
    // Set before abort(), so the loop cannot see the aborted reply without the flag.
    m_stream->cancelled = true;
    // The reading loop wakes, sees the flag and ends quietly.
    if (m_stream->reply)
        m_stream->reply->abort();
    m_stream.reset();
}

// Builds a model from an existing one and passes each status text to onStatus, the final "success"
// included. Stricter than analyzeStream(): a line that is no JSON ends the call with an error,
// while JSON that is no object is skipped. Runs on m_client, so cancelStream() does not end it but
// dispose() does.
QCoro::Task<void> OllamaService::createModel(QString from, QString name, QString system,
                                             StatusHandler onStatus, QString license)
{
    const auto self = shared_from_this();
    ReplyPtr reply(m_client->open("POST", endpoint("/api/create"),
                                  encode(createBody(from, name, system, license))));
    const std::function<bool(const QByteArray &)> onLine = [&](const QByteArray &line) {
        std::optional<Said> said;
        try {
            said = readSaid(line);
        } catch (const hostjson::NotJson &) {
            throw ServiceError(QStringLiteral("Ungültige Zeile in der Antwort: %1")
                                   .arg(QString::fromUtf8(line.left(200))));
        }
        if (!said)
            return false;
        if (said->error || said->errorJson)
            throw ServiceError(said->error ? *said->error : *said->errorJson);
        if (!said->status)
            return false;
        onStatus(*said->status);
        return *said->status == QLatin1String("success");
    };
    auto reading = readNdjson(reply.get(), nullptr, onLine);
    const bool succeeded = co_await std::move(reading);
    reply->abort();
    // Without "success" the model was not built.
    if (!succeeded)
        throw ServiceError(truncatedAnswerMessage);
}

// An empty result can mean a bad address, a ServiceError from the request, a status other than 200
// or a body that is no JSON object; callers cannot tell which.
QCoro::Task<std::optional<OllamaService::ModelDescription>> OllamaService::showModel(QString name)
{
    const auto self = shared_from_this();
    Json body = Json::object();
    body["name"] = name.toStdString();
    try {
        const HttpResponse response =
            co_await m_client->post(endpoint("/api/show"), encode(body), showLimit);
        if (response.status != 200)
            co_return std::nullopt;
        co_return describedModel(response.body);
    } catch (const ServiceError &) {
        co_return std::nullopt;
    }
}

} // namespace quillbay
