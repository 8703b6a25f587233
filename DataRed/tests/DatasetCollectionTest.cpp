#include "DataRed/DatasetCollectionImpl.h"
#include "DataRed/tests/ServerFixture.h"
#include "DataRed/tests/SpectrumTestSupport.h"

#include <gtest/gtest.h>

namespace mirl::testing {
namespace {

class DatasetCollectionTest : public ServerTest {};

com::ComPtr<IDatasetCollection> datasetsOf(IEDoc* document) {
    com::ComPtr<IDatasetCollection> datasets;
    com::check(document->get_Datasets(datasets.put()));
    return datasets;
}

LONG datasetCount(IDatasetCollection* datasets) {
    LONG count = -1;
    com::check(datasets->get_Count(&count));
    return count;
}

com::ComPtr<ISpectrumDataset> named(const char* name) {
    auto dataset = createDataset();
    com::check(dataset->put_Name(com::Bstr(name).get()));
    return com::ComPtr<ISpectrumDataset>(dataset.get());
}

TEST_F(DatasetCollectionTest, AddedSpectrumHasTheDocumentAsParent) {
    auto document = createDocument();
    auto datasets = datasetsOf(document.get());
    auto dataset = named("C 1s");
    ASSERT_EQ(datasets->Add(dataset.get()), S_OK);
    EXPECT_EQ(datasetCount(datasets.get()), 1);
    com::ComPtr<IEDoc> parent;
    ASSERT_EQ(dataset->get_Parent(parent.put()), S_OK);
    EXPECT_EQ(parent, document);

    EXPECT_EQ(datasets->Add(dataset.get()), DISP_E_EXCEPTION);
    const auto info = com::takeErrorInfo();
    EXPECT_EQ(info.description, "You cannot add a ISpectrumDataset with a parent to a IEDoc's "
                                "collection of ISpectrumDatasets.");
    EXPECT_EQ(info.iid, IDatasetCollection::uuid);
    EXPECT_EQ(datasetCount(datasets.get()), 1);

    auto other = createDocument();
    EXPECT_EQ(datasetsOf(other.get())->Add(dataset.get()), DISP_E_EXCEPTION);
    com::takeErrorInfo();
    ASSERT_EQ(datasets->Remove(dataset.get()), S_OK);
    ASSERT_EQ(dataset->get_Parent(parent.put()), S_OK);
    EXPECT_FALSE(parent);
    EXPECT_EQ(datasetsOf(other.get())->Add(dataset.get()), S_OK);
    EXPECT_EQ(datasetCount(datasets.get()), 0);
}

TEST_F(DatasetCollectionTest, NullAndStrangerItemsAreRefused) {
    auto document = createDocument();
    auto datasets = datasetsOf(document.get());
    EXPECT_EQ(datasets->Add(nullptr), E_POINTER);
    EXPECT_EQ(datasets->Remove(nullptr), E_POINTER);
    auto stranger = named("x");
    EXPECT_EQ(datasets->Remove(stranger.get()), DISP_E_EXCEPTION);
    EXPECT_EQ(com::takeErrorInfo().description,
              "Removal from Collection: object does not belong to this collection");
}

TEST_F(DatasetCollectionTest, ItemByPositionAndByName) {
    auto document = createDocument();
    auto datasets = datasetsOf(document.get());
    auto first = named("O 1s");
    auto second = named("C 1s");
    auto third = named("O 1s");
    for (auto* d : {first.get(), second.get(), third.get()})
        ASSERT_EQ(datasets->Add(d), S_OK);
    VARIANT byRef{};
    LONG two = 2;
    byRef.vt = VT_I4 | VT_BYREF;
    byRef.plVal = &two;
    struct Case {
        com::Variant index;
        HRESULT expected;
        ISpectrumDataset* item;
    };
    const Case cases[] = {
        {LONG(0), S_OK, first.get()},
        {LONG(-5), S_OK, first.get()},
        {LONG(1), S_OK, first.get()},
        {SHORT(2), S_OK, second.get()},
        {LONG(3), S_OK, third.get()},
        {LONG(4), E_FAIL, nullptr},
        {2.0, E_INVALIDARG, nullptr},
        {com::Variant("C 1s"), S_OK, second.get()},
        {com::Variant("O 1s"), S_OK, first.get()},
        {com::Variant("o 1s"), E_FAIL, nullptr},
        {com::Variant(byRef), E_INVALIDARG, nullptr},
    };
    for (const auto& c : cases) {
        com::ComPtr<ISpectrumDataset> item;
        EXPECT_EQ(datasets->get_Item(c.index, item.put()), c.expected) << c.index.toString();
        EXPECT_EQ(item.get(), c.item) << c.index.toString();
    }
    EXPECT_EQ(datasets->get_Item(com::Variant(LONG(1)), nullptr), E_POINTER);

    auto empty = createDocument();
    com::ComPtr<ISpectrumDataset> item;
    EXPECT_EQ(datasetsOf(empty.get())->get_Item(com::Variant(LONG(1)), item.put()), E_FAIL);
}

TEST_F(DatasetCollectionTest, EnumeratorKeepsItsSnapshot) {
    auto document = createDocument();
    auto datasets = datasetsOf(document.get());
    auto first = named("a");
    auto second = named("b");
    datasets->Add(first.get());
    datasets->Add(second.get());
    com::ComPtr<IUnknown> unknown;
    ASSERT_EQ(datasets->get__NewEnum(unknown.put()), S_OK);
    ASSERT_EQ(datasets->Remove(first.get()), S_OK);
    auto enumerator = unknown.query<IEnumVARIANT>();
    ASSERT_TRUE(enumerator);
    VARIANT items[3]{};
    ULONG fetched = 0;
    EXPECT_EQ(enumerator->Next(3, items, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(items[0].vt, VT_DISPATCH);
    EXPECT_EQ(com::identity(items[0].pdispVal), com::identity(first.get()));
    EXPECT_EQ(com::identity(items[1].pdispVal), com::identity(second.get()));
    for (auto& v : items)
        VariantClear(&v);
}

TEST_F(DatasetCollectionTest, SortIsStableByRecipeThenEndTime) {
    struct Spectrum {
        const char* name;
        const char* recipe;
        double endTime;
    };
    struct Case {
        const char* what;
        std::vector<Spectrum> spectra;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"by end time without recipes",
         {{"late", "", 3.0}, {"early", "", 1.0}, {"middle", "", 2.0}},
         {"early", "middle", "late"}},
        {"a recipe comes after every spectrum without one",
         {{"recipe", "Survey", 0.5}, {"plain late", "", 9.0}, {"plain", "", 1.0}},
         {"plain", "plain late", "recipe"}},
        {"recipes by code unit, then end time",
         {{"b2", "b", 2.0}, {"B", "B", 5.0}, {"b1", "b", 1.0}, {"a", "a", 7.0}},
         {"B", "a", "b1", "b2"}},
        {"equal keys keep their order",
         {{"first", "R", 1.0}, {"second", "R", 1.0}, {"third", "R", 1.0}},
         {"first", "second", "third"}},
        {"one spectrum", {{"only", "R", 1.0}}, {"only"}},
    };
    for (const auto& c : cases) {
        auto document = createDocument();
        auto datasets = datasetsOf(document.get());
        for (const auto& s : c.spectra) {
            auto dataset = named(s.name);
            dataset->put_Recipe(com::Bstr(s.recipe).get());
            dataset->put_EndTime(DATE(s.endTime));
            ASSERT_EQ(datasets->Add(dataset.get()), S_OK);
        }
        ASSERT_EQ(datasets->Sort(), S_OK) << c.what;
        std::vector<std::string> order;
        for (LONG i = 1; i <= datasetCount(datasets.get()); ++i) {
            com::ComPtr<ISpectrumDataset> item;
            datasets->get_Item(com::Variant(i), item.put());
            com::Bstr name;
            item->get_Name(&name);
            order.push_back(name.str());
        }
        EXPECT_EQ(order, c.expected) << c.what;
    }
    auto empty = createDocument();
    EXPECT_EQ(datasetsOf(empty.get())->Sort(), S_OK);
}

TEST_F(DatasetCollectionTest, SpectrumKeepsItsDocumentAlive) {
    const LONG before = lockCount();
    ISpectrumDataset* dataset = nullptr;
    {
        auto document = createDocument();
        dataset = named("kept").detach();
        ASSERT_EQ(datasetsOf(document.get())->Add(dataset), S_OK);
    }
    // The document, its three children, the spectrum and its three children are alive.
    EXPECT_EQ(lockCount(), before + 8);
    com::ComPtr<IEDoc> parent;
    ASSERT_EQ(dataset->get_Parent(parent.put()), S_OK);
    ASSERT_TRUE(parent);
    parent.reset();
    EXPECT_EQ(dataset->Release(), 0u);
    EXPECT_EQ(lockCount(), before);
}

TEST_F(DatasetCollectionTest, RemovedSpectrumOutlivesTheDocument) {
    auto dataset = named("survivor");
    {
        auto document = createDocument();
        auto datasets = datasetsOf(document.get());
        ASSERT_EQ(datasets->Add(dataset.get()), S_OK);
        ASSERT_EQ(datasets->Remove(dataset.get()), S_OK);
    }
    com::Bstr name;
    ASSERT_EQ(dataset->get_Name(&name), S_OK);
    EXPECT_EQ(name.str(), "survivor");
}

} // namespace
} // namespace mirl::testing
