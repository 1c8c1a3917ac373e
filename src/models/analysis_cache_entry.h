#pragma once

#include "models/analysis_verdict.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace quillbay {

// A finished analysis as the cache keeps it.
class AnalysisCacheEntry
{
public:
    using Json = nlohmann::ordered_json;

    AnalysisCacheEntry(QString analysis, AnalysisVerdict verdict, QDateTime createdAt,
                       QString model, QString language);

    // nullopt when "analysis", "createdAt", "model" or "language" is no text or
    // "createdAt" is no date; an unknown verdict reads as none.
    static std::optional<AnalysisCacheEntry> fromJson(const Json &object);
    Json toJson() const;

    // The stored form of createdAt: local time, milliseconds, no zone.
    static QString formatCreatedAt(const QDateTime &time);
    static std::optional<QDateTime> parseCreatedAt(const QString &text);

    const QString &analysis() const { return m_analysis; }
    AnalysisVerdict verdict() const { return m_verdict; }
    const QDateTime &createdAt() const { return m_createdAt; }
    const QString &model() const { return m_model; }
    const QString &language() const { return m_language; }

private:
    QString m_analysis;
    AnalysisVerdict m_verdict;
    QDateTime m_createdAt;
    QString m_model;
    QString m_language;
};

} // namespace quillbay
