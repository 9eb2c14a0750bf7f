// Pictures of the form (while its detail is still coming, and after), the query-by-example dialog, the progress window,
// the export register and the summary's detail for the README, taken on a real screen: run under Xvfb by
// scripts/screenshots.
#include "data/SDatabase.h"
#include "db/DemoData.h"
#include "db/Schema.h"
#include "framework/TApplication.h"
#include "framework/TDBGrid.h"
#include "framework/TFrmQbe.h"
#include "framework/TZRDBQbe.h"
#include "framework/TZrFecha.h"
#include "interface/TDtmNmIncos.h"
#include "interface/TFrmDrIncos.h"
#include "interface/TFrmNmIncos.h"
#include "interface/TFrmRgIncos.h"
#include "library/TDtmGnLibre.h"
#include "posting/Reversal.h"
#include "progress/TFrmInfoP50.h"
#include "server/ServerServices.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdio>

using namespace zelvar;

namespace {

// Waits 400 ms with the event loop running, so that the window is painted before it is taken. On
// xcb the pixels come from the screen; on other platforms the widget draws itself into the pixmap.
bool Save(QWidget* w, const QString& path) {
    QTest::qWait(400);
    QPixmap shot =
        QGuiApplication::platformName() == QLatin1String("xcb") ? w->screen()->grabWindow(w->winId()) : w->grab();
    const bool ok = shot.save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "escrita" : "NO ESCRITA", qPrintable(path));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/screenshots");
    QDir().mkpath(outDir);
    QTemporaryDir root;
    qputenv("ZELVAR_ROOT", root.path().toLocal8Bit());

    data::ConnectionParams params;
    params.DriverID = data::kDriverSQLite;
    params.Database = root.filePath(QStringLiteral("demo.sqlite"));
    data::SDatabase db(QStringLiteral("DBZNmIncos"));
    db.SetParams(params);
    db.Open();
    db::CreateSchema(db.SqlDatabase(), db.Kind());
    db::DemoOptions options;
    options.detailRowsPerDate = 6000;
    db::GenerateDemoData(db.SqlDatabase(), db.Kind(), options);
    // One account the file's code page cannot write, so the run shows an error.
    db.ExecSQL(
        QStringLiteral("UPDATE NM_DNCMO SET COD_CUEN = '2505\u03A9' WHERE COD_EMPR = 1 AND COD_EMPL = "
                       "(SELECT MIN(COD_EMPL) FROM NM_DNCMO WHERE COD_EMPR = 1)"));

    framework::Application().Tag = 1;
    framework::Application().OnMessage = [](const QString&) {};
    framework::Application().OnQuestion = [](const QString&) { return true; };
    TDtmGnLibre libre;
    interface::TDtmNmIncos dtm(libre, nullptr);
    interface::TFrmNmIncos form(libre, dtm);
    server::ConnectInProcess(form.DCOMCnction, db);
    progress::TFrmInfoP50 window(&form);
    form.SetProgressWindow(&window);
    form.resize(1180, 640);
    form.move(20, 20);
    form.show();

    bool ok = true;
    // The first rows listed while the rest are still to come, then the whole detail.
    form.DBGrid1->SetFetchPaused(true);
    form.ZRDBQbe1->ApplyConditions({});
    ok &= Save(&form, QDir(outDir).filePath(QStringLiteral("form-loading.png")));
    form.DBGrid1->SetFetchPaused(false);
    while (!form.LblNumRegi->text().startsWith(QStringLiteral("Registros"))) QTest::qWait(20);
    ok &= Save(&form, QDir(outDir).filePath(QStringLiteral("form.png")));

    // The date button's calendar, opened as a click opens it.
    form.ZrFecProc->ShowCalendar();
    ok &= Save(form.ZrFecProc->Calendar()->window(), QDir(outDir).filePath(QStringLiteral("date-calendar.png")));
    form.ZrFecProc->Calendar()->window()->hide();

    {
        framework::TFrmQbe qbe(framework::QbeFields(dtm.QryNmIncos), &form);
        qbe.AddCondition(QStringLiteral("COD_CUEN"), QStringLiteral("LIKE"), QStringLiteral("2505%"));
        qbe.AddCondition(QStringLiteral("COD_CCOS"), QStringLiteral(">="), QStringLiteral("10"));
        qbe.AddCondition(QStringLiteral("NAT_TRAN"), QStringLiteral("="), QStringLiteral("C"));
        qbe.show();
        ok &= Save(&qbe, QDir(outDir).filePath(QStringLiteral("qbe.png")));
    }

    // The progress window while the run is at a row past its middle.
    auto start = std::chrono::steady_clock::now();
    bool taken = false;
    window.Reloj = [&] {
        if (!taken && window.EnProceso() && window.ItemActual() == window.ItemsAProcesar() * 2 / 3) {
            taken = true;
            window.Repintar();
            ok &= Save(&window, QDir(outDir).filePath(QStringLiteral("progress.png")));
        }
        return qint64(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() *
            400);  // a run that reads as a long one
    };
    QTimer::singleShot(0, &form, [&] {
        form.SveDlg->selectFile(root.filePath(QStringLiteral("ZNmIncos.txt")));
        QMetaObject::invokeMethod(form.SveDlg, "accept");
    });
    form.BitBtnAceptaClick();
    ok &= taken;

    // The register after the run and its reversal, the reversal picked.
    interface::ExportRegister exports(db);
    interface::WriteReversal(exports, root.filePath(QStringLiteral("ZNmIncos.txt")), false);
    {
        interface::TFrmRgIncos registro(exports, 1, form.gDtFecProc, &form);
        registro.resize(1180, 360);
        registro.show();
        registro.GrdRegistro->selectRow(0);
        ok &= Save(&registro, QDir(outDir).filePath(QStringLiteral("register.png")));
    }
    // The detail rows behind the credits of account class 2, listed again after the run.
    form.ZRDBQbe1->ApplyConditions({});
    {
        interface::TFrmDrIncos detalle(dtm.QryNmIncos, &form);
        detalle.resize(1000, 640);
        detalle.show();
        for (int i = 0; i < detalle.LstResumen->count(); ++i)
            if (detalle.LstResumen->item(i)->text().startsWith(QStringLiteral("Clase 2, créditos")))
                detalle.LstResumen->setCurrentRow(i);
        detalle.BtnVerClick();
        ok &= Save(&detalle, QDir(outDir).filePath(QStringLiteral("summary-detail.png")));
    }
    return ok ? 0 : 1;
}
