// The diff viewer on the largest request the hosts allow: 3,000 files, 100,000 lines.
// Prints the first paint against the floor (a uniform-height list of the same lines in the
// code font, fonts warmed for both), the scroll frame time against the floor's, the split
// switch and the memory per line, each on a line of its own.
#include "ui/reviews/diff_list_view.h"
#include "ui/widgets/syntax_highlighter.h"
#include "ui/widgets/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillbay;

namespace {

constexpr int fileCount = 3000;
constexpr int lineCount = 100000;

const QStringList goLines = {
    QStringLiteral("func (s *Server) handle%1(ctx context.Context, req *Request) error {"),
    QStringLiteral("\tif err := s.store.Save(ctx, req.ID, %1); err != nil {"),
    QStringLiteral("\t\treturn fmt.Errorf(\"save %1: %w\", err)"),
    QStringLiteral("\t}"),
    QStringLiteral("\tlog.Printf(\"handled %d items\", len(req.Items)+%1) // count"),
};
const QStringList tsLines = {
    QStringLiteral("export function render%1(props: Props): JSX.Element {"),
    QStringLiteral("  const [state, setState] = useState<number>(%1);"),
    QStringLiteral("  return <div className=\"row\">{props.items.map((i) => i.name)}</div>;"),
    QStringLiteral("  // keep the order stable for %1"),
    QStringLiteral("}"),
};
const QStringList pyLines = {
    QStringLiteral("def process_%1(items: list[str]) -> dict[str, int]:"),
    QStringLiteral("    counts = {name: len(name) * %1 for name in items}"),
    QStringLiteral("    if not counts:  # nothing to do"),
    QStringLiteral("        raise ValueError(\"empty batch %1\")"),
    QStringLiteral("    return counts"),
};

// One file's patch: hunks of context, removals and additions in the file's language.
PrFile makeFile(int index, int lines)
{
    const int kind = index % 3;
    const QStringList &pool = kind == 0 ? goLines : kind == 1 ? tsLines : pyLines;
    const QString extension = kind == 0 ? QStringLiteral("go")
                              : kind == 1 ? QStringLiteral("ts")
                                          : QStringLiteral("py");
    QString patch;
    int written = 0;
    int oldLine = 10;
    while (written < lines) {
        const int hunk = qMin(lines - written - 1, 11);
        if (hunk <= 0)
            break;
        patch += QStringLiteral("@@ -%1,8 +%1,9 @@ section %2\n").arg(oldLine).arg(written);
        ++written;
        for (int i = 0; i < hunk; ++i, ++written) {
            const QChar prefix = i % 4 == 1 ? u'-' : i % 4 == 2 ? u'+' : u' ';
            QString text = pool[(i + index) % pool.size()];
            if (text.contains(QLatin1String("%1")))
                text = text.arg(index * 31 + i);
            patch += prefix + text + u'\n';
        }
        oldLine += 40;
    }
    return PrFile(QStringLiteral("src/module%1/file%2.%3").arg(index % 50).arg(index).arg(extension),
                  std::nullopt, QStringLiteral("modified"), 0, 0, parsePatch(patch));
}

qint64 privateBytes()
{
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 kib = 0;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
            kib += line.simplified().split(' ').value(1).toLongLong();
    return kib * 1024;
}

// The 95th percentile of 200 frames scrolled from the top to the bottom of a list.
double scrollFrameP95(QAbstractItemView &view)
{
    std::vector<double> frames;
    QScrollBar *bar = view.verticalScrollBar();
    for (int step = 1; step <= 200; ++step) {
        bar->setValue(int(qint64(bar->maximum()) * step / 200));
        QElapsedTimer frame;
        frame.start();
        view.viewport()->repaint();
        frames.push_back(frame.nsecsElapsed() / 1e6);
    }
    std::sort(frames.begin(), frames.end());
    return frames[size_t(frames.size() * 0.95) - 1];
}

void waitForWholeLayout(QAbstractItemView &view)
{
    QAbstractItemModel &model = *view.model();
    while (!view.visualRect(model.index(model.rowCount() - 1, 0)).isValid())
        QCoreApplication::processEvents();
}

// Lays the list out and paints one frame now.
double paintFrame(QAbstractItemView &view)
{
    QElapsedTimer timer;
    timer.start();
    view.doItemsLayout();
    view.viewport()->repaint();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // As the viewer does while a request's files are on their way: the grammars loaded.
    SyntaxHighlighter::loadGrammarsWhenIdle();
    while (!SyntaxHighlighter::grammarsLoaded())
        QCoreApplication::processEvents();

    QList<PrFile> files;
    QStringList plainLines;
    int lines = 0;
    for (int i = 0; i < fileCount; ++i) {
        const int share = (lineCount - lines) / (fileCount - i);
        files.append(makeFile(i, share));
        lines += files.last().lines().size();
        for (const PrDiffLine &line : files.last().lines())
            plainLines.append(line.content());
    }

    // Warm-up: the code font loaded and shaped once, so neither list below pays for it.
    {
        QStringListModel model(plainLines.mid(0, 50));
        QListView warm;
        warm.setFont(theme::codeFont(13));
        warm.setUniformItemSizes(true);
        warm.resize(1200, 900);
        warm.show();
        warm.setModel(&model);
        paintFrame(warm);
    }

    // Floor: the cheapest way Qt shows the same lines in the same font: a list whose rows
    // all have one height, so it measures one row instead of all of them.
    QStringListModel floorModel(plainLines);
    QListView plain;
    plain.setFont(theme::codeFont(13));
    plain.setUniformItemSizes(true);
    plain.resize(1200, 900);
    plain.show();
    QCoreApplication::processEvents();
    QElapsedTimer floorTimer;
    floorTimer.start();
    plain.setModel(&floorModel);
    paintFrame(plain);
    const double floor = floorTimer.nsecsElapsed() / 1e6;
    const double floorScrollP95 = scrollFrameP95(plain);
    plain.hide();

    const qint64 before = privateBytes();
    DiffListView view;
    view.resize(1200, 900);
    view.show();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    view.setFiles(files, {});
    paintFrame(view);
    const double firstPaint = timer.nsecsElapsed() / 1e6;

    // The rows below the first screens are laid out in the following turns of the event
    // loop; scrolling is measured once they all are.
    waitForWholeLayout(view);
    const double p95 = scrollFrameP95(view);
    const qint64 growth = privateBytes() - before;

    timer.restart();
    view.setSplit(true);
    paintFrame(view);
    const double split = timer.nsecsElapsed() / 1e6;
    waitForWholeLayout(view);

    std::printf("first paint: %.1f\n", firstPaint);
    std::printf("floor: %.1f\n", floor);
    std::printf("ratio: %.2f\n", firstPaint / floor);
    std::printf("scroll frame p95: %.2f\n", p95);
    std::printf("scroll frame p95 floor: %.2f\n", floorScrollP95);
    std::printf("split switch: %.1f\n", split);
    std::printf("memory per line: %lld\n", (long long)(growth / qMax(1, lines)));
    return 0;
}
