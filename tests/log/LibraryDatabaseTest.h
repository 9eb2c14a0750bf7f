#pragma once
// A fresh database with the module's schema and a library instance whose own connection
// reaches it, for the tests of the log and of the bookkeeping services.
#include "data/SDatabase.h"
#include "data/SQuery.h"
#include "db/Schema.h"
#include "library/TDtmGnLibre.h"
#include "tests/support/Printers.h"
#include "tests/support/TestDatabases.h"

#include <memory>
#include <vector>

namespace zelvar::testing {

using Row = std::vector<util::Variant>;

inline std::vector<Row> Rows(data::SDatabase& db, const QString& sql) {
    data::SQuery query;
    query.SetConnection(&db);
    query.SQL() = QStringList{sql};
    query.Open();
    std::vector<Row> rows;
    for (query.First(); !query.Eof(); query.Next()) {
        Row row;
        for (int i = 0; i < query.FieldCount(); ++i) row.push_back(query.Fields()[i].AsVariant());
        rows.push_back(std::move(row));
    }
    return rows;
}

// An empty result and a stored null both come back as a null variant, so a caller cannot tell them
// apart.
inline util::Variant Scalar(data::SDatabase& db, const QString& sql) {
    const std::vector<Row> rows = Rows(db, sql);
    return rows.empty() || rows.front().empty() ? util::Variant::Null() : rows.front().front();
}

class LibraryDatabaseTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        db::CreateSchema(Db().SqlDatabase(), Db().Kind(),
                         OnSuiteSchema() ? db::SuiteSchema::Exact : db::SuiteSchema::Demo, !OnSuiteSchema());
        lib = std::make_unique<TDtmGnLibre>();
        lib->DBGnLibre.SetParams(Fresh().Params());
        lib->DBGnLibre.Open();
    }
    void TearDown() override {
        lib.reset();
        DatabaseTest::TearDown();
    }

    int Count(const QString& table, const QString& where = QStringLiteral("1 = 1")) {
        return Scalar(Db(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where)).AsInteger();
    }

    std::unique_ptr<TDtmGnLibre> lib;
};

}  // namespace zelvar::testing
