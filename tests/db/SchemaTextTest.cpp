// The schema texts of every database kind, and how they are cut into statements.
#include "db/Schema.h"
#include "db/SchemaScript.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QRegularExpression>

namespace zelvar::db {
namespace {

const QStringList kKinds = {"SQLITE", "PG", "MSSQL", "ORA"};

// Table -> "COLUMN TYPE" of each column, upper-cased, as one kind declares them.
QMap<QString, QStringList> DeclaredColumns(const QString& kind) {
    QMap<QString, QStringList> tables;
    static const QRegularExpression createTable(QStringLiteral(R"(^CREATE TABLE (\w+) \((.*)\)$)"),
                                                QRegularExpression::DotMatchesEverythingOption);
    for (const QString& statement : SchemaStatements(kind)) {
        const auto match = createTable.match(statement);
        if (!match.hasMatch()) continue;
        QStringList columns;
        for (const QString& line : match.captured(2).split(QLatin1Char('\n'))) {
            const QStringList words = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.size() < 2 || words[0] == QLatin1String("CONSTRAINT") || words[0].startsWith(QLatin1String("--")))
                continue;
            QString type = words[1].toUpper();
            if (type.endsWith(QLatin1Char(','))) type.chop(1);
            columns.append(words[0].toUpper() + QLatin1Char(' ') + type);
        }
        tables.insert(match.captured(1).toUpper(), columns);
    }
    return tables;
}

QStringList Names(const QStringList& columns) {
    QStringList names;
    for (const QString& column : columns) names.append(column.section(QLatin1Char(' '), 0, 0));
    return names;
}

TEST(SchemaText, EveryKindDeclaresTheSameTablesAndColumnsInTheSameOrder) {
    const auto reference = DeclaredColumns(QStringLiteral("SQLITE"));
    QStringList expectedTables;
    for (const QString& table : ModuleTables()) expectedTables.append(table.toUpper());
    expectedTables.sort();
    EXPECT_EQ(reference.keys(), expectedTables);

    for (const QString& kind : kKinds) {
        const auto tables = DeclaredColumns(kind);
        ASSERT_EQ(tables.keys(), reference.keys()) << kind.toStdString();
        for (auto it = reference.begin(); it != reference.end(); ++it)
            EXPECT_EQ(Names(tables.value(it.key())), Names(it.value()))
                << kind.toStdString() << " " << it.key().toStdString();
    }
}

TEST(SchemaText, AmountsAndTextSizesAgreeAcrossKinds) {
    for (const QString& kind : kKinds) {
        const auto tables = DeclaredColumns(kind);
        const QString varchar = kind == QLatin1String("ORA") ? QStringLiteral("VARCHAR2") : QStringLiteral("VARCHAR");
        const QString numeric = kind == QLatin1String("ORA") ? QStringLiteral("NUMBER") : QStringLiteral("NUMERIC");
        SCOPED_TRACE(kind.toStdString());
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
    for (const QString& kind : kKinds)
        EXPECT_EQ(Names(DeclaredColumns(kind)["GN_CORMT"]), (QStringList{"COD_EMPR", "NOM_TABL", "RMT_MAXI"}))
            << kind.toStdString();
}

TEST(SchemaText, KindIsMatchedWithoutRegardToCaseAndUnknownKindsAreRefused) {
    EXPECT_EQ(SchemaSql(QStringLiteral("pg")), SchemaSql(QStringLiteral("PG")));
    try {
        SchemaSql(QStringLiteral("QMYSQL"));
        FAIL() << "an unknown kind was accepted";
    } catch (const util::EDatabaseError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("QMYSQL"))) << e.what();
    }
}

TEST(SchemaText, QtDriverNamesMapToKinds) {
    EXPECT_EQ(DriverKindOfQtDriver(QStringLiteral("QSQLITE")), QStringLiteral("SQLITE"));
    EXPECT_EQ(DriverKindOfQtDriver(QStringLiteral("QPSQL")), QStringLiteral("PG"));
    EXPECT_EQ(DriverKindOfQtDriver(QStringLiteral("QODBC")), QStringLiteral("MSSQL"));
    EXPECT_EQ(DriverKindOfQtDriver(QStringLiteral("QOCI")), QStringLiteral("ORA"));
    EXPECT_EQ(DriverKindOfQtDriver(QStringLiteral("QMYSQL")), QString());
}

struct SplitCase {
    const char* name;
    const char* script;
    bool slashBlocks;
    QStringList statements;
};

class ScriptSplitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ScriptSplitting, CutsStatementsAtTheirEnds) {
    EXPECT_EQ(SplitSqlScript(QString::fromUtf8(GetParam().script), GetParam().slashBlocks), GetParam().statements);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptSplitting,
    ::testing::Values(
        SplitCase{"PlainStatementsLoseTheirSemicolon",
                  "CREATE TABLE A (\n  X INTEGER\n);\nDROP TABLE B;\n",
                  false,
                  {"CREATE TABLE A (\n  X INTEGER\n)", "DROP TABLE B"}},
        SplitCase{"CommentLinesAndBlankLinesAreDropped",
                  "-- heading; with a semicolon\n\nDROP TABLE A;\n  -- x\n",
                  false,
                  {"DROP TABLE A"}},
        SplitCase{"TriggerBodyRunsToEnd",
                  "CREATE TRIGGER T AFTER INSERT ON A\nBEGIN\n  UPDATE A SET X = 1;\nEND;\nDROP TABLE B;",
                  false,
                  {"CREATE TRIGGER T AFTER INSERT ON A\nBEGIN\n  UPDATE A SET X = 1;\nEND;", "DROP TABLE B"}},
        SplitCase{
            "OracleBlocksRunToTheSlash",
            "BEGIN\n  NULL;\nEND;\n/\nCREATE OR REPLACE TRIGGER T\nBEGIN\n  :NEW.X := 1;\nEND;\n/\nDROP TABLE B;\n",
            true,
            {"BEGIN\n  NULL;\nEND;", "CREATE OR REPLACE TRIGGER T\nBEGIN\n  :NEW.X := 1;\nEND;", "DROP TABLE B"}},
        SplitCase{"LastStatementWithoutSemicolonIsKept",
                  "DROP TABLE A;\nDROP TABLE B\n",
                  false,
                  {"DROP TABLE A", "DROP TABLE B"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelvar::db
