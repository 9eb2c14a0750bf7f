#pragma once
// Field, parameter and dataset-state kinds of the dataset framework.
#include <QString>
#include <cstdint>

namespace zelvar::data {

enum class TFieldType : uint8_t {
    ftUnknown,
    ftString,     // variable-length text, Size characters
    ftFixedChar,  // fixed-length text, delivered as stored (no padding added)
    ftWideString,
    ftSmallint,  // 16-bit signed
    ftInteger,   // 32-bit signed
    ftWord,      // 16-bit unsigned
    ftLargeint,  // 64-bit signed
    ftAutoInc,   // 32-bit, numbered by the database or, when told so, by the client
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,     // read as float
    ftFMTBcd,  // read as float
    ftDate,
    ftTime,
    ftDateTime,
    ftTimeStamp,  // read as date-time
    ftMemo,
    ftWideMemo,
    ftBlob,
};

enum class TParamType : uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

enum class TDataSetState : uint8_t { dsInactive, dsBrowse, dsEdit, dsInsert };

// Notifications for observers such as grid models.
enum class TDataSetEvent : uint8_t {
    Opened,
    Closed,
    Scrolled,
    RecordChanged,
    RecordInserted,
    RecordDeleted,
    LayoutChanged,
    RowsAppended,  // fetched rows added at the end; the earlier ones did not change
    FetchEnded,    // the last rows of the result were fetched
    OpenFailed     // Open raised; the dataset stays closed
};

QString FieldTypeName(TFieldType type);  // "ftString", "ftInteger", ...
bool IsStringType(TFieldType type);      // string, fixed string, wide string, memos
bool IsIntegerType(TFieldType type);     // small, integer, word, large, auto-increment
bool IsFloatType(TFieldType type);       // float, currency, BCD, FMTBcd
bool IsDateTimeType(TFieldType type);    // date, time, date-time, time stamp
bool IsMemoType(TFieldType type);

}  // namespace zelvar::data
