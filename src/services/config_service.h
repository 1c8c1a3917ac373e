#pragma once

#include "models/account_config.h"
#include "services/credential_store.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quillbay {

// The per-user settings file and the accounts' tokens. Stateless: every read loads the
// file afresh, every write loads, changes one entry and replaces the whole file.
//
// Choices of this implementation:
// - Each read-modify-write of the file runs without a suspension point between load
//   and save; on the one UI thread two such cycles therefore never interleave and no
//   change is lost. saveAccounts additionally runs one call at a time.
// - The file is replaced whole or not at all: a crash or a full disk leaves the old or
//   the new file. A change whose write failed stays in memory and goes out again with
//   the next write.
// - A file that exists but cannot be parsed is renamed to config.json.corrupt-<time>
//   before the next write replaces it.
// - An account object without "id" or "alias" is skipped; the others load.
// - Tokens live in the credential store (service "quillbay", one entry per account id).
//   When the store is unavailable, tokens typed in this run are kept in memory only,
//   tokens that an older file holds stay in the file (until a store takes them), and
//   credentialStoreAvailable() turns false.
class ConfigService
{
public:
    using Json = nlohmann::ordered_json;

    static QString configDir();
    static QString configPath();

    static QCoro::Task<QString> getAppLocale();
    static QCoro::Task<void> setAppLocale(QString code);

    static QCoro::Task<QList<AccountConfig>> getAccounts();
    static QCoro::Task<std::optional<QString>> getActiveAccountId();
    static QCoro::Task<void> saveAccounts(QList<AccountConfig> accounts,
                                          std::optional<QString> activeId);

    static QString defaultOllamaUrl();
    static QCoro::Task<QString> getOllamaUrl();
    static QCoro::Task<void> setOllamaUrl(QString url);
    static QCoro::Task<std::optional<QString>> getOllamaModel();
    static QCoro::Task<void> setOllamaModel(QString model);
    static QCoro::Task<bool> getOllamaEnabled();
    static QCoro::Task<void> setOllamaEnabled(bool enabled);
    // Desktop notifications of new review requests; on unless switched off.
    static QCoro::Task<bool> getNotificationsEnabled();
    static QCoro::Task<void> setNotificationsEnabled(bool enabled);
    static QCoro::Task<QString> getOllamaLanguage();
    static QCoro::Task<void> setOllamaLanguage(QString code);

    // Stored objects of other records (blueprint configuration, team profile): nullopt
    // when absent or null; throws when the value is not an object.
    static QCoro::Task<std::optional<Json>> getObject(QString key);
    static QCoro::Task<void> setValue(QString key, Json value);

    // The store used for tokens; the default is the system store with the in-memory
    // fallback. Tests inject their own.
    static void setCredentialStore(std::shared_ptr<CredentialStore> store);
    static CredentialStore &credentialStore();
    static bool credentialStoreAvailable();
    // Whether the file still holds tokens in the clear (an older file read while no
    // credential store took them).
    static bool fileHoldsTokens();

private:
    static Json load();
    static std::optional<QString> stringSetting(const std::string &key);
    static bool boolSetting(const std::string &key, bool fallback);
    // Writes map with every change still unsaved; reports the outcome to WriteFailures.
    static void save(Json map);
    static void writeFile(const Json &map);
    static void change(const std::string &key, std::optional<Json> value);
    static QList<AccountConfig> migrateOldConfig(const Json &map);
};

} // namespace quillbay
