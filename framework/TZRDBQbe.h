#pragma once
// Query by example: a button that asks the user for conditions on the fields of the bound
// client dataset and reopens it with them written after the statement's WHERE. Values are
// never pasted into the statement: each becomes a parameter.
#include "framework/FrameworkExport.h"
#include "util/Variant.h"

#include <QPushButton>
#include <QString>
#include <functional>
#include <vector>

namespace zelvar::data {
class SClientDataSet;
}

namespace zelvar::framework {

// One condition of the user: field, operator and the value typed after the field.
struct QbeCondition {
    QString field;
    QString op;  // = <> < > <= >= LIKE
    util::Variant value;
};

class ZELVAR_FRAMEWORK_EXPORT TZRDBQbe : public QPushButton {
    Q_OBJECT
public:
    explicit TZRDBQbe(QWidget* parent = nullptr);

    // The dataset the conditions apply to; its command text at binding is the base the
    // conditions are added to.
    data::SClientDataSet* Dataset() const { return m_dataset; }
    void SetDataset(data::SClientDataSet* dataset);

    // Text conditions compare upper-cased text on both sides.
    bool SQLUpperCase = false;
    // Raised before the dataset opens, so the form fills the statement's own parameters.
    std::function<void()> OnSetupParametros;
    // Raised when applying conditions failed, before the failure goes on: the dataset no
    // longer holds the rows of the conditions asked for.
    std::function<void()> OnConsultaFallida;
    // The column expression of a field in the statement ("A.COD_CUEN"); the field's name
    // when not set or empty.
    std::function<QString(const QString& field)> FieldExpression;

    // Shows the dialog; on acceptance applies its conditions. False when cancelled.
    bool Execute();
    // Replaces the conditions of the last query with these and opens the dataset.
    void ApplyConditions(const std::vector<QbeCondition>& conditions);
    const std::vector<QbeCondition>& Conditions() const { return m_conditions; }

private:
    void Apply(const std::vector<QbeCondition>& conditions);

    data::SClientDataSet* m_dataset = nullptr;
    QString m_baseCommandText;
    std::vector<QbeCondition> m_conditions;
};

}  // namespace zelvar::framework
