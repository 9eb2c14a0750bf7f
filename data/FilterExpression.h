#pragma once
// The client-side filter of a dataset, compiled once against its fields.
#include "data/RowSet.h"
#include "data/TFieldDef.h"

#include <QString>
#include <memory>
#include <vector>

namespace zelvar::data {

class FilterExpression {
public:
    // A text that cannot be read, or names a field that is not there, raises
    // EDatabaseError "Filter 'TEXT' cannot be read: REASON".
    static std::unique_ptr<FilterExpression> Compile(const QString& text, const std::vector<TFieldDef>& fields);
    ~FilterExpression();

    bool Matches(const RowSet& rows, size_t row) const;

    struct Node;

private:
    FilterExpression() = default;
    std::unique_ptr<Node> m_root;
};

}  // namespace zelvar::data
