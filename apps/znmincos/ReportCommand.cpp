// znmincos report: the error report of a log session as PDF; and the report of a run's
// errors for export --report.
#include "apps/znmincos/ReportCommand.h"

#include "apps/znmincos/CommandSupport.h"
#include "apps/znmincos/Commands.h"
#include "apps/znmincos/ConnectionChoice.h"
#include "data/SClientDataSet.h"
#include "data/SDCOMConnection.h"
#include "data/SDatabase.h"
#include "library/TDtmGnLibre.h"
#include "server/ServerServices.h"
#include "util/Exceptions.h"
#include "util/Format.h"
#include "util/OutputTarget.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

namespace zelvar::apps {

namespace {

// Looks at the raw arguments, since the kind of application object depends on them. The report
// command always draws pages; export does so with --report, as a separate word or with "=", and a
// longer name such as --reports does not match.
bool DrawsPages(int argc, char** argv) {
    if (argc < 2) return false;
    const QByteArray command = argv[1];
    if (command == "report") return true;
    if (command != "export") return false;
    for (int i = 2; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--report" || arg.startsWith("--report=")) return true;
    }
    return false;
}

// The same file, also through a link or another spelling of its path.
bool SameFile(const QString& a, const QString& b) {
    // Canonical paths resolve links but need files that exist. If either is missing, the cleaned
    // absolute paths are compared, so "out/../a.pdf" still equals "a.pdf".
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

}  // namespace

QString CommandLineUser(const Options& options) {
    if (!options.user.isEmpty()) return options.user;
    // The first variable that is not empty wins; with none set the name stays empty.
    for (const char* name : {"USER", "USERNAME", "LOGNAME"}) {
        const QString user = qEnvironmentVariable(name);
        if (!user.isEmpty()) return user;
    }
    return QString();
}

// Page drawing needs QGuiApplication for fonts and painting; other commands get the lighter core
// object. Qt keeps the reference to argc, so argc and argv must outlive the returned object.
std::unique_ptr<QCoreApplication> CreateApplication(int& argc, char** argv) {
    if (!DrawsPages(argc, argv)) return std::make_unique<QCoreApplication>(argc, argv);
    // Pages are drawn for a file, never shown: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A scheduled run has no runtime folder, and nothing is kept there: not worth a warning.
    static QtMessageHandler previous = nullptr;
    // Installed before the application is built, so that messages from its start-up are filtered
    // too. The lambda can capture nothing as a plain handler, which is why previous is static.
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.startsWith(QLatin1String("QStandardPaths: "))) return;
        if (previous)
            previous(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    });
    return std::make_unique<QGuiApplication>(argc, argv);
}

// Checks path against the kept files first, then reads the company's header row, and only then
// fills libre and generates the PDF. A refused path or an unknown company therefore leaves libre
// untouched.
int WriteErrorReport(TDtmGnLibre& libre, data::SDCOMConnection& server, int16_t company, int32_t session,
                     const QString& path, const QStringList& kept) {
    for (const QString& other : kept)
        if (!other.isEmpty() && SameFile(path, other))
            throw util::EInOutError(QStringLiteral("El reporte no puede reemplazar a %1.")
                                        .arg(QDir::toNativeSeparators(QFileInfo(other).absoluteFilePath())));
    data::SClientDataSet empre(QStringLiteral("QryGnEmpre"));
    empre.SetRemoteServer(&server);
    empre.SetProviderName(QStringLiteral("DtsPTemporal"));
    empre.SetCommandText(
        QStringLiteral("SELECT COD_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR, BMP_REPO "
                       "FROM GN_EMPRE WHERE COD_EMPR = :PSM_COD_EMPR"));
    empre.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetAsSmallInt(company);
    empre.Open();
    if (empre.IsEmpty()) throw util::EDatabaseError(QStringLiteral("Empresa %1 no existe").arg(company));

    libre.gSmCodigoEmpresa = company;
    libre.gStCodProg = QStringLiteral("ZNmIncos");
    libre.gStTituloRpt = QStringLiteral("Reporte de Errores Interfaz Contable Quadrel");
    libre.RptErrores.ExportFile = path;
    libre.GenerarRptError(session, empre, false);
    libre.RptErrores.ExportFile.clear();
    libre.RptErrores.SetQryGnEmpre(nullptr);  // empre ends here
    // Adds the errors in memory to the log rows: 3 and 2 give 5. A dataset in memory that was
    // never opened counts as 0.
    return (libre.CdsRptErrores.Active() ? libre.CdsRptErrores.RecordCount() : 0) + libre.QryGnDloge.RecordCount();
}

// Session and company are parsed before any connection is made, so bad numbers fail early with
// kExitFailure.
int RunReport(const Options& options) {
    int32_t session = 0;
    if (!util::TryStrToInt(options.session, session)) {
        Print(stderr, QStringLiteral("Sesión no válida: %1").arg(options.session));
        return kExitFailure;
    }
    int32_t company = 0;
    // The range is that of a positive int16_t, since the value is narrowed to one below; 40000
    // would turn into another company.
    if (!util::TryStrToInt(options.company, company) || company < 1 || company > 32767) {
        Print(stderr, QStringLiteral("Empresa no válida: %1").arg(options.company));
        return kExitFailure;
    }
    try {
        ConnectionChoice choice = ChooseConnection(options.alias, options.db, options.user);
        // SQLite normally creates a missing file on opening, which would turn a mistyped path into
        // an empty database.
        if (choice.params.DriverID == data::kDriverSQLite && !QFileInfo::exists(choice.params.Database))
            throw util::EDatabaseError(
                QStringLiteral("La base de datos %1 no existe.").arg(QDir::toNativeSeparators(choice.params.Database)));
        // The password has to be in the parameters before SetParams hands them to the database.
        SupplyPassword(choice.params);
        data::SDatabase database(QStringLiteral("DBZNmIncos"));
        database.SetParams(choice.params);
        database.Open();
        // Checked before the report is read: the open database and its journals among the refused.
        try {
            util::CheckOutputTarget(options.pdf);
        } catch (const util::EInOutError& e) {
            // Raised again with the report's context, for PrintFailure to show.
            throw util::EInOutError(QStringLiteral("No se pudo escribir el reporte. %1").arg(e.Message()));
        }
        data::SDCOMConnection server(QStringLiteral("DCOMCnction"));
        zelvar::server::ConnectInProcess(server, database);

        TDtmGnLibre libre;
        libre.InicLog();  // no errors in memory: the session's log rows only
        libre.gStCodUsua = CommandLineUser(options);
        libre.gStRptDefinicion = QStringLiteral("Sesión %1").arg(session);
        // A SQLite database is itself a file that the PDF could overwrite. For other drivers the
        // entry is empty, and WriteErrorReport skips empty entries.
        const QStringList kept{choice.params.DriverID == data::kDriverSQLite ? choice.params.Database : QString()};
        const int rows = WriteErrorReport(libre, server, int16_t(company), session, options.pdf, kept);
        const QString where = QDir::toNativeSeparators(QFileInfo(options.pdf).absoluteFilePath());
        if (rows == 0) {
            // The PDF has been generated even with no rows, so its path is still given.
            Print(stdout,
                  QStringLiteral("La sesión %1 no tiene errores registrados. Reporte: %2").arg(session).arg(where));
            return kExitOk;
        }
        Print(stdout, QStringLiteral("Reporte de errores de la sesión %1: %2 (%3 %4)")
                          .arg(session)
                          .arg(where)
                          .arg(rows)
                          .arg(rows == 1 ? QStringLiteral("fila") : QStringLiteral("filas")));
        // The report succeeded, but the exit code tells a calling script that the session has
        // errors.
        return kExitRowErrors;
    } catch (...) {
        return PrintFailure();
    }
}

}  // namespace zelvar::apps
