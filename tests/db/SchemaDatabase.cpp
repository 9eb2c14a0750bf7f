/*
 * Gives each database test a schema built in SetUp, plus helpers that turn SQL failures into test
 * failures. Scalar goes through Run, and the two date helpers make the values to bind: text on
 * SQLite, native types on the other kinds.
 */
#include "tests/db/SchemaDatabase.h"

#include "db/Schema.h"
#include "util/Exceptions.h"

#include <QDateTime>
#include <QSqlError>

namespace zelvar::db::testing {

void SchemaTest::SetUp() {
    DatabaseTest::SetUp();
    // The base SetUp may skip or fail without throwing, so its outcome is checked before the
    // database is used.
    if (IsSkipped() || HasFatalFailure()) return;
    try {
        CreateSchema(Db(), Kind());
    } catch (const util::Exception& e) {
        FAIL() << "cannot create the schema: " << e.what();
    }
}

QVariant SchemaTest::DateValue(const QDate& date) const {
    return IsSqlite() ? QVariant(date.toString(Qt::ISODate)) : QVariant(date);
}

QVariant SchemaTest::DateTimeValue(const QDateTime& moment) const {
    return IsSqlite() ? QVariant(moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant(moment);
}

QSqlQuery SchemaTest::Run(const QString& text, const QList<std::pair<QString, QVariant>>& values) {
    QSqlQuery query(Db());
    query.setForwardOnly(true);
    EXPECT_TRUE(query.prepare(text)) << text.toStdString() << "\n" << query.lastError().text().toStdString();
    for (const auto& [name, value] : values) query.bindValue(name, value);
    // A failure is recorded but does not end the test: the query still goes back to the caller.
    EXPECT_TRUE(query.exec()) << text.toStdString() << "\n" << query.lastError().text().toStdString();
    return query;
}

QVariant SchemaTest::Scalar(const QString& text, const QList<std::pair<QString, QVariant>>& values) {
    QSqlQuery query = Run(text, values);
    if (!query.next()) {
        ADD_FAILURE() << "no row from: " << text.toStdString();
        return {};
    }
    return query.value(0);
}

}  // namespace zelvar::db::testing
