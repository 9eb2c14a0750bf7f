#pragma once
// The statement lines of a query. The joined text ends every line with CR LF, the last
// one included; every change notifies the owning dataset so that it re-reads its
// parameters.
#include <QString>
#include <QStringList>
#include <functional>

namespace zelvar::data {

class TSqlStrings {
public:
    TSqlStrings() = default;
    TSqlStrings(const TSqlStrings&) = delete;
    TSqlStrings& operator=(const TSqlStrings&) = delete;
    TSqlStrings& operator=(const QStringList& lines);

    void Clear();
    void Add(const QString& line);
    TSqlStrings& operator<<(const QString& line) {
        Add(line);
        return *this;
    }
    int Count() const { return static_cast<int>(m_lines.size()); }
    // An index out of range raises EListError "List index out of bounds (%d)".
    const QString& operator[](int index) const;
    const QStringList& Lines() const { return m_lines; }
    operator QStringList() const { return m_lines; }

    QString Text() const;               // every line followed by CR LF
    void SetText(const QString& text);  // split at CR LF, LF or CR

    void SetOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }

private:
    void Changed();
    QStringList m_lines;
    std::function<void()> m_onChange;
};

}  // namespace zelvar::data
