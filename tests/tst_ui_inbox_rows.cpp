/*
 * Checks two things: the plan of removals, moves and insertions that turns one list of row keys
 * into another, and the signals InboxListModel sends when its content or selection changes. For
 * the plan, short strings stand for lists of keys, and the steps are replayed on the old list to
 * see that they really give the new one. For the model, one instance receives one content after
 * another while signal spies count what it reports. Those counts build up across the steps of a
 * test, so the order of the steps and the clearing of the spies matter.
 */
#include "ui/reviews/inbox_list.h"
#include "ui/widgets/row_edits.h"

#include <QSignalSpy>
#include <QtTest>

using namespace quillbay;

namespace {

// Each letter becomes one key with the same first part, so a repeated letter yields a duplicate
// key.
QList<RowKey> keys(const QString &letters)
{
    QList<RowKey> list;
    for (const QChar letter : letters)
        list.append({0, QString(letter)});
    return list;
}

// Takes the steps on `before` as a model would.
QList<RowKey> applied(QList<RowKey> rows, const RowEdits &edits, const QList<RowKey> &after)
{
    // Both ends of a span are included, hence the + 1. Spans are taken one after another, so each
    // counts rows in the list the former ones left: "abcde" becomes "bd" by removing 4, 2, 0 in
    // that order, or 0, 1, 2.
    for (const RowEdits::Span &span : edits.removals)
        rows.erase(rows.begin() + span.first, rows.begin() + span.last + 1);
    // Moves count rows after the removals, and `to` is the row's index once it has been moved, as
    // in QList::move. beginMoveRows counts differently: for a move down within one parent it wants
    // the row after that place.
    for (const RowEdits::Move &move : edits.moves)
        rows.move(move.from, move.to);
    // Insertions come last and run upwards, so i is both the place in the list and the index in
    // `after`: everything in front of i is already final.
    for (const RowEdits::Span &span : edits.insertions)
        for (int i = span.first; i <= span.last; ++i)
            rows.insert(i, after[i]);
    return rows;
}

// Number and title are the only things that vary, so two calls with equal arguments give requests
// of equal content. The tests use this to send the same list again and to look up keys without
// keeping the first object.
ReviewRequest request(qint64 number, const QString &title = QStringLiteral("Change"))
{
    return ReviewRequest(number, title, QStringLiteral("acme/api"), QStringLiteral("mara"), {}, {},
                         {}, {}, false, 0, std::nullopt, false, ProviderType::github,
                         QStringLiteral("head%1").arg(number));
}

InboxListModel::Content contentOf(const QList<qint64> &numbers)
{
    InboxListModel::Content content;
    for (qint64 number : numbers)
        content.requests.append(request(number));
    return content;
}

// Reads rows by their accessible text, such as "acme/api #4 Change", which shows order, number and
// title in one string.
QStringList rowTexts(const InboxListModel &model)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.data(model.index(row), Qt::AccessibleTextRole).toString());
    return texts;
}

} // namespace

class InboxRowsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void plansTheFewestSteps_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // -1: a reset instead.
        QTest::addColumn<int>("moves");
        QTest::addColumn<int>("removals");
        QTest::addColumn<int>("insertions");
        QTest::newRow("unchanged") << "abcd"
                                   << "abcd" << 0 << 0 << 0;
        QTest::newRow("one gone") << "abcd"
                                  << "abd" << 0 << 1 << 0;
        // The rows a, c and e go; none are neighbours, so they take three spans.
        QTest::newRow("two gone apart") << "abcde"
                                        << "bd" << 0 << 3 << 0;
        QTest::newRow("one new in front") << "abc"
                                          << "xabc" << 0 << 0 << 1;
        // Three new rows in a row are one span, so the number counts spans and not rows.
        QTest::newRow("from nothing") << ""
                                      << "abc" << 0 << 0 << 1;
        QTest::newRow("to nothing") << "abc"
                                    << "" << 0 << 1 << 0;
        // b, c, d and e keep their order among themselves, so moving a alone is enough.
        QTest::newRow("first to last") << "abcde"
                                       << "bcdea" << 1 << 0 << 0;
        QTest::newRow("last to first") << "abcde"
                                       << "eabcd" << 1 << 0 << 0;
        QTest::newRow("neighbours swap") << "abcd"
                                         << "acbd" << 1 << 0 << 0;
        // a and e go, leaving b, c, d, f, which must become f, b, d, c. At most two of them can
        // stay put, such as b and d, so f and c move; x and y arrive in separate places.
        QTest::newRow("all at once") << "abcdef"
                                     << "xfbdyc" << 2 << 2 << 2;
        // In a reversed list no two rows keep their order, so one can stay and 19 of the 20 would
        // have to move, more than the 16 handed to the planner.
        QTest::newRow("new order") << "abcdefghijklmnopqrst"
                                   << "tsrqponmlkjihgfedcba" << -1 << 0 << 0;
        // With a twice in the new list, a key no longer names one row, so there is no plan.
        QTest::newRow("key twice") << "abc"
                                   << "abca" << -1 << 0 << 0;
    }

    void plansTheFewestSteps()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, moves);
        QFETCH(int, removals);
        QFETCH(int, insertions);
        const std::optional<RowEdits> edits = planRowEdits(keys(before), keys(after), 16);
        // No plan is right exactly when the row expects -1 moves; the counts are then left unread.
        QCOMPARE(edits.has_value(), moves >= 0);
        if (!edits)
            return;
        QCOMPARE(int(edits->moves.size()), moves);
        QCOMPARE(int(edits->removals.size()), removals);
        QCOMPARE(int(edits->insertions.size()), insertions);
        // Right counts could still belong to wrong steps, so the plan is replayed and the result
        // compared.
        QCOMPARE(applied(keys(before), *edits, keys(after)), keys(after));
    }

    void modelChangesOnlyTheRowsConcerned()
    {
        InboxListModel model;
        model.setContent(contentOf({1, 2, 3, 4}));
        // The spies are attached after the first content, so filling the empty model is not
        // counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        // A persistent index follows its row through reported moves but becomes invalid on a
        // reset, so it shows whether the row kept its identity.
        const QPersistentModelIndex fourth = model.index(3);

        // The same list again: nothing at all.
        model.setContent(contentOf({1, 2, 3, 4}));
        QCOMPARE(resets.count() + changes.count() + removed.count() + inserted.count(), 0);

        // One title: that row.
        InboxListModel::Content renamed = contentOf({1, 2, 3, 4});
        renamed.requests[1] = request(2, QStringLiteral("Renamed"));
        model.setContent(renamed);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changes.count(), 1);
        // The signal carries the first and the last changed row; both being 1 means that no
        // neighbour was repainted.
        QCOMPARE(changes[0][0].value<QModelIndex>().row(), 1);
        QCOMPARE(changes[0][1].value<QModelIndex>().row(), 1);
        changes.clear();

        // One gone, one new, one moved: the rows in between keep their place and identity.
        InboxListModel::Content next = contentOf({4, 5, 2, 3});
        // Keeps the title from the step before; otherwise row 2 would count as changed on top of
        // the moves.
        next.requests[2] = request(2, QStringLiteral("Renamed"));
        model.setContent(next);
        QCOMPARE(resets.count(), 0);
        // From 1, 2, 3, 4: removing 1 leaves 2, 3, 4, moving 4 to the front gives 4, 2, 3, and
        // inserting 5 at row 1 gives 4, 5, 2, 3.
        QCOMPARE(removed.count(), 1);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(fourth.row(), 0);
        QCOMPARE(rowTexts(model), QStringList({"acme/api #4 Change", "acme/api #5 Change",
                                               "acme/api #2 Renamed", "acme/api #3 Change"}));
        // Request 3 was at row 2 before this content, so the lookup by CI key has to follow the
        // rows.
        QCOMPARE(model.requestOfCiKey(request(3).ciKey()), 3);

        // The selection moves: the row it left and the row it reached.
        model.setSelectedKey(request(5).key());
        model.setSelectedKey(request(3).key());
        // Nothing was selected before, so the first call reports one row and the second reports
        // two: row 1, which it left, and row 3, which it reached.
        QCOMPARE(changes.count(), 3);
        QCOMPARE(changes[1][0].value<QModelIndex>().row(), 1);
        QCOMPARE(changes[2][0].value<QModelIndex>().row(), 3);
        QVERIFY(model.isSelectedAt(3));
        QVERIFY(!model.isSelectedAt(1));

        // A new order of many rows is one reset.
        QList<qint64> many;
        for (qint64 number = 1; number <= 40; ++number)
            many.append(number);
        model.setContent(contentOf(many));
        std::reverse(many.begin(), many.end());
        // Counted here because going from 4 to 40 rows may or may not reset; the test leaves that
        // open and looks at the reversal alone.
        const int resetsBefore = int(resets.count());
        model.setContent(contentOf(many));
        QCOMPARE(resets.count(), resetsBefore + 1);
        QCOMPARE(model.data(model.index(0), Qt::AccessibleTextRole).toString(),
                 QStringLiteral("acme/api #40 Change"));
    }

    void sectionsFollowTheirItems()
    {
        InboxListModel model;
        InboxListModel::Content content = contentOf({1});
        content.issues.append(AssignedIssue(9, QStringLiteral("Crash"), QStringLiteral("acme/api"),
                                            {}, QStringLiteral("https://x.test/9"),
                                            ProviderType::github));
        content.bottomGap = true;
        model.setContent(content);
        // One request, the section row, one issue and the gap at the bottom.
        QCOMPARE(model.rowCount(), 4);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

        // A second issue: its row comes, and the section's count repaints.
        content.issues.append(AssignedIssue(10, QStringLiteral("Leak"), QStringLiteral("acme/api"),
                                            {}, QStringLiteral("https://x.test/10"),
                                            ProviderType::github));
        model.setContent(content);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(model.rowCount(), 5);
        // The gap slides from row 3 to row 4, but a shifted row is no changed row; the section
        // with its new count is the one that repaints.
        QCOMPARE(changes.count(), 1);
        const int section = changes[0][0].value<QModelIndex>().row();
        QCOMPARE(model.kindAt(section), InboxListModel::RowKind::issuesSection);
        QCOMPARE(model.sectionCountAt(section), 2);
        // Rows are now the request, the section, issue 9, issue 10 and the gap, so the new issue
        // is at 3.
        QCOMPARE(model.issueAt(3).title(), QStringLiteral("Leak"));
        QCOMPARE(model.kindAt(4), InboxListModel::RowKind::gap);
    }
};

QTEST_MAIN(InboxRowsTest)
#include "tst_ui_inbox_rows.moc"
