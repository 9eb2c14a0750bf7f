/*
 * Keeps an ordered list of field definitions and refuses an empty or repeated name on entry. Both
 * Add overloads pass through the same checks, and the duplicate test and Find share IndexOf, so
 * they agree on ignoring case.
 */
#include "data/TFieldDef.h"

#include "data/DataErrors.h"

namespace zelvar::data {

TFieldDef& TFieldDefs::Add(const QString& name, TFieldType type, int size, bool required) {
    return Add(TFieldDef(name, type, size, required));
}

TFieldDef& TFieldDefs::Add(const TFieldDef& def) {
    if (def.Name.isEmpty()) detail::ThrowDatabaseError(QStringLiteral("Falta el nombre del campo"));
    // With "Code" in the list, adding "CODE" raises the error and leaves the list unchanged.
    if (IndexOf(def.Name) >= 0)
        detail::ThrowDatabaseError(QStringLiteral("Nombre de campo repetido '%1'").arg(def.Name));
    m_defs.push_back(def);
    // The reference points into the vector; a later Add may reallocate it and leave the reference
    // dangling.
    return m_defs.back();
}

TFieldDef& TFieldDefs::operator[](int index) {
    if (index < 0 || index >= Count()) detail::ThrowListIndex(index);
    return m_defs[static_cast<size_t>(index)];
}

const TFieldDef& TFieldDefs::operator[](int index) const {
    if (index < 0 || index >= Count()) detail::ThrowListIndex(index);
    return m_defs[static_cast<size_t>(index)];
}

int TFieldDefs::IndexOf(const QString& name) const {
    for (size_t i = 0; i < m_defs.size(); ++i)
        if (m_defs[i].Name.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

TFieldDef* TFieldDefs::Find(const QString& name) {
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &m_defs[static_cast<size_t>(i)];
}

const TFieldDef* TFieldDefs::Find(const QString& name) const {
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &m_defs[static_cast<size_t>(i)];
}

}  // namespace zelvar::data
