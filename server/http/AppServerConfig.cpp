/*
 * Builds the application server's settings from an INI file and environment variables, and stops
 * with an exception at the first value it cannot accept. LoadAppServerConfig starts from the
 * defaults of AppServerConfig and overlays what is given. Its order matters: the certificate pair
 * is checked before the listening address, and the database is chosen before its user, password
 * and companion file are filled in. The other functions turn the loaded settings into the
 * connection for the server's own tables and restrict the rights of a file on disk. Bad settings
 * raise EDatabaseError, while a file that cannot be created raises EInOutError.
 */
#include "server/http/AppServerConfig.h"

#include "util/Exceptions.h"
#include "util/SuiteRoot.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>

#include <QDir>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelvar::server {

namespace {

// Callers rely on this not returning: the code after each call goes on as if the value were valid.
[[noreturn]] void Invalid(const QString& message) {
    throw util::EDatabaseError(message);
}

QString Env(const char* name) {
    return qEnvironmentVariable(name);
}

// Both bounds are inclusive and surrounding spaces are ignored. For a port between 0 and 65535,
// "70000" is out of range and "8.5" fails as a whole number; both end in the same message, which
// names the key.
long long Number(const QString& text, const QString& key, long long low, long long high) {
    bool ok = false;
    const long long n = text.trimmed().toLongLong(&ok);
    if (!ok || n < low || n > high)
        Invalid(QStringLiteral("Valor no válido para %1: '%2' (entre %3 y %4).").arg(key, text).arg(low).arg(high));
    return n;
}

// The password file must be a regular file that only its owner can read or write.
QString ReadOwnerOnlyFile(const QString& path) {
#ifndef _WIN32
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        Invalid(QStringLiteral("No se encontró el archivo de la contraseña de la base: %1").arg(path));
    // Any group or other permission bit is refused, so modes 600 and 400 pass and 640 does not.
    // The owner must be the effective user of this process. Windows builds leave these checks out.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 || st.st_uid != ::geteuid())
        Invalid(QStringLiteral("El archivo de la contraseña de la base %1 debe ser del usuario del servidor y "
                               "legible sólo por él (chmod 600).")
                    .arg(path));
#endif
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        Invalid(QStringLiteral("No se pudo leer el archivo de la contraseña de la base: %1").arg(path));
    // Line ends at the end of the file are cut off, as editors add them; spaces are kept as part
    // of the password.
    QByteArray bytes = f.readAll();
    while (bytes.endsWith('\n') || bytes.endsWith('\r')) bytes.chop(1);
    QString password = QString::fromUtf8(bytes);
    // Overwrites the raw bytes once decoded; the returned string still holds the password.
    bytes.fill('\0');
    return password;
}

}  // namespace

QString DefaultConfigFile() {
    return util::SuitePath(QStringLiteral("Version/AppServer.ini"));
}

// Other drivers share the main connection with its credentials. For SQLite a fresh set of
// parameters carries just the driver and the file, so no user or password is copied over.
data::ConnectionParams ServerStoreParams(const AppServerConfig& config) {
    if (config.database.DriverID != data::kDriverSQLite) return config.database;
    data::ConnectionParams p;
    p.DriverID = data::kDriverSQLite;
    p.Database = config.serverFile;
    return p;
}

// The call has to come before SQLite opens the file because closing any descriptor of a file drops
// the POSIX locks the process holds on it.
void MakeOwnerOnlyFile(const QString& path) {
#ifndef _WIN32
    const QByteArray native = QFile::encodeName(path);
    // The mode given here counts only for a newly created file, hence the fchmod below for one
    // that already exists. Without O_TRUNC the existing contents stay.
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        throw util::EInOutError(QStringLiteral("No se pudo crear el archivo del servidor de aplicaciones %1: %2")
                                    .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // The result is kept so that the descriptor is closed before a failure is thrown.
    const bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    ::close(fd);
    if (!ok)
        throw util::EInOutError(QStringLiteral("No se pudo dejar el archivo %1 legible sólo por su dueño.").arg(path));
    // These companions may not exist, so the result is ignored.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
        (void)::chmod((native + suffix).constData(), S_IRUSR | S_IWUSR);
#else
    // ReadWrite creates a missing file and keeps the contents of an existing one; the rights are
    // not changed on this platform.
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        throw util::EInOutError(
            QStringLiteral("No se pudo crear el archivo del servidor de aplicaciones %1").arg(path));
#endif
}

// QHostAddress parses literal addresses and does no name lookup, so any host name but "localhost"
// gives a null address and false.
bool IsLoopbackAddress(const QString& address) {
    if (address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress a(address);
    return !a.isNull() && a.isLoopback();
}

AppServerConfig LoadAppServerConfig(const QString& file, bool fileMustExist) {
    if (fileMustExist && !QFileInfo::exists(file))
        Invalid(QStringLiteral("No existe el archivo de configuración %1").arg(file));
    QSettings ini(file, QSettings::IniFormat);
    AppServerConfig c;
    // An environment variable that is empty counts as not set and the file's value is used. A null
    // env marks a setting that only the file can give. An empty result means neither has it.
    auto take = [&](const char* key, const char* env) {
        const QString fromEnv = env ? Env(env) : QString();
        if (!fromEnv.isEmpty()) return fromEnv;
        return ini.value(QString::fromLatin1(key)).toString();
    };
    // The fallback is returned without a range check; only given text goes through Number.
    auto number = [&](const char* key, const char* env, long long fallback, long long low, long long high) {
        const QString text = take(key, env);
        return text.isEmpty() ? fallback : Number(text, QString::fromLatin1(key), low, high);
    };

    if (ini.contains(QStringLiteral("base/clave")) || ini.contains(QStringLiteral("base/password")))
        Invalid(
            QStringLiteral("El archivo de configuración no debe guardar la contraseña de la base: use "
                           "ZELVAR_APPSERVER_DB_PASSWORD o archivo_clave."));

    if (const QString a = take("servidor/direccion", "ZELVAR_APPSERVER_ADDRESS"); !a.isEmpty()) c.address = a.trimmed();
    c.port = int(number("servidor/puerto", "ZELVAR_APPSERVER_PORT", c.port, 0, 65535));
    c.threads = int(number("servidor/hilos", "ZELVAR_APPSERVER_THREADS", c.threads, 1, 256));
    c.certificateFile = take("servidor/certificado", "ZELVAR_APPSERVER_CERT");
    c.privateKeyFile = take("servidor/clave_privada", "ZELVAR_APPSERVER_KEY");
    c.maxConnections = int(number("servidor/max_conexiones", nullptr, c.maxConnections, 1, 100000));
    c.maxConnectionsPerAddress =
        int(number("servidor/max_conexiones_por_direccion", nullptr, c.maxConnectionsPerAddress, 1, 100000));
    c.maxBodyBytes = size_t(number("servidor/max_cuerpo", nullptr, (long long)c.maxBodyBytes, 1024, 1LL << 30));
    c.maxHeaderBytes = size_t(number("servidor/max_cabeceras", nullptr, (long long)c.maxHeaderBytes, 1024, 1LL << 20));
    c.idleSeconds = int(number("servidor/inactividad_segundos", nullptr, c.idleSeconds, 1, 3600));
    // These four rates are doubles, but number works with whole numbers, so their fallbacks are
    // written out here. They repeat the defaults in the header, and a change to one must be made
    // in both.
    c.requestsPerSecond = double(number("servidor/peticiones_por_segundo", nullptr, 500, 1, 1000000));
    c.burst = double(number("servidor/rafaga", nullptr, 1000, 1, 10000000));
    c.signInsPerSecond = double(number("servidor/inicios_por_segundo", nullptr, 10, 1, 100000));
    c.signInBurst = double(number("servidor/rafaga_inicios", nullptr, 50, 1, 1000000));
    c.rowsPerPage = int(number("servidor/filas_por_pagina", nullptr, c.rowsPerPage, 1, 10000000));
    c.sessionMinutes = int(number("servidor/sesion_minutos", nullptr, c.sessionMinutes, 1, 60 * 24 * 30));
    c.summaryJobs = int(number("servidor/conexiones_resumen", nullptr, c.summaryJobs, 0, 64));
    c.shutdownGraceSeconds = int(number("servidor/espera_cierre_segundos", nullptr, c.shutdownGraceSeconds, 0, 3600));

    c.outputFolder = take("servidor/carpeta_salida", "ZELVAR_APPSERVER_OUTPUT");
    if (c.outputFolder.isEmpty()) c.outputFolder = util::SuitePath(QStringLiteral("Salida"));

    // Exactly one of the two being empty is the error. Past this point Tls(), which looks at the
    // certificate alone, speaks for both files.
    if (c.certificateFile.isEmpty() != c.privateKeyFile.isEmpty())
        Invalid(QStringLiteral("Para TLS se necesitan el certificado y la clave privada."));
    if (!c.Tls() && !IsLoopbackAddress(c.address))
        Invalid(QStringLiteral("Sin TLS el servidor sólo escucha en 127.0.0.1: configure certificado y "
                               "clave_privada para escuchar en %1.")
                    .arg(c.address));

    const QString url = take("base/url", "ZELVAR_APPSERVER_DB");
    const QString alias = take("base/alias", "ZELVAR_APPSERVER_ALIAS");
    // The URL wins when both are given, and the alias is then not loaded.
    if (!url.isEmpty())
        c.database = data::ParseConnectionUrl(url);
    else if (!alias.isEmpty())
        c.database = data::LoadConnectionAlias(alias);
    else
        Invalid(QStringLiteral("Falta la base de datos del servidor: base/url o base/alias en %1, o "
                               "ZELVAR_APPSERVER_DB.")
                    .arg(file));
    // Must follow the choice above, which replaces the whole database structure and would discard
    // the user name.
    if (const QString user = take("base/usuario", "ZELVAR_APPSERVER_DB_USER"); !user.isEmpty())
        c.database.UserName = user;

    if (const QString schema = take("base/esquema_servidor", "ZELVAR_APPSERVER_SCHEMA"); !schema.isEmpty())
        c.serverSchema = schema.trimmed();
    // One letter or underscore and up to 62 more characters, 63 in all. The default name passes
    // through the same check.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    if (!identifier.match(c.serverSchema).hasMatch())
        Invalid(QStringLiteral("Nombre de esquema no válido para esquema_servidor: '%1'.").arg(c.serverSchema));
    c.serverFile = take("base/archivo_servidor", "ZELVAR_APPSERVER_FILE");
    // A database at datos/suite.v2.sqlite gets suite.v2-servidor.sqlite in the same folder, since
    // completeBaseName drops only the last extension.
    if (c.serverFile.isEmpty() && c.database.DriverID == data::kDriverSQLite && !c.database.Database.isEmpty()) {
        const QFileInfo suite(c.database.Database);
        c.serverFile = suite.absoluteDir().filePath(suite.completeBaseName() + QStringLiteral("-servidor.sqlite"));
    }
    // Absolute paths are compared so that a relative and a full spelling of one path count as the
    // same file.
    if (c.database.DriverID == data::kDriverSQLite &&
        QFileInfo(c.serverFile).absoluteFilePath() == QFileInfo(c.database.Database).absoluteFilePath())
        Invalid(QStringLiteral("archivo_servidor debe ser un archivo distinto de la base de datos."));

    // The password variable comes first, and the password file is then neither opened nor checked.
    // With neither given, the password stays as the URL or alias left it.
    if (const QString password = Env("ZELVAR_APPSERVER_DB_PASSWORD"); !password.isEmpty())
        c.database.Password = password;
    else if (const QString passwordFile = take("base/archivo_clave", "ZELVAR_APPSERVER_DB_PASSWORD_FILE");
             !passwordFile.isEmpty())
        c.database.Password = ReadOwnerOnlyFile(passwordFile);
    return c;
}

}  // namespace zelvar::server
