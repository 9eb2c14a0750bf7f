// Every SQL Server and Oracle text of the product parsed by a real parser of the dialect
// (tests/dialects/check_sql.py), in one parser process per dialect.
#include "tests/dialects/ProductStatements.h"
#include "tests/support/TestDatabases.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

namespace zelvar::dialects {
namespace {

using data::DriverKind;

// One parameter set of the suite: the kind picks the statements to gather and the parser name
// picks who reads them, so the two must speak of the same dialect.
struct Dialect {
    DriverKind kind;
    const char* parserDialect;  // as check_sql.py names it
    // Texts the dialect refuses, so a parser that reads anything cannot pass the check.
    std::vector<const char*> refused;
};

// googletest finds this by argument-dependent lookup and prints the dialect's name in its
// messages; without it the parameter would show as raw bytes.
void PrintTo(const Dialect& d, std::ostream* os) {
    *os << d.parserDialect;
}

// Outcome of one checker run. When error is set the run stopped early and both lists are empty, so
// it must be tested before they are read.
struct Verdict {
    QString error;                                           // the checker did not run
    std::vector<std::pair<QString, QString>> failedOrigins;  // origin, text as parsed and message
    QStringList unused;
};

// Passes the texts through a JSON file in a temporary folder, runs the checker once on all of them
// and reads its JSON answer from standard output. The folder goes when the function returns, after
// the process has ended.
Verdict Check(const char* dialect, const QJsonArray& texts) {
    Verdict verdict;
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("texts.json"));
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(texts).toJson()) < 0) {
        verdict.error = QStringLiteral("cannot write ") + input;
        return verdict;
    }
    // Closing flushes the buffered text, so the child process finds the whole file.
    file.close();
    QProcess checker;
    checker.start(QStringLiteral(ZELVAR_SYSTEM_PYTHON),
                  {QStringLiteral(ZELVAR_CHECK_SQL), QString::fromLatin1(dialect), input});
    // The limit is five minutes (300000 ms). A process that never started also fails the wait, and
    // the exit code means something only after a normal exit, hence the order of the tests.
    if (!checker.waitForFinished(300000) || checker.exitStatus() != QProcess::NormalExit || checker.exitCode() != 0) {
        verdict.error = QStringLiteral("%1 %2 did not finish (run scripts/setup for sqlfluff and python3-sqlglot): %3")
                            .arg(QStringLiteral(ZELVAR_SYSTEM_PYTHON), QStringLiteral(ZELVAR_CHECK_SQL),
                                 QString::fromUtf8(checker.readAllStandardError()) + checker.errorString());
        return verdict;
    }
    // Output that is not a JSON object gives two empty lists and no error here. The test still
    // fails then, because it counts 0 refused texts where it expects some.
    const QJsonObject result = QJsonDocument::fromJson(checker.readAllStandardOutput()).object();
    for (const QJsonValue& f : result.value(QStringLiteral("failures")).toArray()) {
        const QJsonObject o = f.toObject();
        verdict.failedOrigins.emplace_back(o.value(QStringLiteral("origin")).toString(),
                                           o.value(QStringLiteral("text")).toString() + QStringLiteral("\n  ") +
                                               o.value(QStringLiteral("message")).toString());
    }
    for (const QJsonValue& u : result.value(QStringLiteral("unused")).toArray()) verdict.unused << u.toString();
    return verdict;
}

class ProductSqlParses : public ::testing::TestWithParam<Dialect> {
protected:
    void SetUp() override { testing::EnsureCoreApplication(); }
};

TEST_P(ProductSqlParses, EveryTextTheProductSendsParsesAndTheParserRefusesWhatTheDialectLacks) {
    const Dialect& d = GetParam();
    std::vector<SentStatement> statements;
    try {
        statements = ProductStatements(d.kind);
    } catch (const std::exception& e) {
        FAIL() << "cannot gather the statements: " << e.what();
    }

    // Each source of statements gives some: a trace that saw nothing would pass vacuously.
    QSet<QString> origins;
    // The part before the first colon names the source: "consecutivos: lectura" and "consecutivos:
    // insertar" both count as "consecutivos".
    for (const SentStatement& s : statements) origins.insert(s.origin.section(u':', 0, 0));
    // These names must match the origins given in ProductStatements.cpp letter for letter, accents
    // included. Sources that only some kinds have, such as the partial sums, are left out.
    for (const char* origin :
         {"detalle contable", "detalle sumado", "registro de errores", "registro de errores en caché",
          "limpieza del registro de errores", "banderas de proceso", "consecutivos", "registro de exportaciones",
          "servidor", "servidor y línea de comandos", "forma de proceso", "reporte de errores", "datos de demostración",
          "esquema"})
        EXPECT_TRUE(origins.contains(QString::fromUtf8(origin))) << "no statement of " << origin;

    QJsonArray texts;
    for (const SentStatement& s : statements)
        texts.append(QJsonObject{{QStringLiteral("origin"), s.origin},
                                 {QStringLiteral("text"), s.text},
                                 {QStringLiteral("bound"), s.bound}});
    // The shared origin tells the failures that are wanted from those of the product's own texts,
    // so no product statement may use it.
    const QString refusedOrigin = QStringLiteral("rechazado");
    for (const char* text : d.refused)
        texts.append(QJsonObject{{QStringLiteral("origin"), refusedOrigin},
                                 {QStringLiteral("text"), QString::fromUtf8(text)},
                                 {QStringLiteral("bound"), true}});

    const Verdict verdict = Check(d.parserDialect, texts);
    ASSERT_TRUE(verdict.error.isEmpty()) << verdict.error.toStdString();
    int refused = 0;
    for (const auto& [origin, failure] : verdict.failedOrigins) {
        if (origin == refusedOrigin)
            ++refused;
        else
            ADD_FAILURE() << origin.toStdString() << ":\n" << failure.toStdString();
    }
    // Each refused text has to come back as one failure: 5 for SQL Server, 4 for Oracle. A lower
    // count means the parser accepted one.
    EXPECT_EQ(refused, int(d.refused.size())) << "the parser read a text the dialect does not allow";
    EXPECT_TRUE(verdict.unused.isEmpty())
        << "parser exceptions no text needs any more: " << verdict.unused.join(QStringLiteral("; ")).toStdString();
}

// The last argument names each case after its parser, as in ".../tsql"; googletest accepts only
// letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    Dialects, ProductSqlParses,
    ::testing::Values(Dialect{DriverKind::SqlServer,
                              "tsql",
                              {"SELECT A.X || A.Y FROM T A", "SELECT X FROM T WHERE Y = ? LIMIT 1",
                               "SELECT X FROM T WHERE Y = ? FOR UPDATE", "INSERT INTO T (X) VALUES (?",
                               "SELECT X, COUNT(*) FROM T GROUP BY 1"}},
                      Dialect{DriverKind::Oracle,
                              "oracle",
                              {"SELECT X FROM T WHERE Y = ? FOR UPDAT", "UPDATE T SET X = ? WHERE",
                               "INSERT INTO T (X) VALUES (?", "SELECT X, COUNT(*) FROM T GROUP BY 1"}}),
    [](const ::testing::TestParamInfo<Dialect>& info) { return std::string(info.param.parserDialect); });

}  // namespace
}  // namespace zelvar::dialects
