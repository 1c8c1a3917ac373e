#pragma once

#include <QString>
#include <QTest>

#include <nlohmann/json.hpp>

// JSON values compare as their compact text, which QCOMPARE can print on a mismatch.
#define QCOMPARE_JSON(actual, expected)                                                            \
    QCOMPARE(QString::fromStdString((actual).dump()),                                              \
             QString::fromStdString(nlohmann::ordered_json(expected).dump()))
