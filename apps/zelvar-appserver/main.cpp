// zelvar-appserver: the module's providers and methods over HTTP.
#include "apps/zelvar-appserver/ConsoleOperations.h"
#include "apps/zelvar-appserver/ParallelSummaryShortcut.h"
#include "data/SDatabase.h"
#include "interface/ParallelSummary.h"
#include "server/http/AppServerConfig.h"
#include "server/http/HttpServer.h"
#include "server/http/RequestHandler.h"
#include "server/http/SessionStore.h"
#include "util/Exceptions.h"

#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <string>

#ifndef ZELVAR_VERSION
// Used when the build defines no version. Any replacement must also be a string literal, because
// --version joins it to its neighbours at compile time.
#define ZELVAR_VERSION "1.0"
#endif

#ifndef _WIN32
#include <termios.h>
#include <unistd.h>
#endif

namespace {

using namespace zelvar;

// The defaults quoted here are plain text, tied to nothing, so a change to an option or a default
// has to be repeated by hand.
const char kHelp[] =
    "zelvar-appserver [--config ARCHIVO] [--port N]\n"
    "zelvar-appserver [--config ARCHIVO] --add-user USUARIO\n"
    "zelvar-appserver [--config ARCHIVO] --schema-sql\n"
    "zelvar-appserver --version\n"
    "\n"
    "Atiende por HTTP, a clientes que iniciaron sesión, los proveedores del módulo\n"
    "(DtsPNmIncos, DtsPProceso, DtsPTemporal, DtsPGnDloge) y sus métodos (EjecutarSQL,\n"
    "DiviPol). Las sentencias de cada cliente se ejecutan como el usuario que inició sesión.\n"
    "\n"
    "  --config ARCHIVO  configuración (INI); por omisión <raíz>/Version/AppServer.ini\n"
    "  --port N          puerto de escucha (0: cualquiera libre); prevalece sobre la\n"
    "                    configuración\n"
    "  --add-user USUARIO  sólo SQLite: agrega o reemplaza un usuario del servidor (en el\n"
    "                    archivo propio del servidor); la contraseña se lee de la terminal\n"
    "                    sin eco, o como una línea de la entrada estándar\n"
    "  --schema-sql      muestra las sentencias que crean las tablas propias del servidor,\n"
    "                    para un administrador cuando la cuenta del servidor no puede crearlas\n"
    "  --version         muestra la versión\n"
    "\n"
    "Configuración (secciones [servidor] y [base]) y variables de entorno:\n"
    "  direccion / ZELVAR_APPSERVER_ADDRESS   por omisión 127.0.0.1; otra dirección\n"
    "                                         exige certificado y clave_privada (TLS)\n"
    "  puerto / ZELVAR_APPSERVER_PORT         por omisión 8611\n"
    "  url / ZELVAR_APPSERVER_DB              la base de datos (sqlite:RUTA, postgresql://...)\n"
    "  alias / ZELVAR_APPSERVER_ALIAS         o un alias de <raíz>/Version/Conexiones.ini\n"
    "  usuario / ZELVAR_APPSERVER_DB_USER     la cuenta propia del servidor en la base\n"
    "  esquema_servidor / ZELVAR_APPSERVER_SCHEMA  PostgreSQL: el esquema de las tablas\n"
    "                                         propias del servidor (zelvar_servidor)\n"
    "  archivo_servidor / ZELVAR_APPSERVER_FILE    SQLite: el archivo de las tablas propias\n"
    "                                         del servidor (<base>-servidor.sqlite)\n"
    "  ZELVAR_APPSERVER_DB_PASSWORD, o archivo_clave / ZELVAR_APPSERVER_DB_PASSWORD_FILE\n"
    "                                         (un archivo que sólo su dueño lee): su contraseña\n"
    "  certificado / ZELVAR_APPSERVER_CERT,   TLS: la cadena de certificados y la clave\n"
    "  clave_privada / ZELVAR_APPSERVER_KEY   privada (archivos PEM)\n"
    "  hilos / ZELVAR_APPSERVER_THREADS       hilos que atienden solicitudes\n"
    "  max_conexiones, max_conexiones_por_direccion, max_cuerpo, max_cabeceras,\n"
    "  inactividad_segundos, peticiones_por_segundo, rafaga, inicios_por_segundo,\n"
    "  rafaga_inicios, filas_por_pagina, sesion_minutos, espera_cierre_segundos: límites\n"
    "  (vea el README); conexiones_resumen: conexiones que leen las filas sumadas de una\n"
    "  exportación (por omisión los núcleos, máximo 8)\n"
    "  carpeta_salida / ZELVAR_APPSERVER_OUTPUT  la carpeta de los archivos que exporta la\n"
    "                                         consola web (por omisión <raíz>/Salida)\n"
    "\n"
    "La consola web (http://127.0.0.1:8611/consola) inicia sesión, ensaya y exporta una fecha,\n"
    "muestra el avance, el reporte de errores y el registro de exportaciones de la empresa.\n"
    "\n"
    "SIGINT o SIGTERM: deja de aceptar conexiones, termina las solicitudes en curso y sale.\n";

// Flushes after every line, so the notice that the server is listening appears at once even when
// output goes to a pipe and the process keeps running.
void Print(std::FILE* out, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    std::fflush(out);
}

// On a terminal it prompts and hides the typing; otherwise it silently takes one line of standard
// input. The prompt goes to stderr, which keeps it out of redirected output.
QString ReadPassword(const QString& prompt) {
#ifndef _WIN32
    if (::isatty(STDIN_FILENO)) {
        std::fputs(prompt.toLocal8Bit().constData(), stderr);
        termios saved{};
        // If the terminal's settings cannot be read there is nothing to restore later, so the echo
        // is left as it is.
        const bool hide = ::tcgetattr(STDIN_FILENO, &saved) == 0;
        if (hide) {
            termios hidden = saved;
            // Only the echo is switched off, on a copy, so line editing still works and the saved
            // settings can be put back unchanged.
            hidden.c_lflag &= ~tcflag_t(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
        }
        std::string line;
        std::getline(std::cin, line);
        if (hide) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed either, so the line is ended here.
        std::fputs("\n", stderr);
        return QString::fromLocal8Bit(line.c_str());
    }
#endif
    std::string line;
    std::getline(std::cin, line);
    // A line from a file with Windows line endings arrives as "abc" plus a carriage return, which
    // would otherwise become part of the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return QString::fromLocal8Bit(line.c_str());
}

// Returns the process's exit code: 0 when stored, 2 when the two entries differ. Database failures
// leave as exceptions and are printed by main.
int AddUser(const server::AppServerConfig& config, const QString& user) {
    const QString password = ReadPassword(QStringLiteral("Contraseña para %1: ").arg(user));
#ifndef _WIN32
    // The repeat is asked only on a terminal, where typing cannot be seen. Piped input supplies a
    // single line, and a second read would compare it with whatever follows.
    if (::isatty(STDIN_FILENO) && ReadPassword(QStringLiteral("Repita la contraseña: ")) != password) {
        Print(stderr, QStringLiteral("Las contraseñas no coinciden."));
        return 2;
    }
#endif
    if (config.database.DriverID != data::kDriverSQLite)
        throw util::EDatabaseError(QStringLiteral(
            "Los usuarios del servidor de aplicaciones sólo se guardan en SQLite; en esta base los usuarios "
            "son los de la base de datos."));
    // Comes before the database is opened, so the file is prepared before any password is stored.
    server::MakeOwnerOnlyFile(config.serverFile);
    data::SDatabase db(QStringLiteral("ZelvarAppServerUsers"));
    db.SetParams(server::ServerStoreParams(config));
    db.Open();
    server::SessionStore::AddUser(db, user, password);
    Print(stdout, QStringLiteral("Usuario %1 guardado.").arg(user.trimmed()));
    return 0;
}

}  // namespace

// Reads the options, then does one of three things: stores a user, prints the table statements or
// serves until stopped. Exit code 0 means success and 2 covers both bad arguments and failures.
int main(int argc, char** argv) {
    // The console's error reports are drawn as PDF pages; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A service has no runtime folder, and nothing is kept there: not worth a warning.
    static QtMessageHandler previous = nullptr;
    // A handler passed as a function pointer cannot capture, which is why the earlier handler sits
    // in a static variable. Until the assignment is done, or if there was none, messages go to
    // stderr.
    previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message.startsWith(QLatin1String("QStandardPaths: "))) return;
        if (previous)
            previous(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    });
    // Built after the platform variable is set, because Qt chooses its platform plugin in this
    // constructor.
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    QString configFile = server::DefaultConfigFile();
    // Tells the loader whether the path was named on the command line or is only the default.
    bool configGiven = false;
    QString addUser;
    bool schemaSql = false;
    // Minus one means not given. Zero cannot serve for that, since it is a valid request for any
    // free port.
    int port = -1;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the next argument and moves the index past it, so the loop does not read it as an
        // option. Whatever comes next is taken, even if it starts with dashes; if nothing follows,
        // the process exits with 2.
        auto value = [&](const QString& name) {
            if (i + 1 >= args.size()) {
                Print(stderr, QStringLiteral("Falta el valor de %1.").arg(name));
                std::exit(2);
            }
            return args[++i];
        };
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // Acts at once, so arguments after it are not examined, though an invalid one before
            // it has already ended the program.
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == QLatin1String("--version")) {
            std::fputs("zelvar-appserver " ZELVAR_VERSION "\n", stdout);
            return 0;
        } else if (a == QLatin1String("--schema-sql")) {
            schemaSql = true;
        } else if (a == QLatin1String("--config")) {
            configFile = value(a);
            configGiven = true;
        } else if (a == QLatin1String("--add-user")) {
            addUser = value(a);
        } else if (a == QLatin1String("--port")) {
            bool ok = false;
            port = value(a).toInt(&ok);
            // Text such as "80a" fails the conversion and 65536 fails the range; both are refused.
            if (!ok || port < 0 || port > 65535) {
                // The index has already moved on, so this prints the value and not the option's
                // name.
                Print(stderr, QStringLiteral("Puerto no válido: %1").arg(args[i]));
                return 2;
            }
        } else if (a.startsWith(QLatin1String("--password")) || a.startsWith(QLatin1String("--clave"))) {
            // The prefix test also catches forms such as --password=abc. The message does not
            // repeat the argument, as the one for unknown options does, so the password is not
            // printed.
            Print(stderr, QStringLiteral("La contraseña no se acepta como argumento: use ZELVAR_APPSERVER_DB_PASSWORD "
                                         "o archivo_clave."));
            return 2;
        } else {
            Print(stderr, QStringLiteral("Opción desconocida: %1 (vea --help)").arg(a));
            return 2;
        }
    }

    try {
        server::AppServerConfig config = server::LoadAppServerConfig(configFile, configGiven);
        // Applied before the handler and the server are built, so both are given the final port.
        if (port >= 0) config.port = port;
        // Adding a user wins over --schema-sql if both are given, and no server is started.
        if (!addUser.isEmpty()) return AddUser(config, addUser);
        if (schemaSql) {
            const bool pg = config.database.DriverID == data::kDriverPostgreSQL;
            for (const QString& statement :
                 server::ServerTableStatements(config.database.DriverID, pg ? config.serverSchema : QString()))
                Print(stdout, statement + u';');
            return 0;
        }

        // Declared after the configuration and therefore destroyed before it, which the console
        // backend held by this handler relies on.
        server::RequestHandler handler(config);
        // Zero or less in the configuration means the interface's default. The same number serves
        // client summaries and console exports.
        const int jobs = config.summaryJobs > 0 ? config.summaryJobs : interface::DefaultJobs();
        // Both hooks are installed before the server listens, so the first request already finds
        // them.
        handler.SetProviderShortcut(appserver::ParallelSummaryShortcut(jobs));
        handler.SetConsoleBackend(appserver::MakeConsoleOperations(config, jobs));
        handler.Prepare();
        server::HttpServer http(config, handler);
        http.Listen();
        // Printed after Listen and with the server's own port, because a configured port of 0 does
        // not say which one was taken.
        Print(stdout, QStringLiteral("zelvar-appserver escuchando en %1://%2:%3 (base %4)")
                          .arg(config.Tls() ? QStringLiteral("https") : QStringLiteral("http"), config.address)
                          .arg(http.Port())
                          .arg(config.database.Describe()));
        http.Run();
        handler.ReleaseThread();
        Print(stdout, QStringLiteral("zelvar-appserver detenido."));
        return 0;
    } catch (const util::Exception& e) {
        // Caught ahead of the standard exceptions to print its own message text, with no
        // conversion from local bytes.
        Print(stderr, e.Message());
    } catch (const std::exception& e) {
        Print(stderr, QString::fromLocal8Bit(e.what()));
    }
    // Reached only after an exception was caught and printed.
    return 2;
}
