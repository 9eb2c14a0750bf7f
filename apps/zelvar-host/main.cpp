// zelvar-host: signs the user in and loads the payroll accounting interface module into
// its workspace, as the suite's host does.
#include "apps/zelvar-host/HostWindow.h"
#include "apps/zelvar-host/SignInDialog.h"
#include "framework/QtTexts.h"
#include "util/Format.h"
#include "util/SuiteRoot.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>

#ifndef ZELVAR_VERSION
// Used when the build defines no version; it reaches both --version and the clientVersion handed
// to the module.
#define ZELVAR_VERSION "1.0"
#endif

namespace {

// The options the application object takes for itself, and whether each takes a value:
// they are left to it, so the host's own options can be read before it exists.
bool IsToolkitOption(const QString& arg, bool& takesValue) {
    // Names are listed without dashes, since one or two leading dashes are stripped before the
    // lookup.
    static const QStringList withValue{QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
                                       QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
                                       QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
                                       QStringLiteral("qwindowtitle"),    QStringLiteral("session"),
                                       QStringLiteral("display"),         QStringLiteral("geometry"),
                                       QStringLiteral("style"),           QStringLiteral("stylesheet"),
                                       QStringLiteral("title"),           QStringLiteral("name"),
                                       QStringLiteral("qmljsdebugger")};
    static const QStringList flags{QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                                   QStringLiteral("dograb"), QStringLiteral("sync")};
    // A lone "-" and plain words are not options; takesValue then keeps what the caller put in it.
    if (!arg.startsWith(u'-') || arg.size() < 2) return false;
    QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    const qsizetype eq = name.indexOf(u'=');
    if (eq >= 0) name.truncate(eq);
    // With "-platform xcb" the value is the next argument, so takesValue is true. With
    // "--platform=xcb" the "=" is found at 8, the name is cut to "platform" and the next argument
    // is left alone.
    takesValue = eq < 0 && withValue.contains(name);
    return withValue.contains(name) || flags.contains(name);
}

// Returns the arguments without the toolkit's options and their values, and reports through
// platformGiven whether a platform option was among them. The original argv stays as it was, for
// QApplication to read later.
QStringList HostArguments(int argc, char* argv[], bool& platformGiven) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        bool takesValue = false;
        // The program name at index 0 is kept whatever it looks like, because the parser skips the
        // first entry.
        if (i > 0 && IsToolkitOption(arg, takesValue)) {
            platformGiven = platformGiven || arg.contains(QLatin1String("platform"));
            // Skips the separate value too; if it is missing at the end of the line, the index
            // merely passes argc and the loop ends.
            if (takesValue) ++i;
            continue;
        }
        arguments << arg;
    }
    return arguments;
}

// The application object aborts the process when it finds no screen; this says why instead.
bool HasScreen(bool platformGiven) {
    // Looks only for a chosen platform or a named display and opens neither, so a DISPLAY that
    // names a dead server still passes.
    return platformGiven || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The parser's own texts are English; the option it names is kept.
QString UsageErrorText(const QCommandLineParser& parser) {
    // The parser gives unknown names without dashes, so they are put back by length: "x" is shown
    // as "-x" and "foo" as "--foo".
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty())
        return QStringLiteral("Opción desconocida: %1%2 (vea --help)")
            .arg(unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), unknown.first());
    // Qt quotes the option in its message: "Missing value after '--user'." yields --user, and the
    // opening words choose the Spanish sentence. This depends on the English text, so no
    // translation may be installed before it runs. Other messages are shown whole.
    const QString error = parser.errorText();
    const QRegularExpressionMatch quoted = QRegularExpression(QStringLiteral("'([^']*)'")).match(error);
    const QString option = quoted.hasMatch() ? quoted.captured(1) : error;
    if (error.startsWith(QLatin1String("Missing value")))
        return QStringLiteral("Falta el valor de %1 (vea --help)").arg(option);
    if (error.startsWith(QLatin1String("Unexpected value")))
        return QStringLiteral("La opción %1 no lleva valor (vea --help)").arg(option);
    return QStringLiteral("Argumentos no válidos: %1 (vea --help)").arg(error);
}

}  // namespace

// Parses without a display, settles the session's values, and only then creates the QApplication,
// signs the user in and runs the window. Returns 2 for a wrong argument or company, and 1 when
// there is no screen or the sign-in is cancelled; otherwise the event loop's result.
int main(int argc, char* argv[]) {
    // Both are static settings and may be made before an application object exists; the parser's
    // version text uses them.
    QCoreApplication::setApplicationName(QStringLiteral("zelvar-host"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZELVAR_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Inicia la sesión y abre el módulo de la interfaz contable de la nómina (ZNmIncos) en un\n"
                       "espacio de trabajo. La contraseña sólo se pide en el diálogo de inicio de sesión."));
    // Qt's own --help and --version options describe themselves in English.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Muestra esta ayuda."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Muestra la versión del programa."));
    parser.addOptions({help, version});
    const QCommandLineOption connection(
        {QStringLiteral("c"), QStringLiteral("connection")},
        QStringLiteral("Conexión de Conexiones.ini o URL de la base (por omisión la última, o la base de "
                       "demostración)."),
        QStringLiteral("alias|url"));
    const QCommandLineOption user({QStringLiteral("u"), QStringLiteral("user")}, QStringLiteral("Usuario."),
                                  QStringLiteral("nombre"));
    const QCommandLineOption company({QStringLiteral("e"), QStringLiteral("company")},
                                     QStringLiteral("Código de la empresa (por omisión la última, o 1)."),
                                     QStringLiteral("n"));
    const QCommandLineOption protocol(QStringLiteral("protocol"),
                                      QStringLiteral("LOCAL (servidor dentro del módulo, por omisión) o HTTP."),
                                      QStringLiteral("nombre"), QStringLiteral("LOCAL"));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Servidor de aplicaciones (HTTP)."),
                                    QStringLiteral("url"));
    const QCommandLineOption params(QStringLiteral("params"), QStringLiteral("Parámetros de inicio del módulo."),
                                    QStringLiteral("texto"));
    const QCommandLineOption module(QStringLiteral("module"), QStringLiteral("Archivo de la biblioteca del módulo."),
                                    QStringLiteral("ruta"));
    const QCommandLineOption open(QStringLiteral("open"),
                                  QStringLiteral("Abre la interfaz contable en cuanto se inicia la sesión."));
    parser.addOptions({connection, user, company, protocol, server, params, module, open});
    // Read before any application object, which needs a display: a wrong option is told
    // without one.
    bool platformGiven = false;
    // Besides the arguments to parse, this call fills platformGiven, which HasScreen needs further
    // down.
    if (!parser.parse(HostArguments(argc, argv, platformGiven))) {
        std::fprintf(stderr, "zelvar-host: %s\n", UsageErrorText(parser).toLocal8Bit().constData());
        return 2;
    }
    if (parser.isSet(help) || parser.isSet(version)) {
        // A core application is enough to print texts, so help works without a screen. showHelp
        // and showVersion both end the process, so this block never falls through, and help wins
        // when both options are given.
        QCoreApplication app(argc, argv);
        // After parsing, whose English errors UsageErrorText reads: the help's "Uso:" and "Opciones:".
        zelvar::framework::InstallQtSpanishTexts();
        if (parser.isSet(help)) parser.showHelp(0);
        parser.showVersion();
    }

    using namespace zelvar::apps;
    // The last sign-in, else the demo database when there is one; arguments win.
    const RememberedSignIn remembered = LoadRememberedSignIn();
    const QString demo = zelvar::util::SuitePath(QStringLiteral("Datos/zelvar-demo.sqlite"));
    HostSession session;
    // The demo test below looks at the result, so an empty --connection also falls back to the
    // demo database, just as an empty remembered one does.
    session.connection = parser.isSet(connection) ? parser.value(connection) : remembered.connection;
    if (session.connection.isEmpty() && QFileInfo::exists(demo)) session.connection = QStringLiteral("sqlite:") + demo;
    session.user = parser.isSet(user) ? parser.value(user) : remembered.user;
    // Kept as text until checked, so a bad value remembered in the ini file is refused in the same
    // way as a bad argument.
    const QString companyText = parser.isSet(company)          ? parser.value(company)
                                : remembered.company.isEmpty() ? QStringLiteral("1")
                                                               : remembered.company;
    int32_t companyCode = 0;
    // 32767 is the largest int16_t. Without this limit 40000 would become -25536 in the cast
    // below.
    if (!zelvar::util::TryStrToInt(companyText, companyCode) || companyCode < 1 || companyCode > 32767) {
        std::fprintf(stderr, "zelvar-host: %s\n",
                     QStringLiteral("Empresa no válida: %1").arg(companyText).toLocal8Bit().constData());
        return 2;
    }
    session.company = int16_t(companyCode);
    // Has to precede the QApplication, and follows the argument checks so that a wrong option or
    // company is reported even without a screen.
    if (!HasScreen(platformGiven)) {
        std::fprintf(stderr, "zelvar-host: %s\n",
                     QStringLiteral("No hay pantalla: defina DISPLAY (o QT_QPA_PLATFORM).").toLocal8Bit().constData());
        return 1;
    }

    // Receives the full argument list, including the toolkit options that HostArguments left out
    // for the parser.
    QApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Zelvar"));
    zelvar::framework::InstallQtSpanishTexts();
    // Gives "LOCAL" when the option is absent, from the default declared with it; server and
    // params have no default and come out empty.
    session.protocolo = parser.value(protocol);
    session.server = parser.value(server);
    session.startupParameters = parser.value(params);
    session.clientVersion = QApplication::applicationVersion();
    session.clientDate = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));

    SignInDialog signIn(session);
    // Cancelling leaves before RememberSignIn, so the previous sign-in stays stored.
    if (signIn.exec() != QDialog::Accepted) return 1;
    HostSession signedIn = signIn.TakeSession();
    // Must come before the session is moved into the window on the next statement, which may leave
    // its strings empty.
    RememberSignIn(signedIn);

    // Without --module the path is empty and ModuleLibrary uses its default. The window is
    // declared after app, so it is destroyed first, while the application still exists.
    HostWindow window(std::move(signedIn), std::make_unique<ModuleLibrary>(parser.value(module)));
    window.show();
    // Queued so that the window is shown and the event loop is running before the module loads;
    // the window as context drops the call if it is gone by then.
    if (parser.isSet(open)) QTimer::singleShot(0, &window, [&window] { window.OpenInterface(); });
    return QApplication::exec();
}
