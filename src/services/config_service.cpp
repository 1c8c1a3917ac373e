/*
 * Keeps settings and accounts in one JSON file and the account tokens in a credential store.
 * Getters read the file anew on each call. Setters record their change, load the file and call
 * save, which lays all recorded changes over the loaded map and forgets them only once the write
 * has succeeded. getAccounts and saveAccounts suspend on the credential store, so both hold one
 * mutex from start to end; the plain setters do not take it, which is why the file is loaded again
 * after a suspension and before it is saved.
 */
#include "services/config_service.h"

#include "models/json_util.h"
#include "models/service_error.h"
#include "services/async_mutex.h"
#include "services/atomic_file.h"
#include "services/fallback_credential_store.h"
#include "services/json_store_file.h"
#include "services/keychain_credential_store.h"
#include "services/write_failures.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace quillbay {

namespace {

using Json = ConfigService::Json;

// The keys of the form with a single account. They go together: both the migration and
// saveAccounts remove all of them when they write the accounts list.
const char *const legacyKeys[] = {"github_token", "project_number", "project_owner",
                                  "board_status_filter"};

// Empty until setCredentialStore or the first credentialStore() call fills it.
std::shared_ptr<CredentialStore> &storeSlot()
{
    static std::shared_ptr<CredentialStore> store;
    return store;
}

AsyncMutex &accountsMutex()
{
    static AsyncMutex mutex;
    return mutex;
}

// A value of the wrong type ends the read with an error; the defaults stand in only for a value
// that is absent or null.
[[noreturn]] void throwWrongType(const std::string &key)
{
    throw ServiceError(QStringLiteral("Ungültiger Wert für \"%1\" in der Konfiguration")
                           .arg(json::toQString(key)));
}

// The value under key, or nullptr when it is absent or null.
const Json *valueOf(const Json &map, const std::string &key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return nullptr;
    return &*it;
}

// A change of one key (nullopt removes it) whose write has not landed yet. Every later
// write carries it again, so a write that failed (a full disk) is retried by the next.
using Change = std::pair<std::string, std::optional<Json>>;

// The changes belong to the file they were made for; another file (another home) starts
// without any.
std::vector<Change> &unsavedChanges()
{
    static PendingChanges<std::vector<Change>> changes;
    return changes.forFile(ConfigService::configPath());
}

// Keeps at most one change per key, the latest: after "app_locale" was set to "de" and then to
// "en" with no successful write between, only "en" is left to be written.
void remember(std::vector<Change> changes)
{
    auto &unsaved = unsavedChanges();
    for (Change &change : changes) {
        std::erase_if(unsaved, [&](const Change &old) { return old.first == change.first; });
        unsaved.push_back(std::move(change));
    }
}

// Copies the values into map, so the recorded changes are still there if the write fails.
void applyUnsaved(Json &map)
{
    for (const auto &[key, value] : unsavedChanges()) {
        if (value)
            map[key] = *value;
        else
            map.erase(key);
    }
}

// The ids the file names now. saveAccounts uses them to find accounts that were dropped from the
// list.
QSet<QString> storedAccountIds(const Json &map)
{
    QSet<QString> ids;
    if (const Json *accounts = json::optArray(map, "accounts"))
        for (const Json &account : *accounts)
            if (const auto id = json::optString(account, "id"))
                ids.insert(*id);
    return ids;
}

// The tokens a file holds in the clear: in account objects of an older version, or the
// single token of the first version.
QSet<QString> tokensIn(const Json &map)
{
    QSet<QString> tokens;
    if (const Json *accounts = json::optArray(map, "accounts"))
        for (const Json &account : *accounts)
            if (const auto token = json::optString(account, "token"); token && !token->isEmpty())
                tokens.insert(*token);
    if (const auto legacy = json::optString(map, "github_token"); legacy && !legacy->isEmpty())
        tokens.insert(*legacy);
    return tokens;
}

} // namespace

// USERPROFILE wins over HOME. With neither set the path is relative, so the folder then depends on
// the working directory.
QString ConfigService::configDir()
{
    QString base = qEnvironmentVariable("USERPROFILE");
    if (base.isEmpty())
        base = qEnvironmentVariable("HOME");
    if (base.isEmpty())
        return QStringLiteral(".tarvel-review");
    return base + QStringLiteral("/.tarvel-review");
}

QString ConfigService::configPath()
{
    return configDir() + QStringLiteral("/config.json");
}

ConfigService::Json ConfigService::load()
{
    return JsonStoreFile(configPath()).read().object;
}

// Takes the map by value, so the caller's copy does not get the recorded changes. On failure the
// error is reported and thrown on, and the changes stay recorded for the next save.
void ConfigService::save(Json map)
{
    applyUnsaved(map);
    try {
        writeFile(map);
    } catch (const ServiceError &error) {
        WriteFailures::instance().reportFailure(configPath(), error.message());
        throw;
    }
    // Nothing suspends between applyUnsaved and this line, so no change can have been added that
    // the written file lacks.
    unsavedChanges().clear();
    WriteFailures::instance().reportSuccess(configPath());
}

void ConfigService::writeFile(const Json &map)
{
    const QString path = configPath();
    if (!QDir().mkpath(configDir()))
        throw ServiceError(
            QStringLiteral("Konfiguration konnte nicht gespeichert werden: Ordner %1 kann nicht "
                           "angelegt werden")
                .arg(configDir()));

    // A folder of that name, for example, is refused here with a clear message before anything is
    // moved or written.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw ServiceError(
            QStringLiteral("Konfiguration konnte nicht gespeichert werden: %1 ist keine Datei")
                .arg(path));

    // Keep a file we could not read instead of silently replacing it.
    const JsonStoreFile file(path);
    if (file.read().state == JsonStoreFile::State::corrupt)
        file.moveAside();

    if (const auto failure = replaceFileWhole(path, json::dumpPretty(map)))
        throw ServiceError(QStringLiteral("Konfiguration konnte nicht gespeichert werden: %1 (%2)")
                               .arg(path, *failure));
}

// The value reaches the file by way of remember and applyUnsaved, not through the loaded map. Load
// and save run without a suspension point, so setters called back to back on one thread do not
// undo each other.
void ConfigService::change(const std::string &key, std::optional<Json> value)
{
    remember({{key, std::move(value)}});
    save(load());
}

// An empty string counts as set and is returned as such; a caller's value_or default applies only
// when the key is absent or null.
std::optional<QString> ConfigService::stringSetting(const std::string &key)
{
    const Json map = load();
    const Json *value = valueOf(map, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throwWrongType(key);
    return json::toQString(value->get_ref<const std::string &>());
}

QCoro::Task<QString> ConfigService::getAppLocale()
{
    co_return stringSetting("app_locale").value_or(QStringLiteral("de"));
}

QCoro::Task<void> ConfigService::setAppLocale(QString code)
{
    change("app_locale", code.toStdString());
    // Nothing is awaited here. co_return makes the function a coroutine, so an error thrown by
    // save reaches the caller through the task.
    co_return;
}

QString ConfigService::defaultOllamaUrl()
{
    return QStringLiteral("http://localhost:11434");
}

QCoro::Task<QString> ConfigService::getOllamaUrl()
{
    co_return stringSetting("ollama_url").value_or(defaultOllamaUrl());
}

QCoro::Task<void> ConfigService::setOllamaUrl(QString url)
{
    change("ollama_url", url.toStdString());
    co_return;
}

QCoro::Task<std::optional<QString>> ConfigService::getOllamaModel()
{
    co_return stringSetting("ollama_model");
}

QCoro::Task<void> ConfigService::setOllamaModel(QString model)
{
    change("ollama_model", model.toStdString());
    co_return;
}

QCoro::Task<bool> ConfigService::getOllamaEnabled()
{
    const Json map = load();
    const Json *value = valueOf(map, "ollama_enabled");
    if (!value)
        co_return false;
    // Only a JSON true or false is accepted; the string "true" throws.
    if (!value->is_boolean())
        throwWrongType("ollama_enabled");
    co_return value->get<bool>();
}

QCoro::Task<void> ConfigService::setOllamaEnabled(bool enabled)
{
    change("ollama_enabled", enabled);
    co_return;
}

QCoro::Task<QString> ConfigService::getOllamaLanguage()
{
    co_return stringSetting("ollama_language").value_or(QStringLiteral("de"));
}

QCoro::Task<void> ConfigService::setOllamaLanguage(QString code)
{
    change("ollama_language", code.toStdString());
    co_return;
}

QCoro::Task<std::optional<ConfigService::Json>> ConfigService::getObject(QString key)
{
    const Json map = load();
    const Json *value = valueOf(map, key.toStdString());
    if (!value)
        co_return std::nullopt;
    if (!value->is_object())
        throwWrongType(key.toStdString());
    co_return *value;
}

// Takes any key and JSON value. A null is written to the file but read back as absent, since
// valueOf treats both alike.
QCoro::Task<void> ConfigService::setValue(QString key, Json value)
{
    change(key.toStdString(), std::move(value));
    co_return;
}

QCoro::Task<std::optional<QString>> ConfigService::getActiveAccountId()
{
    co_return stringSetting("active_account_id");
}

// Builds one account from the keys of the older form and writes nothing itself; getAccounts makes
// the move. An absent, null or empty token gives an empty list, a token of another type throws.
QList<AccountConfig> ConfigService::migrateOldConfig(const Json &map)
{
    const Json *token = valueOf(map, "github_token");
    if (!token)
        return {};
    if (!token->is_string())
        throwWrongType("github_token");
    if (token->get_ref<const std::string &>().empty())
        return {};
    return {AccountConfig(AccountConfig::newId(), QStringLiteral("GitHub"), ProviderType::github,
                          json::toQString(token->get_ref<const std::string &>()), std::nullopt,
                          json::optString(map, "project_owner"),
                          json::optInt(map, "project_number"),
                          json::optString(map, "board_status_filter"))};
}

QCoro::Task<QList<AccountConfig>> ConfigService::getAccounts()
{
    // Held until the coroutine ends, so saveAccounts cannot run in the gaps where this one waits
    // for the store.
    auto guard = co_await accountsMutex().lock();
    CredentialStore &store = credentialStore();
    const Json map = load();

    if (map.contains("github_token") && !map.contains("accounts")) {
        const QList<AccountConfig> migrated = migrateOldConfig(map);
        if (migrated.isEmpty())
            co_return migrated;
        // Move the clear-text token into the store at once; the account keeps its id.
        co_await store.write(migrated.first().id(), migrated.first().token());
        // Without a store that keeps tokens, the file still has to hold the clear-text one, or it
        // would be gone at the next start.
        if (credentialStoreAvailable()) {
            // A setter may have written the file while the store was being awaited. Saving the
            // older map would undo that, so the file is loaded and its form tested again.
            Json current = load();
            if (current.contains("github_token") && !current.contains("accounts")) {
                for (const char *key : legacyKeys)
                    current.erase(key);
                current["accounts"] = Json::array({migrated.first().toJson()});
                try {
                    save(current);
                } catch (const ServiceError &) {
                    // The legacy form still works; the next save retries the move.
                }
            }
        }
        co_return migrated;
    }

    const Json *accountsJson = valueOf(map, "accounts");
    if (accountsJson && !accountsJson->is_array())
        throwWrongType("accounts");

    QList<AccountConfig> accounts;
    QList<AccountConfig> withFileTokens;
    for (const Json &object : accountsJson ? *accountsJson : Json::array()) {
        // An entry without an id or alias is passed over instead of failing the whole list. It
        // stays in the file until saveAccounts writes a new list.
        if (!object.is_object() || !json::optString(object, "id") ||
            !json::optString(object, "alias"))
            continue;
        AccountConfig account = AccountConfig::fromJson(object);
        // A token found in the file takes precedence; the store is asked only for accounts without
        // one.
        if (AccountConfig::legacyTokenOf(object)) {
            withFileTokens.append(account);
        } else {
            const auto token = co_await store.read(account.id());
            // When the store has no token the account is still listed, with an empty one.
            // saveAccounts skips empty tokens, so saving this list back does not overwrite
            // anything in the store.
            account = account.withToken(token.value_or(QString()));
        }
        accounts.append(account);
    }

    // Tokens still in the clear (an older file) move into the store now.
    if (!withFileTokens.isEmpty() || map.contains("github_token")) {
        // The store gets the tokens before the file loses them: if a write throws, the function
        // ends here and the file is unchanged.
        for (const AccountConfig &account : withFileTokens)
            co_await store.write(account.id(), account.token());
        if (credentialStoreAvailable()) {
            // Loaded afresh because of the suspensions above; only the tokens are taken out, so
            // settings changed in the meantime survive.
            Json current = load();
            current.erase("github_token");
            if (auto it = current.find("accounts"); it != current.end() && it->is_array())
                for (Json &object : *it)
                    if (object.is_object())
                        object.erase("token");
            try {
                // If this fails the accounts read above are still returned. The tokens remain in
                // the file, and the next call finds them there and tries the move again.
                save(current);
            } catch (const ServiceError &) {
            }
        }
    }
    co_return accounts;
}

// Works in three steps whose order matters: tokens into the store, the list into the file, then
// removal of tokens whose accounts are gone. An error in one of the first two ends the call before
// the later steps.
QCoro::Task<void> ConfigService::saveAccounts(QList<AccountConfig> accounts,
                                              std::optional<QString> activeId)
{
    auto guard = co_await accountsMutex().lock();
    CredentialStore &store = credentialStore();

    // Secrets first: a file naming an account whose token is missing would be worse
    // than a stored token that no file names yet. An empty token (one that could not be
    // read) never replaces a stored one.
    try {
        for (const AccountConfig &account : accounts)
            if (!account.token().isEmpty())
                co_await store.write(account.id(), account.token());
    } catch (const CredentialStoreUnavailable &error) {
        // Thrown before the file is touched, so it still names the earlier accounts.
        throw ServiceError(QStringLiteral("Token konnte nicht gespeichert werden: %1")
                               .arg(QString::fromStdString(error.what())));
    }

    // Without a store that keeps them, tokens read from the file stay there: removing
    // them would lose them at the next start. Tokens typed in this run stay in memory.
    const bool tokensStored = credentialStoreAvailable();
    // Loaded after the last suspension before save, so the map cannot be out of date when it is
    // written.
    const Json map = load();
    const QSet<QString> fileTokens = tokensStored ? QSet<QString>() : tokensIn(map);
    // Starts with all ids in the file and loses those still in use: with a and b in the file and b
    // and c in accounts, only a is left to be removed from the store.
    QSet<QString> stale = storedAccountIds(map);
    Json list = Json::array();
    for (const AccountConfig &account : accounts) {
        Json object = account.toJson();
        // Only a token the file already held in the clear is written back. The set is empty when
        // the store keeps tokens, and tokensIn leaves out empty ones, so an empty token never
        // matches.
        if (fileTokens.contains(account.token()))
            object["token"] = account.token().toStdString();
        list.push_back(std::move(object));
        stale.remove(account.id());
    }
    // Recorded as changes instead of edited into map, so that after a failed write the next save
    // of any setting carries the new list, the active id and the removal of the old keys together.
    std::vector<Change> changes;
    for (const char *key : legacyKeys)
        changes.emplace_back(key, std::nullopt);
    changes.emplace_back("accounts", std::move(list));
    // Without an active id the key is removed, and getActiveAccountId then returns nothing.
    changes.emplace_back("active_account_id",
                         activeId ? std::optional<Json>(activeId->toStdString()) : std::nullopt);
    remember(std::move(changes));
    save(map);

    // Reached only when save has succeeded. Removing tokens earlier could leave a file that still
    // names accounts whose tokens are gone.
    for (const QString &id : stale) {
        try {
            co_await store.remove(id);
        } catch (const CredentialStoreUnavailable &) {
            // An orphaned entry names no account; nothing is lost.
        }
    }
}

bool ConfigService::fileHoldsTokens()
{
    return !tokensIn(load()).isEmpty();
}

// Not to be called while getAccounts or saveAccounts is under way: they hold a reference to the
// current store across suspensions, and this may destroy it. Passing null makes the next use build
// the default store again.
void ConfigService::setCredentialStore(std::shared_ptr<CredentialStore> store)
{
    storeSlot() = std::move(store);
}

// Builds the default on first use: the keychain, wrapped in the fallback store.
CredentialStore &ConfigService::credentialStore()
{
    auto &store = storeSlot();
    if (!store)
        store =
            std::make_shared<FallbackCredentialStore>(std::make_unique<KeychainCredentialStore>());
    return *store;
}

// Only the fallback store can report that it is unavailable; a store of another type given to
// setCredentialStore counts as available.
bool ConfigService::credentialStoreAvailable()
{
    const auto *fallback = dynamic_cast<const FallbackCredentialStore *>(&credentialStore());
    return !fallback || fallback->available();
}

} // namespace quillbay
