/*
 * Builds the data the report tests need without a database. Two of the functions refill a client
 * dataset that the caller owns, and the third writes rows as packet text. Both fillers start by
 * closing the dataset and clearing its field definitions, so the same one can be filled again with
 * other values.
 */
#pragma once
// Small in-memory datasets for the report tests: the company, log rows, a data packet.
#include "data/SClientDataSet.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zelvar::testing {

// Leaves the dataset open with a single row: company 1, country 169 and the given name, NIT and
// logo.
inline void FillCompany(data::SClientDataSet& company, const QString& name, const QString& nit,
                        const QByteArray& logo) {
    company.Close();
    company.FieldDefs().Clear();
    company.FieldDefs().Add(QStringLiteral("COD_EMPR"), data::TFieldType::ftSmallint);
    company.FieldDefs().Add(QStringLiteral("NOM_EMPR"), data::TFieldType::ftString, 100);
    company.FieldDefs().Add(QStringLiteral("NIT_EMPR"), data::TFieldType::ftString, 20);
    company.FieldDefs().Add(QStringLiteral("PAI_EMPR"), data::TFieldType::ftSmallint);
    company.FieldDefs().Add(QStringLiteral("BMP_REPO"), data::TFieldType::ftBlob);
    // The dataset is created from the definitions above, so all of them must be added before this
    // call and rows only after it.
    company.CreateDataSet();
    company.Append();
    company.FieldByName(QStringLiteral("COD_EMPR")).SetAsString(QStringLiteral("1"));
    company.FieldByName(QStringLiteral("NOM_EMPR")).SetAsString(name);
    company.FieldByName(QStringLiteral("NIT_EMPR")).SetAsString(nit);
    company.FieldByName(QStringLiteral("PAI_EMPR")).SetAsString(QStringLiteral("169"));
    // Latin-1 maps each byte to the character of the same value, so binary bytes fit in a string:
    // 0x89 becomes U+0089. With an empty logo the field is never set.
    if (!logo.isEmpty()) company.FieldByName(QStringLiteral("BMP_REPO")).SetAsString(QString::fromLatin1(logo));
    company.Post();
}

// Adds one row per text in the order given; an empty list leaves an open dataset without rows.
inline void FillLog(data::SClientDataSet& log, const QStringList& texts) {
    log.Close();
    log.FieldDefs().Clear();
    log.FieldDefs().Add(QStringLiteral("TXT_ERRO"), data::TFieldType::ftMemo);
    log.CreateDataSet();
    for (const QString& text : texts) {
        log.Append();
        log.FieldByName(QStringLiteral("TXT_ERRO")).SetAsString(text);
        log.Post();
    }
}

// A client-dataset XML packet with one memo field TEX_EROR per row.
inline QString ErrorPacket(const QStringList& texts) {
    QString rows;
    // Escaping keeps a text inside its quoted attribute: a<b is written as a&lt;b, and a double
    // quote as &quot;.
    for (const QString& text : texts) rows += QStringLiteral("<ROW TEX_EROR=\"%1\"/>").arg(text.toHtmlEscaped());
    return QStringLiteral(
               "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
               "<FIELD attrname=\"TEX_EROR\" fieldtype=\"bin.hex\" SUBTYPE=\"Text\"/></FIELDS><PARAMS/>"
               "</METADATA><ROWDATA>%1</ROWDATA></DATAPACKET>")
        .arg(rows);
}

}  // namespace zelvar::testing
