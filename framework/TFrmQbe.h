#pragma once
// The dialog of the query by example: one row per condition, a field of the dataset by
// its label, an operator of a fixed list and a value typed as the field is.
#include "data/FieldTypes.h"
#include "framework/FrameworkExport.h"
#include "framework/TZRDBQbe.h"

#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

namespace Ui {
class TFrmQbe;
}

namespace zelvar::data {
class TDataSet;
}

namespace zelvar::framework {

// A field offered by the dialog.
struct QbeField {
    QString name;
    QString label;
    data::TFieldType type = data::TFieldType::ftUnknown;
    int size = 0;
};

// The fields of a dataset: of the open result, or of its definitions while closed.
ZELVAR_FRAMEWORK_EXPORT std::vector<QbeField> QbeFields(const data::TDataSet& dataSet);

// The operators offered, in order.
ZELVAR_FRAMEWORK_EXPORT const QStringList& QbeOperators();

// The value of a condition from its text, typed as the field: text (at most the field's
// size, unless LIKE), whole numbers within the field's range, numbers with a point,
// dates as dd/mm/yyyy. Raises EConvertError with a message for the user.
ZELVAR_FRAMEWORK_EXPORT util::Variant QbeValue(const QbeField& field, const QString& op, const QString& text);

class ZELVAR_FRAMEWORK_EXPORT TFrmQbe : public QDialog {
    Q_OBJECT
public:
    TFrmQbe(std::vector<QbeField> fields, QWidget* parent = nullptr);
    ~TFrmQbe() override;

    // Adds a row; an unknown field or operator leaves the first of the list.
    void AddCondition(const QString& field = {}, const QString& op = QStringLiteral("="), const QString& value = {});
    void SetConditions(const std::vector<QbeCondition>& conditions);
    int ConditionCount() const;
    // The rows as conditions; rows without a value are left out. Raises EConvertError
    // naming the row's field when a value does not read.
    std::vector<QbeCondition> Conditions() const;

    void accept() override;

private:
    std::unique_ptr<Ui::TFrmQbe> m_ui;
    std::vector<QbeField> m_fields;
};

}  // namespace zelvar::framework
