#pragma once
// Components by name: the application owns the forms and data modules, each of them owns
// its datasets and controls. A component registers with its owner when it is made and
// leaves when it is destroyed; lookups go by name, without regard to letter case.
#include "framework/FrameworkExport.h"

#include <QString>
#include <memory>
#include <vector>

namespace zelvar::data {
class TDataSet;
}

namespace zelvar::framework {

class ZELVAR_FRAMEWORK_EXPORT TComponent {
public:
    explicit TComponent(QString name = {}, TComponent* owner = nullptr);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const QString& Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    TComponent* Owner() const { return m_owner; }

    int ComponentCount() const { return static_cast<int>(m_components.size()); }
    // An index out of range raises EListError "List index out of bounds (%d)".
    TComponent* Components(int index) const;
    // Position in the owner's list; -1 without owner.
    int ComponentIndex() const;
    // nullptr when no owned component bears the name.
    TComponent* FindComponent(const QString& name) const;

    // Registers a dataset that lives elsewhere (a member of a data module) as a component
    // owned here, under the dataset's name. The registration ends with this component or
    // with RemoveDataSet.
    TComponent& AddDataSet(data::TDataSet& dataSet);
    void RemoveDataSet(data::TDataSet& dataSet);

    // The dataset a component stands for; nullptr for other components.
    virtual data::TDataSet* AsDataSet() const { return nullptr; }

    // The component registered for a dataset; nullptr when it was never registered.
    static TComponent* ComponentOf(const data::TDataSet& dataSet);

private:
    void Insert(TComponent* component);
    void Remove(TComponent* component);

    QString m_name;
    TComponent* m_owner = nullptr;
    std::vector<TComponent*> m_components;                     // in order of registration
    std::vector<std::unique_ptr<TComponent>> m_ownedDataSets;  // AddDataSet's entries
};

}  // namespace zelvar::framework
