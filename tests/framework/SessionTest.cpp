/*
 * Exercises the state that lives for the whole program: the session globals, the application
 * object and the components registered under it. Components form a tree through their owner, and
 * data sets join it by way of an entry component made by AddDataSet. Since the application object
 * is shared between tests, each test that changes it puts it back, by resetting a field or letting
 * its components go out of scope.
 */
#include "data/SClientDataSet.h"
#include "framework/TApplication.h"
#include "framework/TComponent.h"
#include "framework/Ugnproce.h"
#include "util/Exceptions.h"

#include <gtest/gtest.h>

namespace zelvar::framework {
namespace {

TEST(SessionGlobals, ClearedBackToEmpty) {
    gStServerGUID = QStringLiteral("{X}");
    gSlParams = std::make_unique<QStringList>(QStringList{QStringLiteral("a")});
    gInSessionID = 7;
    ClearSessionGlobals();
    EXPECT_EQ(gStServerGUID, QString());
    EXPECT_EQ(gSlParams, nullptr);
    EXPECT_EQ(gInSessionID, 0);
}

struct TagCase {
    const char* name;
    int64_t tag;
    int16_t company;
};

class ApplicationTag : public ::testing::TestWithParam<TagCase> {};

// The company is the tag cut to 16 bits: 0x7A0002 leaves 2, and 0x10000 leaves 0 because its only
// set bit is just above them.
TEST_P(ApplicationTag, CompanyIsTheLow16Bits) {
    Application().Tag = GetParam().tag;
    EXPECT_EQ(Application().CodigoEmpresa(), GetParam().company);
    Application().Tag = 0;
}

INSTANTIATE_TEST_SUITE_P(Tags, ApplicationTag,
                         ::testing::Values(TagCase{"Plain", 1, 1}, TagCase{"HighBitsIgnored", 0x7A0002, 2},
                                           TagCase{"Largest", 32767, 32767}, TagCase{"Zero", 0x10000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ComponentRegistry, OwnedComponentsByNameAndPosition) {
    TComponent owner(QStringLiteral("DtmNm_Incos"), &Application());
    TComponent other(QStringLiteral("Otro"), &owner);
    data::SClientDataSet qry(QStringLiteral("QryNmIncos"));
    // "Otro" took position 0 at its construction, so this entry gets position 1. That makes the
    // count 2 and Components(2) the first index out of range.
    TComponent& entry = owner.AddDataSet(qry);

    // The lookups by name use another case than the constructors did, so they pass only if case is
    // ignored.
    EXPECT_EQ(Application().FindComponent(QStringLiteral("dtmnm_incos")), &owner);
    EXPECT_EQ(Application().Components(owner.ComponentIndex()), &owner);
    EXPECT_EQ(owner.ComponentCount(), 2);
    EXPECT_EQ(owner.FindComponent(QStringLiteral("QRYNMINCOS")), &entry);
    EXPECT_EQ(entry.AsDataSet(), &qry);
    EXPECT_EQ(TComponent::ComponentOf(qry), &entry);
    EXPECT_EQ(other.AsDataSet(), nullptr);
    EXPECT_EQ(owner.FindComponent(QStringLiteral("Nada")), nullptr);
    EXPECT_THROW(owner.Components(2), util::EListError);

    owner.RemoveDataSet(qry);
    EXPECT_EQ(TComponent::ComponentOf(qry), nullptr);
    EXPECT_EQ(owner.ComponentCount(), 1);
}

TEST(ComponentRegistry, DestroyedComponentsLeaveTheirOwner) {
    // Counted relative to the start, as other components may already belong to the application.
    const int before = Application().ComponentCount();
    data::SClientDataSet qry(QStringLiteral("Qry"));
    {
        TComponent owner(QStringLiteral("Temporal"), &Application());
        owner.AddDataSet(qry);
        EXPECT_EQ(Application().ComponentCount(), before + 1);
    }
    EXPECT_EQ(Application().ComponentCount(), before);
    EXPECT_EQ(TComponent::ComponentOf(qry), nullptr);
    // The child outlives its parent here. The parent's destructor has to clear the child's owner,
    // or the child's own destructor would reach a destroyed object at the reset below.
    std::unique_ptr<TComponent> child;
    {
        TComponent parent(QStringLiteral("Padre"));
        child = std::make_unique<TComponent>(QStringLiteral("Hijo"), &parent);
        EXPECT_EQ(child->Owner(), &parent);
    }
    EXPECT_EQ(child->Owner(), nullptr);
    child.reset();
}

TEST(ApplicationExceptions, HandlerReceivesTheMessage) {
    QString shown;
    Application().OnException = [&](const QString& m) { shown = m; };
    // Guarded must catch what the callable throws and pass its text on, for the program's own
    // exceptions and for standard ones alike.
    Guarded(nullptr, [] { throw util::EConvertError(QStringLiteral("Fecha no Válida.")); });
    EXPECT_EQ(shown, QStringLiteral("Fecha no Válida."));
    Guarded(nullptr, [] { throw std::runtime_error("disk"); });
    EXPECT_EQ(shown, QStringLiteral("disk"));
    // The handler holds a reference to the local string, so it must not outlive this test.
    Application().OnException = nullptr;
}

}  // namespace
}  // namespace zelvar::framework
