// The schema texts of every database kind, and how they are cut into statements.
#include "db/Schema.h"
#include "db/SchemaScript.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QRegularExpression>

namespace zelvar::db {
namespace {

using data::DriverKind;

// The CREATE statements of four database kinds are compared as text, without opening a database.
// DeclaredColumns cuts them into a map from table to columns, upper-cased so that spelling does
// not matter, and Names drops the types where only names and order count. SQLite serves as the
// reference for the other kinds, and types are compared separately because Oracle spells them
// differently. A kind missing from this array is not checked by any of the loops below.
const DriverKind kKinds[] = {DriverKind::SQLite, DriverKind::PostgreSQL, DriverKind::SqlServer, DriverKind::Oracle};

std::string Str(DriverKind kind) {
    return data::DriverKindLabel(kind).toStdString();
}

// Table -> "COLUMN TYPE" of each column, upper-cased, as one kind declares them.
QMap<QString, QStringList> DeclaredColumns(const QStringList& statements) {
    QMap<QString, QStringList> tables;
    // Anchored at both ends, so a statement such as CREATE INDEX is passed over, as is a table
    // with anything after its closing parenthesis. The dot must match line breaks because the
    // column list spans lines, and the greedy group runs to the last parenthesis, past those
    // inside types like VARCHAR(12).
    static const QRegularExpression createTable(QStringLiteral(R"(^CREATE TABLE (\w+) \((.*)\)$)"),
                                                QRegularExpression::DotMatchesEverythingOption);
    for (const QString& statement : statements) {
        const auto match = createTable.match(statement);
        if (!match.hasMatch()) continue;
        QStringList columns;
        // Relies on the scripts giving each column a line of its own and writing its type without
        // spaces: "VAL_TRAN NUMERIC(18,2) NOT NULL," yields "VAL_TRAN NUMERIC(18,2)", but
        // "NUMERIC(18, 2)" would be cut to "NUMERIC(18".
        for (const QString& line : match.captured(2).split(QLatin1Char('\n'))) {
            const QStringList words = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.size() < 2 || words[0] == QLatin1String("CONSTRAINT") || words[0].startsWith(QLatin1String("--")))
                continue;
            QString type = words[1].toUpper();
            // The comma sticks to the type only when nothing follows it, as in "COD_EMPR
            // INTEGER,". One inside the parentheses stays.
            if (type.endsWith(QLatin1Char(','))) type.chop(1);
            columns.append(words[0].toUpper() + QLatin1Char(' ') + type);
        }
        // A table declared twice would keep only its last declaration.
        tables.insert(match.captured(1).toUpper(), columns);
    }
    return tables;
}

QMap<QString, QStringList> DeclaredColumns(DriverKind kind) {
    return DeclaredColumns(SchemaStatements(kind));
}

QStringList Names(const QStringList& columns) {
    QStringList names;
    for (const QString& column : columns) names.append(column.section(QLatin1Char(' '), 0, 0));
    return names;
}

TEST(SchemaText, EveryKindDeclaresTheSameTablesAndColumnsInTheSameOrder) {
    const auto reference = DeclaredColumns(DriverKind::SQLite);
    QStringList expectedTables;
    for (const QString& table : ModuleTables()) expectedTables.append(table.toUpper());
    // The keys of a QMap come out in ascending order, so the expected names are sorted to match.
    expectedTables.sort();
    EXPECT_EQ(reference.keys(), expectedTables);

    for (const DriverKind kind : kKinds) {
        const auto tables = DeclaredColumns(kind);
        // Stops the test at the first kind whose tables differ, because looking up a missing table
        // below would just return an empty list and bury the cause in further failures.
        ASSERT_EQ(tables.keys(), reference.keys()) << Str(kind);
        for (auto it = reference.begin(); it != reference.end(); ++it)
            EXPECT_EQ(Names(tables.value(it.key())), Names(it.value())) << Str(kind) << " " << it.key().toStdString();
    }
}

// The suite's tables with exactly the module's columns: the same in every kind, each
// column one of the demo schema's, and none of the product's own tables.
TEST(SchemaText, TheSuiteSchemaIsTheDemoSchemaLessItsExtras) {
    QStringList suiteTables;
    for (const QString& table : SuiteTables()) suiteTables.append(table.toUpper());
    suiteTables.sort();
    const auto reference = DeclaredColumns(SuiteSchemaStatements(DriverKind::SQLite, SuiteSchema::Exact));
    EXPECT_EQ(reference.keys(), suiteTables);
    // Written out in full because comparing kinds with each other would not notice a column added
    // to or dropped from all of them. These are the columns that the digest in DemoDataTest.cpp
    // reads.
    EXPECT_EQ(Names(reference.value("NM_DNCMO")),
              (QStringList{"COD_EMPR", "COD_EMPL", "NRO_CONT", "COD_IPRO", "TIP_CONT", "COD_CUEN", "COD_CCOS",
                           "NAT_TRAN", "VAL_TRAN", "CAM_ADI3", "CAM_RELA", "COD_TERC", "FEC_PROC"}));
    for (const DriverKind kind : kKinds) {
        SCOPED_TRACE(Str(kind));
        const auto exact = DeclaredColumns(SuiteSchemaStatements(kind, SuiteSchema::Exact));
        const auto demo = DeclaredColumns(SuiteSchemaStatements(kind, SuiteSchema::Demo));
        ASSERT_EQ(exact.keys(), reference.keys());
        EXPECT_EQ(demo.keys(), reference.keys());
        // Names and order must equal the reference, while the demo schema only has to contain each
        // column, wherever it stands among its extras.
        for (auto it = exact.begin(); it != exact.end(); ++it) {
            EXPECT_EQ(Names(it.value()), Names(reference.value(it.key()))) << it.key().toStdString();
            for (const QString& column : Names(it.value()))
                EXPECT_TRUE(Names(demo.value(it.key())).contains(column)) << column.toStdString();
        }
        const auto own = DeclaredColumns(OwnTableStatements(kind));
        QStringList ownTables;
        for (const QString& table : OwnTables()) ownTables.append(table.toUpper());
        ownTables.sort();
        // The own tables are compared with their own list, apart from the suite's, so a table
        // moved from one set to the other without updating the lists fails.
        EXPECT_EQ(own.keys(), ownTables);
        for (const QString& statement : OwnTableStatements(kind))
            EXPECT_TRUE(statement.startsWith(QLatin1String("CREATE TABLE "))) << statement.toStdString();
    }
}

TEST(SchemaText, AmountsAndTextSizesAgreeAcrossKinds) {
    for (const DriverKind kind : kKinds) {
        const auto tables = DeclaredColumns(kind);
        // Only these two type names change for Oracle; sizes and CHAR(1) are expected alike in all
        // four kinds.
        const QString varchar = kind == DriverKind::Oracle ? QStringLiteral("VARCHAR2") : QStringLiteral("VARCHAR");
        const QString numeric = kind == DriverKind::Oracle ? QStringLiteral("NUMBER") : QStringLiteral("NUMERIC");
        SCOPED_TRACE(Str(kind));
        // The map is const, so indexing a table that is not there gives an empty list and fails
        // the check instead of adding an entry.
        EXPECT_TRUE(tables["NM_DNCMO"].contains("VAL_TRAN " + numeric + "(18,2)"))
            << tables["NM_DNCMO"].join(", ").toStdString();
        for (const auto& [table, column] :
             QList<std::pair<QString, QString>>{{"NM_DNCMO", "NRO_CONT " + varchar + "(12)"},
                                                {"NM_DNCMO", "COD_CUEN " + varchar + "(30)"},
                                                {"NM_DNCMO", "CAM_ADI3 " + varchar + "(20)"},
                                                {"BI_EMPLE", "NOM_EMPL " + varchar + "(25)"},
                                                {"BI_EMPLE", "APE_EMPL " + varchar + "(40)"},
                                                {"NM_CONTR", "COD_CARG " + varchar + "(6)"},
                                                {"NM_TNOMI", "NOM_TNOM " + varchar + "(40)"},
                                                {"GN_DLOGE", "COD_USUA " + varchar + "(8)"},
                                                {"GN_DLOGE", "COD_PROG " + varchar + "(8)"},
                                                {"GN_PROGR", "COD_PROG " + varchar + "(8)"},
                                                {"GN_PAISE", "NOM_PAIS " + varchar + "(40)"},
                                                {"NM_DNCMO", "TIP_CONT CHAR(1)"},
                                                {"NM_DNCMO", "NAT_TRAN CHAR(1)"},
                                                {"NM_CONTR", "IND_ACTI CHAR(1)"}})
            EXPECT_TRUE(tables[table].contains(column)) << table.toStdString() << ": " << column.toStdString();
    }
}

TEST(SchemaText, SequenceTableKeepsTheColumnOrderItsInsertReliesOn) {
    // The lists are compared in order, so swapping two columns fails even with the same names. An
    // insert that names no columns fills them by position and would put values in the wrong ones.
    for (const DriverKind kind : kKinds)
        EXPECT_EQ(Names(DeclaredColumns(kind)["GN_CORMT"]), (QStringList{"COD_EMPR", "NOM_TABL", "RMT_MAXI"}))
            << Str(kind);
}

}  // namespace
}  // namespace zelvar::db
