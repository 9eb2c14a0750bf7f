/*
 * Keeps a tree of named components linked by plain pointers: an owner lists its components but
 * does not delete them. The exception is the entries AddDataSet creates, which the owner holds and
 * also lists like any other component. A process-wide index leads from a dataset to its entry, and
 * AddDataSet, RemoveDataSet and the destructor must keep it in step with the tree.
 */
#include "framework/TComponent.h"

#include "data/TDataSet.h"
#include "util/Exceptions.h"

#include <algorithm>
#include <unordered_map>

namespace zelvar::framework {

namespace {

class TDataSetComponent : public TComponent {
public:
    // The name is copied at registration; renaming the dataset later does not change what
    // FindComponent matches.
    TDataSetComponent(data::TDataSet& dataSet, TComponent* owner)
        : TComponent(dataSet.Name(), owner), m_dataSet(dataSet) {}
    data::TDataSet* AsDataSet() const override { return &m_dataSet; }

private:
    data::TDataSet& m_dataSet;
};

// Dataset -> its registration; kept beside the tree so ComponentOf needs no walk.
std::unordered_map<const data::TDataSet*, TComponent*>& DataSetIndex() {
    static std::unordered_map<const data::TDataSet*, TComponent*> index;
    return index;
}

}  // namespace

TComponent::TComponent(QString name, TComponent* owner) : m_name(std::move(name)) {
    if (owner) owner->Insert(this);
}

// The order matters. Index entries go while their components still exist to be asked for the
// dataset. Clearing the entries then makes each call Remove on this object, so m_components must
// still be intact. What is left is not owned memory and only loses its owner.
TComponent::~TComponent() {
    // Registered components outlive the list only as orphans; the dataset entries go.
    for (const auto& entry : m_ownedDataSets) DataSetIndex().erase(entry->AsDataSet());
    m_ownedDataSets.clear();
    for (TComponent* c : m_components) c->m_owner = nullptr;
    m_components.clear();
    if (m_owner) m_owner->Remove(this);
}

void TComponent::Insert(TComponent* component) {
    if (component->m_owner) component->m_owner->Remove(component);
    component->m_owner = this;
    m_components.push_back(component);
}

void TComponent::Remove(TComponent* component) {
    const auto it = std::find(m_components.begin(), m_components.end(), component);
    if (it == m_components.end()) return;
    // Later components move down one place: with A, B, C listed, removing A gives B index 0. An
    // index is therefore not an identity to store.
    m_components.erase(it);
    component->m_owner = nullptr;
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw util::EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_components[size_t(index)];
}

int TComponent::ComponentIndex() const {
    if (!m_owner) return -1;
    const auto& list = m_owner->m_components;
    return int(std::find(list.begin(), list.end(), this) - list.begin());
}

// Looks at direct components only, not at theirs. Of two with the same name the one registered
// first is found, and unnamed ones cannot be found.
TComponent* TComponent::FindComponent(const QString& name) const {
    if (name.isEmpty()) return nullptr;
    for (TComponent* c : m_components)
        if (c->m_name.compare(name, Qt::CaseInsensitive) == 0) return c;
    return nullptr;
}

TComponent& TComponent::AddDataSet(data::TDataSet& dataSet) {
    // A dataset has one registration at a time, so an earlier one, here or under another owner, is
    // ended first. Adding it again destroys the old entry, and references to that become invalid.
    RemoveDataSet(dataSet);
    if (TComponent* other = ComponentOf(dataSet)) other->Owner()->RemoveDataSet(dataSet);
    auto entry = std::make_unique<TDataSetComponent>(dataSet, this);
    // Moving the unique_ptr does not move the component, so the reference stays good until the
    // entry is removed.
    TComponent& ref = *entry;
    m_ownedDataSets.push_back(std::move(entry));
    DataSetIndex()[&dataSet] = &ref;
    return ref;
}

void TComponent::RemoveDataSet(data::TDataSet& dataSet) {
    const auto it = std::find_if(m_ownedDataSets.begin(), m_ownedDataSets.end(),
                                 [&](const auto& c) { return c->AsDataSet() == &dataSet; });
    if (it == m_ownedDataSets.end()) return;
    DataSetIndex().erase(&dataSet);
    // Destroying the entry also takes it out of m_components, through its destructor.
    m_ownedDataSets.erase(it);
}

TComponent* TComponent::ComponentOf(const data::TDataSet& dataSet) {
    const auto it = DataSetIndex().find(&dataSet);
    return it == DataSetIndex().end() ? nullptr : it->second;
}

}  // namespace zelvar::framework
