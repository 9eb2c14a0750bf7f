// The schema texts of every database kind, and how they are cut into statements.
#include "db/Schema.h"
#include "db/SchemaScript.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QRegularExpression>

namespace zelvar::db {
namespace {

using data::DriverKind;

// The loops below cover just the kinds in this list, so a new kind has to be added here to be
// checked.
const DriverKind kKinds[] = {DriverKind::SQLite, DriverKind::PostgreSQL, DriverKind::SqlServer, DriverKind::Oracle};

std::string Str(DriverKind kind) {
    return data::DriverKindLabel(kind).toStdString();
}

// Table -> "COLUMN TYPE" of each column, upper-cased, as one kind declares them.
QMap<QString, QStringList> DeclaredColumns(DriverKind kind) {
    QMap<QString, QStringList> tables;
    // The dot has to match line breaks because a table body spans several lines. The anchors make
    // the whole statement match, from CREATE TABLE to the closing parenthesis; a statement of
    // another sort is skipped.
    static const QRegularExpression createTable(QStringLiteral(R"(^CREATE TABLE (\w+) \((.*)\)$)"),
                                                QRegularExpression::DotMatchesEverythingOption);
    for (const QString& statement : SchemaStatements(kind)) {
        const auto match = createTable.match(statement);
        if (!match.hasMatch()) continue;
        QStringList columns;
        for (const QString& line : match.captured(2).split(QLatin1Char('\n'))) {
            const QStringList words = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            // A column needs at least a name and a type. Constraint lines and SQL comments are
            // dropped so that they do not count as columns.
            if (words.size() < 2 || words[0] == QLatin1String("CONSTRAINT") || words[0].startsWith(QLatin1String("--")))
                continue;
            // The type is the second word alone: "VAL_TRAN NUMERIC(18,2) NOT NULL," gives
            // "VAL_TRAN NUMERIC(18,2)". A type written with a space inside, as in "NUMERIC(18,
            // 2)", would be cut at that space.
            QString type = words[1].toUpper();
            if (type.endsWith(QLatin1Char(','))) type.chop(1);
            columns.append(words[0].toUpper() + QLatin1Char(' ') + type);
        }
        tables.insert(match.captured(1).toUpper(), columns);
    }
    return tables;
}

// Keeps the part before the first space, so the kinds can be compared by name and order while
// their types differ.
QStringList Names(const QStringList& columns) {
    QStringList names;
    for (const QString& column : columns) names.append(column.section(QLatin1Char(' '), 0, 0));
    return names;
}

TEST(SchemaText, EveryKindDeclaresTheSameTablesAndColumnsInTheSameOrder) {
    const auto reference = DeclaredColumns(DriverKind::SQLite);
    QStringList expectedTables;
    for (const QString& table : ModuleTables()) expectedTables.append(table.toUpper());
    // QMap returns its keys in ascending order, so the expected names are sorted to match.
    expectedTables.sort();
    EXPECT_EQ(reference.keys(), expectedTables);

    for (const DriverKind kind : kKinds) {
        const auto tables = DeclaredColumns(kind);
        // Stops at a kind with other tables; the lookups below would otherwise compare against
        // empty lists.
        ASSERT_EQ(tables.keys(), reference.keys()) << Str(kind);
        for (auto it = reference.begin(); it != reference.end(); ++it)
            EXPECT_EQ(Names(tables.value(it.key())), Names(it.value())) << Str(kind) << " " << it.key().toStdString();
    }
}

TEST(SchemaText, AmountsAndTextSizesAgreeAcrossKinds) {
    for (const DriverKind kind : kKinds) {
        const auto tables = DeclaredColumns(kind);
        // Oracle spells these two types its own way, while lengths and precision must be the same
        // for all four kinds.
        const QString varchar = kind == DriverKind::Oracle ? QStringLiteral("VARCHAR2") : QStringLiteral("VARCHAR");
        const QString numeric = kind == DriverKind::Oracle ? QStringLiteral("NUMBER") : QStringLiteral("NUMERIC");
        SCOPED_TRACE(Str(kind));
        // The list must hold the whole string, so a wider column such as NUMERIC(20,2) fails as
        // well as a missing one.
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

// Compares complete ordered lists, so a column that is added, moved or renamed fails here,
// whatever its type.
TEST(SchemaText, SequenceTableKeepsTheColumnOrderItsInsertReliesOn) {
    for (const DriverKind kind : kKinds)
        EXPECT_EQ(Names(DeclaredColumns(kind)["GN_CORMT"]), (QStringList{"COD_EMPR", "NOM_TABL", "RMT_MAXI"}))
            << Str(kind);
}

}  // namespace
}  // namespace zelvar::db
