/*
 * Checks how text from a host is read: which byte strings count as JSON, what typed reads return
 * for values of other types, and how texts are bounded before being shown. The JSON tests build a
 * hostjson::Document from bytes and walk it from its root; two of them go through readMembers,
 * which turns an object into comparable strings. Failure is expected at two moments, when the
 * document is built and when a text with a bad escape is read, both as hostjson::NotJson.
 */
#include "models/host_json.h"
#include "models/host_text.h"
#include "models/json_util.h"

#include <QTest>

using namespace quillbay;

namespace {

// Arrays inside each other: nested(2) is "[[]]", so depth counts the opening brackets.
QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// The members of an object as "key=read" texts, each value read with the given reader.
QStringList readMembers(const QByteArray &text,
                        const std::function<QString(hostjson::Value)> &reader)
{
    // The document stays alive for the whole walk, and each member is turned into a QString of its
    // own before the function returns. NotJson thrown by the reader passes through to the caller.
    hostjson::Document document(text);
    QStringList members;
    hostjson::forEachField(document.root(), [&](std::string_view key, hostjson::Value value) {
        members.append(QString::fromUtf8(key.data(), qsizetype(key.size())) + u'=' + reader(value));
    });
    return members;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table first, and its
// namesake then runs once per row.
class HostJsonTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wholeTextIsChecked_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("object") << QByteArray("{\"a\":[1,true,null,\"x\"]}") << true;
        QTest::newRow("scalar") << QByteArray(" 7 ") << true;
        // Size alone does not make an integer invalid, whereas 1e400 below is refused because it
        // exceeds the range of a double.
        QTest::newRow("integer beyond 64 bits")
            << QByteArray("[123456789012345678901234567890]") << true;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("truncated object") << QByteArray("[{\"a\":1}") << false;
        QTest::newRow("truncated text") << QByteArray("{\"a\":\"b") << false;
        QTest::newRow("trailing bracket") << QByteArray("[1]]") << false;
        QTest::newRow("two values") << QByteArray("{} {}") << false;
        QTest::newRow("bad word in a member nobody reads") << QByteArray("{\"a\":tru}") << false;
        QTest::newRow("bad number") << QByteArray("[01]") << false;
        QTest::newRow("number overflow") << QByteArray("[1e400]") << false;
        QTest::newRow("trailing comma") << QByteArray("[1,]") << false;
        // C3 opens a two-byte sequence, but 28 is a plain "(". Inside quotes this is tolerated;
        // outside them a stray byte fails the document.
        QTest::newRow("invalid UTF-8 in a text") << QByteArray("[\"\xC3\x28\"]") << true;
        QTest::newRow("invalid UTF-8 outside texts") << QByteArray("[1\xC3]") << false;
        QTest::newRow("html page") << QByteArray("<html>502</html>") << false;
        QTest::newRow("deepest accepted") << nested(json::maxDepth) << true;
        QTest::newRow("one level deeper") << nested(json::maxDepth + 1) << false;
        QTest::newRow("100,000 deep") << nested(100000) << false;
    }
    void wholeTextIsChecked()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, accepted);
        bool read = true;
        try {
            // Only construction is tried and no value is read, so every refusal in the table has
            // to come from the constructor.
            hostjson::Document document(text);
        } catch (const hostjson::NotJson &) {
            read = false;
        }
        QCOMPARE(read, accepted);
    }

    void typedReadsTakeOnlyTheirType()
    {
        const QByteArray text =
            "{\"a\":42,\"b\":3.7,\"c\":\"42\",\"d\":null,\"e\":-9223372036854775808,"
            "\"f\":18446744073709551615,\"g\":1e2,\"h\":true,\"i\":\"caf\\u00e9 "
            "\\ud83d\\ude00\\n\"}";
        // No conversions: 3.7 is not truncated, the text "42" is not parsed, and 1e2 is no integer
        // although it equals 100. The lowest signed 64-bit value fits; 18446744073709551615 does
        // not and reads as absent instead of wrapping.
        QCOMPARE(readMembers(text,
                             [](hostjson::Value value) {
                                 const auto number = hostjson::optInt(value);
                                 return number ? QString::number(*number) : QStringLiteral("-");
                             }),
                 QStringList({"a=42", "b=-", "c=-", "d=-", "e=-9223372036854775808", "f=-", "g=-",
                              "h=-", "i=-"}));
        QCOMPARE(readMembers(text,
                             [](hostjson::Value value) {
                                 return hostjson::optString(value).value_or(QStringLiteral("-"));
                             }),
                 QStringList({"a=-", "b=-", "c=42", "d=-", "e=-", "f=-", "g=-", "h=-",
                              QStringLiteral("i=café 😀\n")}));
    }

    void badEscapeFailsWhenRead()
    {
        // Escapes are checked as texts are read: the text then is no JSON as a whole.
        const QByteArray text = "{\"ok\":\"fine\",\"bad\":\"\\q\"}";
        // This reader ignores its value, so the bad escape goes unnoticed and both members are
        // listed.
        QCOMPARE(readMembers(text, [](hostjson::Value) { return QString(); }),
                 QStringList({"ok=", "bad="}));
        QVERIFY_EXCEPTION_THROWN(readMembers(text,
                                             [](hostjson::Value value) {
                                                 return hostjson::optString(value).value_or(
                                                     QString());
                                             }),
                                 hostjson::NotJson);
    }

    void invalidUtf8InATextReadsAsReplacement()
    {
        // One bad byte in one title spoils that title, not the list it is in.
        const QByteArray text = "[{\"title\":\"Fix \xFF parser\",\"iid\":1},"
                                "{\"title\":\"Cut \xED\xA0\x80 \xC3\",\"iid\":2},"
                                "{\"title\":\"Grüße\",\"iid\":3}]";
        hostjson::Document document(text);
        QStringList titles;
        hostjson::forEachElement(document.root(), [&](hostjson::Value entry) {
            titles.append(hostjson::memberString(entry, "title").value_or(QStringLiteral("-")));
        });
        // ED A0 80 would encode a surrogate, which UTF-8 forbids, so each of its three bytes
        // becomes one U+FFFD. The lone C3 before the closing quote becomes another without
        // swallowing the quote.
        QCOMPARE(titles, QStringList({QStringLiteral("Fix \uFFFD parser"),
                                      QStringLiteral("Cut \uFFFD\uFFFD\uFFFD \uFFFD"),
                                      QStringLiteral("Grüße")}));
    }

    void shownTextsAreBoundedAndCannotReorder_data()
    {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<QString>("shown");
        const QString limit(maxHostTextLength, QLatin1Char('t'));
        QTest::newRow("plain") << QByteArray("Fix login") << QStringLiteral("Fix login");
        QTest::newRow("right-to-left override")
            << QByteArray("Update \xE2\x80\xAEtxt.exe") << QStringLiteral("Update txt.exe");
        // The literals are split because b, c, d and e are hex digits and would otherwise be taken
        // into the preceding \x escape.
        QTest::newRow("isolates and embeddings")
            << QByteArray("a\xE2\x81\xA6"
                          "b\xE2\x81\xA9"
                          "c\xE2\x80\xAA"
                          "d\xE2\x80\xAC"
                          "e")
            << QStringLiteral("abcde");
        QTest::newRow("marks stay")
            << QByteArray("\xD7\xA9\xE2\x80\x8F!") << QStringLiteral("\u05E9\u200F!");
        QTest::newRow("exactly the limit") << limit.toUtf8() << limit;
        // The ellipsis comes on top of the limit, so a cut text may be one character longer than
        // maxHostTextLength.
        QTest::newRow("10 MB") << QByteArray(10 * 1024 * 1024, 't') << limit + QStringLiteral("…");
        // Dropped characters use up the bound too: the x behind 5000 overrides is not reached, and
        // only the mark of the cut remains.
        QTest::newRow("overrides in a long text")
            << QByteArray("\xE2\x80\xAE").repeated(5000) + "x" << QStringLiteral("…");
        // The emoji takes two UTF-16 units and only one is left, so it is dropped whole rather
        // than split into half a surrogate pair.
        QTest::newRow("emoji at the cut")
            << QByteArray(maxHostTextLength - 1, 'e') + QByteArray("\xF0\x9F\x98\x80zz")
            << QString(maxHostTextLength - 1, QLatin1Char('e')) + QStringLiteral("…");
    }
    void shownTextsAreBoundedAndCannotReorder()
    {
        QFETCH(QByteArray, utf8);
        QFETCH(QString, shown);
        // The UTF-8 and QString overloads must agree on every row.
        QCOMPARE(shownHostText(std::string_view(utf8.constData(), size_t(utf8.size()))), shown);
        QCOMPARE(shownHostText(QString::fromUtf8(utf8)), shown);
    }

    void textWithoutSpareRoomIsReadAsWell()
    {
        // A body read from the network has room after its end; one built here may not.
        QByteArray roomy = "{\"name\":\"a\"}";
        roomy.reserve(roomy.size() + hostjson::padding);
        // fromRawData points at the literal without copying, so there is no spare capacity to rely
        // on. The 12 must match the literal's byte count.
        const QByteArray tight = QByteArray::fromRawData("{\"name\":\"b\"}", 12);
        for (const auto &[text, name] : {std::pair(roomy, "a"), std::pair(tight, "b")}) {
            hostjson::Document document(text);
            QCOMPARE(hostjson::memberString(document.root(), "name"), QString::fromLatin1(name));
        }
    }
};

QTEST_GUILESS_MAIN(HostJsonTest)
#include "tst_host_json.moc"
