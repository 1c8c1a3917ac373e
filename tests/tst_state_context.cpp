/*
 * Checks that StateContext makes a registered object on the first get, returns that same object
 * afterwards and destroys its objects in reverse order of creation. Probe and Dependent append to
 * one shared event list when they are made and released, and the test compares that list with the
 * expected order.
 */
#include "state/state_context.h"

#include <QtTest>

#include <memory>

using namespace quillbay;

namespace {

// Shared by the probes, so the order test clears it before it starts.
QStringList events;

template<int N>
class Probe : public QObject
{
public:
    Probe() { events << QStringLiteral("create %1").arg(N); }
    ~Probe() override { events << QStringLiteral("release %1").arg(N); }
};

// Needs Probe<1> while it is made, like a state bound to another one.
class Dependent : public QObject
{
public:
    explicit Dependent(Probe<1> &first) : first(&first) { events << QStringLiteral("create dependent"); }
    ~Dependent() override { events << QStringLiteral("release dependent"); }
    Probe<1> *first;
};

} // namespace

class StateContextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void createsOnFirstRequestOnceAndReleasesInReverse()
    {
        events.clear();
        {
            StateContext context;
            context.registerState<Probe<1>>([](StateContext &) { return std::make_unique<Probe<1>>(); });
            context.registerState<Dependent>([](StateContext &c) {
                return std::make_unique<Dependent>(c.get<Probe<1>>());
            });
            context.registerState<Probe<2>>([](StateContext &) { return std::make_unique<Probe<2>>(); });
            QVERIFY(events.isEmpty());
            QVERIFY(!context.isCreated<Probe<1>>());

            Probe<2> &second = context.get<Probe<2>>();
            // The factory asks for Probe<1> first, so "create 1" comes before "create dependent".
            Dependent &dependent = context.get<Dependent>();
            QCOMPARE(&context.get<Probe<2>>(), &second);
            QCOMPARE(dependent.first, &context.get<Probe<1>>());
            QCOMPARE(events, (QStringList{"create 2", "create 1", "create dependent"}));
        }
        // Read after the block, since destroying the context adds the releases; mid(3) skips the
        // three creations.
        QCOMPARE(events.mid(3),
                 (QStringList{"release dependent", "release 1", "release 2"}));
    }

    void unregisteredTypeIsAnError()
    {
        StateContext context;
        QVERIFY_EXCEPTION_THROWN(context.get<Probe<3>>(), std::logic_error);
    }
};

QTEST_GUILESS_MAIN(StateContextTest)
#include "tst_state_context.moc"
