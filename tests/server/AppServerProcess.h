#pragma once
// zelvar-appserver run as a process on a loopback port of its own, and plain HTTP
// requests to it.
#include "data/ConnectionSettings.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QString>
#include <memory>

namespace zelvar::testing {

// The URL the server is given for the database (sqlite:PATH or postgresql://...).
QString DatabaseUrl(const data::ConnectionParams& params);

// Where the server started on params keeps its own tables: a schema of the test's own
// on PostgreSQL, the file beside the database on SQLite.
QString ServerSchema(const data::ConnectionParams& params);
data::ConnectionParams ServerStore(const data::ConnectionParams& params);
// Every row of the server's tables (GN_SESAP, and GN_USUAP on SQLite), in key order.
QByteArray ServerTablesDump(const data::ConnectionParams& params);
// Drops the server's schema of the test (PostgreSQL).
void DropServerSchema(const data::ConnectionParams& params);

class AppServerProcess {
public:
    // settings: extra lines of the [servidor] section ("filas_por_pagina=7").
    AppServerProcess(const data::ConnectionParams& db, const QStringList& settings = {});
    ~AppServerProcess();

    // false when it did not come up; Output() tells why. Port 0: any free one.
    bool Start(int port = 0);
    void Stop();       // SIGTERM, then wait
    void Terminate();  // SIGTERM only
    bool WaitFinished(int ms);
    int ExitCode() const;
    void Kill();
    int Port() const { return m_port; }
    QString BaseUrl() const { return QStringLiteral("%1://127.0.0.1:%2").arg(m_scheme).arg(m_port); }
    QByteArray Output();  // stdout and stderr so far

private:
    QString m_dir;
    QString m_config;
    data::ConnectionParams m_db;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
    int m_port = 0;
    QString m_scheme = QStringLiteral("http");
};

// Runs zelvar-appserver with the arguments and the database; returns exit code and output.
QPair<int, QByteArray> RunAppServer(const data::ConnectionParams& db, const QStringList& args,
                                    const QByteArray& input = {}, const QStringList& extraEnv = {});

struct HttpAnswer {
    int status = 0;  // 0: no answer
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray Header(const QByteArray& name) const;
};
HttpAnswer SendHttp(const QString& verb, const QString& url, const QByteArray& body = {},
                    const QList<QPair<QByteArray, QByteArray>>& headers = {});

}  // namespace zelvar::testing
