/*
 * Holds one finished analysis with its verdict, time, model and language, and converts it to and
 * from JSON. Times are written as local time without a zone, and reading undoes exactly that. An
 * object that can't be read gives no entry instead of an exception.
 */
#include "models/analysis_cache_entry.h"

#include "models/host_timestamp.h"
#include "models/json_util.h"

#include <QRegularExpression>

namespace quillbay {

AnalysisCacheEntry::AnalysisCacheEntry(QString analysis, AnalysisVerdict verdict,
                                       QDateTime createdAt, QString model, QString language)
    : m_analysis(std::move(analysis))
    , m_verdict(verdict)
    , m_createdAt(std::move(createdAt))
    , m_model(std::move(model))
    , m_language(std::move(language))
{}

QString AnalysisCacheEntry::formatCreatedAt(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> AnalysisCacheEntry::parseCreatedAt(const QString &text)
{
    // Written without a zone, which the timestamp reader takes as UTC: such a time is
    // meant as local. Earlier files carry microseconds; the reader cuts them.
    static const QRegularExpression zoneSuffix(
        QStringLiteral("(?:[Zz]|[+-]\\d{2}(?::?\\d{2})?)\\z"));
    const auto parsed = parseHostTimestamp(text);
    if (!parsed)
        return std::nullopt;
    // The first 19 characters are the date and time up to the seconds, as in
    // "2024-05-01T10:00:00". Searching only behind them keeps the "-01" of a bare date from
    // passing as an offset.
    const bool hasZone = text.size() > 19 && zoneSuffix.match(text, 19).hasMatch();
    if (hasZone)
        return parsed->toLocalTime();
    // Keeps the clock reading and only relabels it as local: 10:00 stays 10:00. Calling
    // toLocalTime() here would shift it by the local UTC offset.
    return QDateTime(parsed->date(), parsed->time(), Qt::LocalTime);
}

std::optional<AnalysisCacheEntry> AnalysisCacheEntry::fromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto analysis = json::optString(object, "analysis");
    const auto createdText = json::optString(object, "createdAt");
    const auto model = json::optString(object, "model");
    const auto language = json::optString(object, "language");
    if (!analysis || !createdText || !model || !language)
        return std::nullopt;
    const auto createdAt = parseCreatedAt(*createdText);
    if (!createdAt)
        return std::nullopt;
    // The verdict is the one field that may be missing without the entry being rejected;
    // verdictFromName() then gets the fallback text.
    return AnalysisCacheEntry(*analysis, verdictFromName(json::stringOr(object, "verdict")),
                              *createdAt, *model, *language);
}

AnalysisCacheEntry::Json AnalysisCacheEntry::toJson() const
{
    Json object = Json::object();
    object["analysis"] = m_analysis.toStdString();
    object["verdict"] = verdictName(m_verdict).toStdString();
    object["createdAt"] = formatCreatedAt(m_createdAt).toStdString();
    object["model"] = m_model.toStdString();
    object["language"] = m_language.toStdString();
    return object;
}

} // namespace quillbay
