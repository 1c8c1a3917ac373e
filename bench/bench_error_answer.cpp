// An Ollama server and a host that answer an error with a body of hundreds of megabytes:
// the peak memory of the process that asks, and what it still holds afterwards. The floor
// is the same exchange with a short error body. The peers run in a child process and send
// their bodies as they go, so their own memory does not count.
#include "models/service_error.h"
#include "peers_process.h"
#include "services/http_client.h"
#include "services/ollama_service.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>

#include <httplib.h>
#include <qcoro/qcorotask.h>

#include <cstdio>
#include <string>
#include <thread>

#include <sys/resource.h>

using namespace quillbay;

namespace {

// Four exchanges run in turn through OllamaService and HttpClient against one server, where the
// path prefix /small or /huge picks the answer. Each is reduced to a short text before report
// reads the memory figures, so the helper's local client and response are gone by then. The peak
// belongs to the whole process and carries over from run to run, which makes the order of the
// calls part of the measurement.
constexpr size_t megabyte = 1024 * 1024;
constexpr size_t hugeBodyMegabytes = 300;

// An error answer {"error":"xxx…"} of the given size, sent in 1 MB pieces.
void answerError(httplib::Response &response, size_t megabytes)
{
    response.status = 500;
    // The provider is called again and again until it calls done or its write fails. The count
    // lives in the lambda's own copy, so it starts at 0 for every response. 300 pieces make
    // 314,572,800 bytes, with only one piece built at a time.
    response.set_chunked_content_provider(
        "application/json", [megabytes, sent = size_t(0)](size_t, httplib::DataSink &sink) mutable {
            if (sent == megabytes) {
                sink.done();
                return true;
            }
            std::string piece(megabyte, 'x');
            // The opening text is exactly 10 characters and the closing one 2, and both overwrite
            // x's, so the pieces keep their size and the body stays valid JSON. With a size of 1,
            // the same piece gets both.
            if (sent == 0)
                piece.replace(0, 10, "{\"error\":\"");
            if (++sent == megabytes)
                piece.replace(piece.size() - 2, 2, "\"}");
            return sink.write(piece.data(), piece.size());
        });
}

void servePeers(const bench::PeersProcess::Announce &announce)
{
    httplib::Server server;
    server.Post("/small/api/chat", [](const httplib::Request &, httplib::Response &response) {
        response.status = 500;
        response.set_content(R"({"error":"model runner has unexpectedly stopped"})",
                             "application/json");
    });
    server.Post("/huge/api/chat", [](const httplib::Request &, httplib::Response &response) {
        answerError(response, hugeBodyMegabytes);
    });
    server.Get("/small/api/v4/user", [](const httplib::Request &, httplib::Response &response) {
        response.status = 500;
        response.set_content(R"({"message":"500 Internal Server Error"})", "application/json");
    });
    server.Get("/huge/api/v4/user", [](const httplib::Request &, httplib::Response &response) {
        answerError(response, hugeBodyMegabytes);
    });
    // Binding comes before the thread starts, so the port is known and connections can queue even
    // if the accept loop is not yet running.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    // The server stops as soon as announce returns, so the peers answer only while that call
    // lasts. The join must follow stop, because a joinable thread may not be destroyed.
    announce({"http://127.0.0.1:" + std::to_string(port)});
    server.stop();
    serving.join();
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, as a high-water mark that never falls: 51200 becomes
    // 50.0.
    return double(usage.ru_maxrss) / 1024.0;
}

double residentMegabytes()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return double(line.split(':').at(1).trimmed().split(' ').at(0).toLongLong()) / 1024.0;
    return -1;
}

QString ollamaError(const QString &base)
{
    auto service = OllamaService::create(base);
    try {
        QCoro::waitFor(
            service->analyzeStream(QStringLiteral("m"), QStringLiteral("p"), [](const QString &) {
                return OllamaService::StreamControl::proceed;
            }));
    } catch (const ServiceError &error) {
        // Taking 60 characters makes a new short string, so a long message is not kept alive by
        // the result.
        return error.message().left(60);
    }
    return QStringLiteral("no error");
}

QString hostError(const QString &base)
{
    HttpClient client;
    try {
        const HttpResponse response =
            QCoro::waitFor(client.get(QUrl(base + QStringLiteral("/api/v4/user"))));
        // An answer that comes back without an exception is reported by its status and the size of
        // the body kept, not by its text.
        return QStringLiteral("status %1, body of %2 bytes kept")
            .arg(response.status)
            .arg(response.body.size());
    } catch (const ServiceError &error) {
        return error.message().left(60);
    }
}

void report(const char *what, const QString &outcome)
{
    // The outcome was computed before this call, so the exchange is over when the two memory
    // figures are read.
    std::printf("%s: %s\n", what, qPrintable(outcome));
    std::printf("%s: peak RSS %.1f MB, RSS after %.1f MB\n", what, peakMegabytes(),
                residentMegabytes());
}

} // namespace

int main(int argc, char *argv[])
{
    // Started before the application object, so that the child is not a copy of a process with Qt
    // already running.
    const bench::PeersProcess peers(servePeers);
    if (peers.addresses().empty()) {
        std::fputs("the loopback peers did not start\n", stderr);
        return 1;
    }
    const QString base = QString::fromStdString(peers.addresses().front());
    QCoreApplication app(argc, argv);

    // Peak memory only grows: the floor goes first.
    report("floor (Ollama 500, 50-byte body)", ollamaError(base + QStringLiteral("/small")));
    report("floor (host 500, 40-byte body)", hostError(base + QStringLiteral("/small")));
    report("Ollama 500 with a 300 MB body", ollamaError(base + QStringLiteral("/huge")));
    // This peak cannot be lower than the one printed for the Ollama run before it; only a rise
    // above that figure can be put down to the host exchange.
    report("host 500 with a 300 MB body", hostError(base + QStringLiteral("/huge")));
    return 0;
}
