#pragma once
// What zelvar-appserver is told: a settings file (INI) and the environment, which
// wins. The database password never comes from an argument or from the settings file:
// ZELVAR_APPSERVER_DB_PASSWORD, or a file that only its owner can read.
//
//   [servidor]  direccion=127.0.0.1  puerto=8611  hilos=8  certificado=  clave_privada=
//               max_conexiones=512  max_cuerpo=1048576  max_cabeceras=16384
//               inactividad_segundos=30  peticiones_por_segundo=500  rafaga=1000
//               inicios_por_segundo=10  rafaga_inicios=50  filas_por_pagina=20000  sesion_minutos=480
//               espera_cierre_segundos=30  max_conexiones_por_direccion=64  conexiones_resumen=0
//               carpeta_salida=
//   [base]      alias=  url=  usuario=  archivo_clave=  esquema_servidor=zelvar_servidor
//               archivo_servidor=
#include "data/ConnectionSettings.h"

#include <QString>
#include <cstddef>

namespace zelvar::server {

struct AppServerConfig {
    QString address = QStringLiteral("127.0.0.1");
    int port = 8611;
    int threads = 8;
    QString certificateFile;  // TLS: both files, or neither
    QString privateKeyFile;
    int maxConnections = 512;
    int maxConnectionsPerAddress = 64;
    size_t maxBodyBytes = 1024 * 1024;
    size_t maxHeaderBytes = 16 * 1024;
    int idleSeconds = 30;
    double requestsPerSecond = 500;  // per session, or per address before sign-in
    double burst = 1000;
    double signInsPerSecond = 10;  // per address: slows down password guessing
    double signInBurst = 50;
    int rowsPerPage = 20000;
    int sessionMinutes = 480;
    int shutdownGraceSeconds = 30;
    int summaryJobs = 0;              // connections that read the summed rows of one export; 0: the cores, at most 8
    data::ConnectionParams database;  // with the password, once loaded
    // Where the server keeps its own tables: a schema of the database (PostgreSQL), or a
    // file of its own beside the database (SQLite; by default <name>-servidor.sqlite).
    QString serverSchema = QStringLiteral("zelvar_servidor");
    QString serverFile;
    // Where the web console writes the files it exports; by default <suite root>/Salida.
    QString outputFolder;

    bool Tls() const { return !certificateFile.isEmpty(); }
};

// <suite root>/Version/AppServer.ini
QString DefaultConfigFile();

// Reads the file (missing is fine when it is the default one) and then the
// environment: ZELVAR_APPSERVER_ADDRESS, _PORT, _THREADS, _CERT, _KEY, _DB (URL),
// _ALIAS, _DB_USER, _DB_PASSWORD, _DB_PASSWORD_FILE. Raises util::Exception in Spanish
// for a value that is not valid, a password file readable by others, or a listening
// address other than loopback without TLS.
AppServerConfig LoadAppServerConfig(const QString& file, bool fileMustExist);

// The connection to the server's own tables: the SQLite file of its own, or the database.
data::ConnectionParams ServerStoreParams(const AppServerConfig& config);

// Creates the file readable and writable by its owner only, or takes those rights from
// an existing one and from its -wal and -shm files; SQLite gives new -wal and -shm files
// the rights of the database file. Only before the process opens the file as a database.
void MakeOwnerOnlyFile(const QString& path);

// True for 127.0.0.0/8, ::1 and "localhost".
bool IsLoopbackAddress(const QString& address);

}  // namespace zelvar::server
