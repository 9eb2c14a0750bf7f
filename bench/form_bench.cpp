// The interface form against the same work without it, on one process date of 1,000,000
// detail rows (SQLite, in-process server):
//   - a run through the form, its progress window shown (offscreen), beside the same run
//     of TDtmNmIncos::Procesar with a progress sink that does nothing (target <= 1.05x);
//   - the form's query: time to the grid's first paint (target <= 0.3 s), to the whole
//     result fetched with its count and summary shown, and peak memory (target < 200 MB),
//     beside the sqlite3 shell printing the first 50 rows of the same statement; and the
//     client dataset's own open of the whole result.
// Each measurement runs in a child process of its own (its wall time and peak memory are
// its own); the runs alternate, so a busy machine slows both alike.
//
//   form_bench [--rows N] [--repeat R]
//   ZELVAR_BENCH_DIR   where the database and the files go (default <tmp>/zelvar-bench)
#include "data/SDatabase.h"
#include "db/DemoData.h"
#include "db/Schema.h"
#include "framework/FormDate.h"
#include "framework/TApplication.h"
#include "framework/TDBGrid.h"
#include "framework/TDataSource.h"
#include "framework/TZRDBQbe.h"
#include "interface/DetailQuery.h"
#include "interface/TDtmNmIncos.h"
#include "interface/TFrmNmIncos.h"
#include "library/TDtmGnLibre.h"
#include "progress/TFrmInfoP50.h"
#include "server/ServerServices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>

#include <QLabel>
#include <QStandardPaths>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace zelvar;

namespace {

// The one process date of the benchmark: the data is generated for it, the statements filter on it
// and both kinds of run export it. kDateText is the same day written day first for the form's
// field, so the two have to change together.
const QDate kDate(2024, 1, 31);
const char* const kDateText = "31/01/2024";
// With the default of 1,000,000 detail rows this gives 1,000,000 / 40,000 = 25 rows per employee.
constexpr int kEmployees = 40000;

// Uses the steady clock, so a change of the system time during a run cannot distort a figure.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Takes the high-water mark of this process's resident memory from the kernel. A line such as
// "VmHWM:   51200 kB" loses its six-character label, is trimmed and gives 51200. The mark never
// falls, so a reading covers everything the process did before it, setup included. Returns 0 where
// /proc or the line is absent.
long PeakKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// Creates the folder on each call, so callers can use the path at once. The default applies only
// when the variable is not set.
QString Dir() {
    const QString dir = qEnvironmentVariable("ZELVAR_BENCH_DIR", QDir::temp().filePath(QStringLiteral("zelvar-bench")));
    QDir().mkpath(dir);
    return dir;
}

// The row count is part of the file name (form-1000000.sqlite), so databases of different sizes
// lie side by side. The parent and its children each derive the same path from the row count
// alone.
data::ConnectionParams Params(qint64 rows) {
    data::ConnectionParams p;
    p.DriverID = data::kDriverSQLite;
    p.Database = QDir(Dir()).filePath(QStringLiteral("form-%1.sqlite").arg(rows));
    return p;
}

// Generates the database unless the stamp beside it matches. The stamp holds only the row count
// and a version mark: after a change to kEmployees or to the options below, the mark must change
// too, or the old data stays in use.
void Prepare(qint64 rows) {
    const data::ConnectionParams p = Params(rows);
    const QString stampPath = p.Database + QStringLiteral(".stamp");
    const QByteArray stamp = QByteArray("rows=") + QByteArray::number(rows) + " v1";
    QFile stampFile(stampPath);
    if (stampFile.open(QIODevice::ReadOnly) && stampFile.readAll() == stamp) return;
    // A stamp that was read but did not match is still open here, and QFile refuses to open an
    // open file again, so the write at the end depends on this close.
    stampFile.close();
    std::fprintf(stderr, "form_bench: generating %lld detail rows ...\n", static_cast<long long>(rows));
    QFile::remove(p.Database);
    data::SDatabase db(QStringLiteral("BenchSetup"));
    db.SetParams(p);
    db.Open();
    db::CreateSchema(db.SqlDatabase(), p.DriverID);
    db::DemoOptions options;
    options.companies = 1;
    options.employeesPerCompany = kEmployees;
    options.processDates = {kDate};
    // The rows are loaded for company 1 on kDate, the same values that ShellStatement writes into
    // its statement.
    options.detailLoads = {{1, kDate, rows}};
    db::GenerateDemoData(db.SqlDatabase(), p.DriverID, options);
    db.Close();
    // Written last: generation that breaks off earlier leaves no matching stamp, so the next run
    // starts over.
    if (stampFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) stampFile.write(stamp);
}

// The progress sink of the headless run. Each call still goes through the virtual interface but
// does no work, so the difference from the form's run is the cost of the form and its window.
// ContinuarProceso must stay true, since false would ask the run to stop.
class SilentProgress : public progress::ProgressSink {
public:
    void Inicializar(int, bool) override {}
    void MensajeDelProceso(const QString&) override {}
    void EmpleadoActual(double, const QString&) override {}
    void UltimoError(const QString&) override {}
    void EmpleadoActualTerminado() override {}
    void Finalizar() override {}
    bool ContinuarProceso() const override { return true; }
};

// Stands in for the form in front of Procesar: a fixed date, a fixed output file and no display.
// It owns the sink it hands out by reference, so it has to outlive the run.
class HeadlessView : public interface::InterfaceFormView {
public:
    explicit HeadlessView(QString out) : m_out(std::move(out)) {}
    util::TDateTime ProcessDate() const override { return util::FromQDate(kDate); }
    QString ProcessDateText() const override { return QString::fromLatin1(kDateText); }
    // The proposed name is ignored. Returning the path straight away keeps any dialog time out of
    // the headless figure.
    std::optional<QString> ChooseOutputFile(const QString&) override { return m_out; }
    void SetRecordCountText(const QString&) override {}
    progress::ProgressSink& Progress() override { return m_progress; }

private:
    QString m_out;
    SilentProgress m_progress;
};

// The detail statement as the shell runs it: the parameters written in.
QString ShellStatement() {
    // The shell has no bound parameters, so the placeholders become literals: :PDTFEC_PROC turns
    // into '2024-01-31' and :PSMCOD_EMPR into 1. simplified() then folds the line breaks into
    // single spaces, and the whole statement is passed as one argument.
    QString text = interface::DetailCommandText();
    text.replace(QStringLiteral(":PDTFEC_PROC"), QStringLiteral("'%1'").arg(kDate.toString(Qt::ISODate)));
    text.replace(QStringLiteral(":PSMCOD_EMPR"), QStringLiteral("1"));
    return text.simplified() + QStringLiteral(" LIMIT 50");
}

// One measurement in this process; prints "seconds peakKb [extra]".
int Child(const QString& mode, qint64 rows) {
    if (mode == QLatin1String("shell")) {
        // The anchor: a new sqlite3 shell printing the first 50 rows; its wall time and the
        // shell's own peak memory.
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (shell.isEmpty()) {
            std::fprintf(stderr, "form_bench: the sqlite3 shell is not installed\n");
            return 1;
        }
        QProcess p;
        // The clock starts before the process does, so the shell's start-up counts, as does
        // reading its output to the end.
        const auto t0 = std::chrono::steady_clock::now();
        p.start(shell, {QStringLiteral("-readonly"), Params(rows).Database, ShellStatement()});
        p.waitForFinished(-1);
        const double seconds = Seconds(t0);
        const int lines = int(p.readAllStandardOutput().count('\n'));
        // RUSAGE_CHILDREN covers children that have ended and been waited for. The shell is the
        // only one this process starts, so the maximum is the shell's own.
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        std::printf("%.4f %ld %d\n", seconds, long(usage.ru_maxrss), p.exitCode() == 0 ? lines : -1);
        return 0;
    }
    qputenv("ZELVAR_ROOT", QDir(Dir()).filePath(QStringLiteral("root")).toLocal8Bit());
    data::SDatabase db(QStringLiteral("DBZNmIncos"));
    db.SetParams(Params(rows));
    db.Open();
    framework::Application().Tag = 1;
    // Nobody is there to answer, so messages are dropped and questions get a yes; a real dialog
    // would hold the child up for ever.
    framework::Application().OnMessage = [](const QString&) {};
    framework::Application().OnQuestion = [](const QString&) { return true; };  // write it, balanced or not
    TDtmGnLibre libre;
    interface::TDtmNmIncos dtm(libre, nullptr);
    // The mode is part of the name, for example form-1000000-headless.txt. main rebuilds the names
    // of the headless and form files to compare them, so the pattern must match there.
    const QString out = QDir(Dir()).filePath(QStringLiteral("form-%1-%2.txt").arg(rows).arg(mode));
    QFile::remove(out);  // the save dialog would ask before replacing it

    // The anchor for the form's run. Connecting and attaching the view happen before the clock
    // starts, so only Procesar is timed. The row count in the third field becomes the number of
    // items for the window mode and the count expected from the form.
    if (mode == QLatin1String("headless")) {
        data::SDCOMConnection server;
        server::ConnectInProcess(server, db);
        dtm.SetRemoteServer(&server);
        HeadlessView view(out);
        dtm.SetForm(&view);
        const auto t0 = std::chrono::steady_clock::now();
        dtm.Procesar();
        std::printf("%.4f %ld %d\n", Seconds(t0), PeakKb(), dtm.LastRun().rows);
        return 0;
    }
    // Times the client dataset's Open alone; the connection and the date parameter are set up
    // beforehand.
    if (mode == QLatin1String("dataset")) {
        data::SDCOMConnection server;
        server::ConnectInProcess(server, db);
        dtm.SetRemoteServer(&server);
        dtm.QryNmIncos.ParamByName(QString::fromLatin1(interface::kParamFecProc)).SetAsDate(util::FromQDate(kDate));
        const auto t0 = std::chrono::steady_clock::now();
        dtm.QryNmIncos.Open();
        std::printf("%.4f %ld %d\n", Seconds(t0), PeakKb(), dtm.QryNmIncos.RecordCount());
        return 0;
    }

    if (mode == QLatin1String("gridonly")) {
        // The grid by itself over the detail: open, then its first paint.
        data::SDCOMConnection server;
        server::ConnectInProcess(server, db);
        dtm.SetRemoteServer(&server);
        dtm.QryNmIncos.ParamByName(QString::fromLatin1(interface::kParamFecProc)).SetAsDate(util::FromQDate(kDate));
        framework::TDataSource source;
        framework::TDBGrid grid;
        grid.resize(1100, 560);
        grid.SetDataSource(&source);
        source.SetDataSet(&dtm.QryNmIncos);
        // The empty grid is shown and its pending events are handled before the clock starts, so
        // creating the window is not counted.
        grid.show();
        QCoreApplication::processEvents();
        const auto t0 = std::chrono::steady_clock::now();
        dtm.QryNmIncos.Open();
        // repaint() paints before it returns, whereas update() would only queue the paint and
        // leave it out of the time.
        grid.viewport()->repaint();
        std::printf("%.4f %ld %d\n", Seconds(t0), PeakKb(), grid.Model().rowCount());
        return 0;
    }
    if (mode == QLatin1String("window")) {
        // The calls of a run of that many items on a visible window, nothing else.
        progress::TFrmInfoP50 window;
        // RunChild passes the count through the environment, taken from the headless run of the
        // same round. Without the variable it is 0 and the loop does not run.
        const int items = int(qEnvironmentVariableIntValue("ZELVAR_BENCH_ITEMS"));
        const auto t0 = std::chrono::steady_clock::now();
        window.Inicializar(items, true);
        window.MensajeDelProceso(QStringLiteral("Iniciando Proceso..."));
        // ContinuarProceso is asked before every item because its cost belongs to what is
        // measured.
        for (int i = 0; i < items && window.ContinuarProceso(); ++i) {
            // Each item gets a number of its own: 800000000 for the first, 800000001 for the
            // second.
            window.EmpleadoActual(800000000.0 + i, QString());
            window.EmpleadoActualTerminado();
        }
        window.Finalizar();
        std::printf("%.4f %ld %d\n", Seconds(t0), PeakKb(), window.ItemActual());
        return 0;
    }

    // The remaining modes need the whole form. It brings its own connection, which is joined to
    // the in-process server here instead of a local one as above. The progress window is declared
    // after the form and so is destroyed before it.
    interface::TFrmNmIncos form(libre, dtm);
    server::ConnectInProcess(form.DCOMCnction, db);
    progress::TFrmInfoP50 window(&form);
    form.SetProgressWindow(&window);
    form.resize(1100, 640);
    form.show();
    form.EdtFecProc->setText(QString::fromLatin1(kDateText));
    // Handles the events of showing the form now, so that they do not fall into the timed part.
    QCoreApplication::processEvents();
    if (mode == QLatin1String("grid")) {
        const auto t0 = std::chrono::steady_clock::now();
        // An empty set of conditions runs the query without any filter from the user.
        form.ZRDBQbe1->ApplyConditions({});
        form.DBGrid1->viewport()->repaint();
        const double firstPaint = Seconds(t0);
        // Read before the event loop runs again, so it is the number of rows the grid had at its
        // first paint. The loop below ends only when the label starts with "Registros
        // Encontrados"; if the form's caption changes, this text must follow.
        const int firstRows = form.DBGrid1->Model().rowCount();
        // Then the rest, as the user waits for the count: the event loop runs the fetching.
        while (!form.LblNumRegi->text().startsWith(QStringLiteral("Registros Encontrados")))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double full = Seconds(t0);
        // The fields are separated by spaces, so the label's own spaces become underscores and
        // main turns them back. The peak is read after the whole fetch, so it covers the full
        // result and not just the first paint.
        std::printf("%.4f %ld %d %.4f %d %s\n", firstPaint, PeakKb(), firstRows, full, form.DBGrid1->Model().rowCount(),
                    qPrintable(form.LblNumRegi->text().simplified().replace(u' ', u'_')));
        return 0;
    }
    // form: the whole click, the save dialog answered at once (opened once before, as a
    // user's second run finds it).
    form.SveDlg->show();
    QCoreApplication::processEvents();
    form.SveDlg->hide();
    bool shown = false;
    // Timed from the user's answer to the save dialog, as the headless run has none.
    auto t0 = std::chrono::steady_clock::now();
    // Queued before the click because BitBtnAceptaClick does not return until the run is over. The
    // timer fires once an event loop runs inside the click, fills in the file and restarts the
    // clock. accept() is protected in QFileDialog, hence the call by name.
    QTimer::singleShot(0, &form, [&] {
        form.SveDlg->selectFile(out);
        t0 = std::chrono::steady_clock::now();
        QMetaObject::invokeMethod(form.SveDlg, "accept");
    });
    // Replaces the window's time source with steady milliseconds and uses each reading to note
    // whether the window is visible. This is how the run proves that the window was really on
    // screen.
    window.Reloj = [&] {
        shown = shown || window.isVisible();
        return qint64(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };
    form.BitBtnAceptaClick();
    // A window that was never seen gives -1, which cannot equal the headless count, so main
    // reports it.
    std::printf("%.4f %ld %d\n", Seconds(t0), PeakKb(), shown ? window.ItemActual() : -1);
    return 0;
}

// What one child reported. Everything stays zero when the child failed.
struct Run {
    double seconds = 0;
    long peakKb = 0;
    long extra = 0;
    QList<QByteArray> more;  // what a mode prints after the first three
};

// Runs this same executable with --child, so each measurement starts with fresh memory and its
// peak is not raised by an earlier one. Reads back the line that Child prints; fewer than three
// fields or a non-zero exit code counts as a failure.
Run RunChild(const QString& self, const QString& mode, qint64 rows, long items = 0) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZELVAR_BENCH_ITEMS"), QString::number(items));
    // Widgets are drawn into memory, so no display is needed and the desktop does not affect the
    // times.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    // Errors go straight to the terminal, which leaves stdout with nothing but the figures to
    // parse.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // An empty working folder: the form's save dialog lists the one it starts in.
    const QString cwd = QDir(Dir()).filePath(QStringLiteral("cwd"));
    QDir().mkpath(cwd);
    p.setWorkingDirectory(cwd);
    p.start(self, {QStringLiteral("--child"), mode, QString::number(rows)});
    p.waitForFinished(-1);
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    Run r;
    if (p.exitCode() != 0 || parts.size() < 3) {
        std::fprintf(stderr, "form_bench: %s failed\n", qPrintable(mode));
        return r;
    }
    r.seconds = parts[0].toDouble();
    r.peakKb = parts[1].toLong();
    r.extra = parts[2].toLong();
    // Empty for every mode but "grid", which prints six fields and so leaves three here.
    r.more = parts.mid(3);
    return r;
}

// Takes its own copy, so sorting does not disturb the caller's list. With an even count it gives
// the upper of the two middle values: of four runs, the third smallest.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// "min / median / max"
QByteArray Spread(const std::vector<double>& v, double scale = 1.0, const char* format = "%.3f") {
    // Nothing measured prints as a dash; minmax_element would otherwise give end iterators to read
    // from. Runs of 0.31, 0.28 and 0.30 give "0.280 / 0.300 / 0.310".
    if (v.empty()) return "-";
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    auto one = [&](double x) {
        char text[32];
        std::snprintf(text, sizeof text, format, x * scale);
        return QByteArray(text);
    };
    return one(*lo) + " / " + one(Median(v)) + " / " + one(*hi);
}

QByteArray Slurp(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

int main(int argc, char** argv) {
    // The child branch comes before any application object, because the mode decides which kind is
    // built.
    if (argc >= 4 && std::string(argv[1]) == "--child") {
        const QString mode = QString::fromLatin1(argv[2]);
        // These modes create no widgets, so they run without the GUI application and its memory
        // stays out of their peaks. A new mode that builds a widget must not be listed here, since
        // widgets need a QApplication.
        if (mode == QLatin1String("headless") || mode == QLatin1String("dataset") || mode == QLatin1String("shell")) {
            QCoreApplication app(argc, argv);
            return Child(mode, QByteArray(argv[3]).toLongLong());
        }
        QApplication app(argc, argv);
        return Child(mode, QByteArray(argv[3]).toLongLong());
    }
    QCoreApplication app(argc, argv);
    qint64 rows = 1'000'000;
    int repeat = 3;
    // An option counts only when a value follows it, and that value is skipped by the inner ++i.
    // Unknown arguments are passed over.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--rows")
            rows = QByteArray(argv[++i]).toLongLong();
        else if (std::string(argv[i]) == "--repeat")
            repeat = QByteArray(argv[++i]).toInt();
    }
    // Done in the parent before any child starts, so generating the data enters neither a time nor
    // a peak.
    Prepare(rows);
    const QString self = QCoreApplication::applicationFilePath();

    std::vector<double> headless, form, dataset, grid, window, gridOnly, full, gridMb, shell, shellMb;
    QByteArray fullCount;
    long gridOnlyKb = 0;
    long headlessKb = 0, formKb = 0, datasetKb = 0, items = 0, gridRows = 0, detail = 0;
    for (int r = 0; r < repeat; ++r) {
        const Run h = RunChild(self, QStringLiteral("headless"), rows);
        const Run f = RunChild(self, QStringLiteral("form"), rows);
        const Run d = RunChild(self, QStringLiteral("dataset"), rows);
        const Run g = RunChild(self, QStringLiteral("grid"), rows);
        const Run sh = RunChild(self, QStringLiteral("shell"), rows);
        shell.push_back(sh.seconds);
        shellMb.push_back(double(sh.peakKb) / 1024.0);
        // Only a grid run that succeeded has the extra fields, so a failed one adds nothing to
        // this list.
        if (g.more.size() >= 3) {
            full.push_back(g.more[0].toDouble());
            fullCount = g.more[1] + " rows in the grid, " + QByteArray(g.more[2]).replace('_', ' ');
        }
        gridMb.push_back(double(g.peakKb) / 1024.0);
        // Has to come after the headless run of the round, whose summed row count sets how many
        // items the window goes through.
        const Run w = RunChild(self, QStringLiteral("window"), rows, h.extra);
        window.push_back(w.seconds);
        const Run go = RunChild(self, QStringLiteral("gridonly"), rows);
        gridOnly.push_back(go.seconds);
        // Times are summarised by their median, but for these peaks the highest of all rounds is
        // kept.
        gridOnlyKb = std::max(gridOnlyKb, go.peakKb);
        headless.push_back(h.seconds);
        form.push_back(f.seconds);
        dataset.push_back(d.seconds);
        grid.push_back(g.seconds);
        headlessKb = std::max(headlessKb, h.peakKb);
        formKb = std::max(formKb, f.peakKb);
        datasetKb = std::max(datasetKb, d.peakKb);
        items = h.extra;
        detail = d.extra;
        gridRows = g.extra;
        // The form must have shown one item per summed row; a difference means that the two runs
        // did not do the same work.
        if (f.extra != h.extra)
            std::fprintf(stderr, "form_bench: the window showed %ld items of %ld\n", f.extra, h.extra);
    }
    const QString base = QDir(Dir()).filePath(QStringLiteral("form-%1-").arg(rows));
    // Each run replaces its file, so this compares the output of the last round.
    const bool same = Slurp(base + QStringLiteral("headless.txt")) == Slurp(base + QStringLiteral("form.txt"));

    std::printf("form_bench: %lld detail rows, %ld summed rows (progress items); medians of %d alternated runs\n",
                static_cast<long long>(rows), items, repeat);
    std::printf("  run through the form, progress window shown  %8.3f s  peak %7ld KB\n", Median(form), formKb);
    std::printf("  anchor: same run headless (no window)        %8.3f s  peak %7ld KB\n", Median(headless), headlessKb);
    std::printf("  ratio form / headless                        %8.3fx  (target <= 1.05x)  files %s\n",
                Median(form) / Median(headless), same ? "identical" : "DIFFER");
    // The window's calls without the export around them, as a share of the headless run, show how
    // much of the form's extra time the window itself explains.
    std::printf("  the window alone, the calls of those %ld items %8.3f s  = %.3f of the headless run\n", items,
                Median(window), Median(window) / Median(headless));
    std::printf("  a grid over the detail opened whole, to paint %8.3f s  peak %7ld KB\n", Median(gridOnly),
                gridOnlyKb);
    std::printf("  anchor: the client dataset's own open        %8.3f s  peak %7ld KB  (%ld rows)\n", Median(dataset),
                datasetKb, detail);
    std::printf("the form's query, min / median / max of %d runs:\n", repeat);
    std::printf("  first paint of the grid          %s s  (target <= 0.3 s; %ld rows at first)\n",
                Spread(grid).constData(), gridRows);
    std::printf("  whole result fetched, count shown %s s  (%s)\n", Spread(full).constData(), fullCount.constData());
    // The values are already in MB; the scale of 1.0 is given only to reach the format argument
    // after it.
    std::printf("  peak memory                      %s MB  (target < 200 MB)\n",
                Spread(gridMb, 1.0, "%.1f").constData());
    std::printf("  anchor: sqlite3 shell, first 50 rows %s s, peak %s MB\n", Spread(shell).constData(),
                Spread(shellMb, 1.0, "%.1f").constData());
    // The lower bound keeps the division defined when the shell's median is 0, as does the 1 KB
    // bound in the next ratio.
    std::printf("  ratio first paint / shell        %8.2fx (medians)\n", Median(grid) / std::max(1e-9, Median(shell)));
    std::printf("  ratio grid over the whole detail / its open   %8.3fx time, %.3fx peak memory\n",
                Median(gridOnly) / Median(dataset), double(gridOnlyKb) / double(std::max(1L, datasetKb)));
    // Only differing files make the exit code 1. The targets are printed for the reader and do not
    // affect it.
    return same ? 0 : 1;
}
