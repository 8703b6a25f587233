#include "serialize/serializer/EDocSerializer2.h"

#include "platform/com/Dispatch.h"
#include "platform/com/Error.h"
#include "platform/com/EventSink.h"
#include "platform/dao/Automation.h"
#include "platform/dao/Dao.h"
#include "platform/testsupport/TestSupport.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using Serializer = com::ComObject<EDocSerializer2>;

class EDocSerializer2Test : public ::testing::Test {
protected:
    com::ComPtr<IDispatch> disp() const {
        return com::ComPtr<_EDocSerializer2>(serializer.get()).query<IDispatch>();
    }
    com::ComPtr<com::EventSink> newSink() const {
        return com::EventSink::create(__EDocSerializer2::info());
    }

    com::ComPtr<Serializer> serializer = Serializer::create();
};

TEST_F(EDocSerializer2Test, FilterSettingsStartOffAndKeepWhatIsPut) {
    EXPECT_EQ(com::getProperty(disp().get(), "UseFilter").vt, VT_BOOL);
    EXPECT_FALSE(com::getProperty(disp().get(), "UseFilter").toBool());
    EXPECT_EQ(com::getProperty(disp().get(), "FilterGroupID").toLong(), 0);

    struct Case {
        bool useFilter;
        LONG groupId;
    };
    for (const Case c : {Case{true, 203}, Case{false, -1}, Case{true, 0}}) {
        com::putProperty(disp().get(), "UseFilter", com::Variant(c.useFilter));
        com::putProperty(disp().get(), "FilterGroupID", com::Variant(c.groupId));
        VARIANT_BOOL useFilter = VARIANT_FALSE;
        LONG groupId = 0;
        ASSERT_EQ(serializer->get_UseFilter(&useFilter), S_OK);
        ASSERT_EQ(serializer->get_FilterGroupID(&groupId), S_OK);
        EXPECT_EQ(useFilter, toVariantBool(c.useFilter));
        EXPECT_EQ(groupId, c.groupId);
    }
    // Any true value is True.
    ASSERT_EQ(serializer->put_UseFilter(VARIANT_BOOL(1)), S_OK);
    EXPECT_TRUE(com::getProperty(disp().get(), "UseFilter").toBool());
}

// The index's update question reaches the client as OnUpdate; the last handler's abort answer is
// what the serializer keeps and what goes back to the index.
TEST_F(EDocSerializer2Test, OnUpdateAnswerComesBackAndIsKept) {
    testsupport::TempDir dir;
    const auto db = dao::DBEngine::instance().CreateDatabase((dir / "Project.mdb").string());
    const auto dbItf = dao::toAutomation(db);
    std::vector<std::string> heard;
    std::optional<bool> answer;
    auto sink = newSink();
    sink->on("OnUpdate", [&](com::EventArgs& args) {
        heard.push_back(args[1].toString());
        EXPECT_EQ(dao::fromAutomation<dao::Database>(args[0].pdispVal), db);
        if (answer)
            args.answer(2, com::Variant(*answer));
    });
    const com::Connection connection =
        sink->advise(static_cast<_EDocSerializer2*>(serializer.get()));

    struct Case {
        VARIANT_BOOL onEntry;
        std::optional<bool> handlerAnswer;
        bool expected;
    };
    const Case cases[] = {{VARIANT_FALSE, true, true},
                          {VARIANT_TRUE, false, false},
                          {VARIANT_FALSE, std::nullopt, false},
                          {VARIANT_TRUE, std::nullopt, true}};
    for (const auto& c : cases) {
        answer = c.handlerAnswer;
        VARIANT_BOOL abort = c.onEntry;
        serializer->m_mdbIndex_OnUpdateDb(dbItf.get(), com::Bstr("Update to 2.0.3?").get(), &abort);
        EXPECT_EQ(serializer->updateAborted(), c.expected);
        EXPECT_EQ(abort, toVariantBool(c.expected)) << "the index reads the answer too";
    }
    EXPECT_EQ(heard.size(), std::size(cases));
    EXPECT_EQ(heard.front(), "Update to 2.0.3?");
}

TEST_F(EDocSerializer2Test, AFailingOnUpdateHandlerReachesTheIndex) {
    auto sink = newSink();
    sink->on("OnUpdate", [](com::EventArgs&) {
        throw com::Error(com::hresultFromNumber(6666), "refused", "Client");
    });
    const com::Connection connection =
        sink->advise(static_cast<_EDocSerializer2*>(serializer.get()));
    VARIANT_BOOL abort = VARIANT_FALSE;
    try {
        serializer->m_mdbIndex_OnUpdateDb(nullptr, com::Bstr("msg").get(), &abort);
        FAIL() << "the handler's error was lost";
    } catch (const com::Error& e) {
        EXPECT_EQ(e.number(), 6666);
        EXPECT_EQ(e.source(), "Client");
    }
    com::takeErrorInfo();
}

TEST_F(EDocSerializer2Test, EventsAreDeclaredInTheirOrder) {
    const auto sink = newSink();
    EXPECT_EQ(com::dispIdOf(sink.get(), "OnOverwrite"), 1);
    EXPECT_EQ(com::dispIdOf(sink.get(), "OnUpdate"), 2);
    com::ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(serializer->QueryInterface(IConnectionPointContainer::uuid, container.putVoid()),
              S_OK);
    com::ComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(__EDocSerializer2::uuid, point.put()), S_OK);
}

// The members as late-bound callers reach them: optional arguments left out arrive as their
// defaults. A serializer that records what arrives stands in for the members' bodies.
class RecordingSerializer : public EDocSerializer2 {
public:
    HRESULT SaveRawDataUnit(IDaoDatabase*, IEDoc*, BSTR* Project, BSTR*, BSTR*,
                            VARIANT_BOOL AppendOnly, ISpectrumDataset* Spec, LONG* GroupID,
                            LONG* pVal) override {
        project = com::toUtf8(*Project);
        appendOnly = AppendOnly != VARIANT_FALSE;
        specGiven = Spec != nullptr;
        groupId = GroupID ? std::optional<LONG>(*GroupID) : std::nullopt;
        *pVal = 7;
        return S_OK;
    }
    HRESULT DeleteExperiment(IDaoDatabase*, BSTR*, BSTR*,
                             VARIANT_BOOL* FailOnReducedData) override {
        failOnReducedData = FailOnReducedData && *FailOnReducedData != VARIANT_FALSE;
        return S_OK;
    }

    std::string project;
    bool appendOnly = true;
    bool specGiven = true;
    std::optional<LONG> groupId;
    bool failOnReducedData = true;
};

TEST(EDocSerializer2Members, OptionalArgumentsLeftOutArriveAsTheirDefaults) {
    const auto recorder = com::ComObject<RecordingSerializer>::create();
    const auto disp = com::ComPtr<_EDocSerializer2>(recorder.get()).query<IDispatch>();
    const com::Variant nothing(static_cast<IDispatch*>(nullptr));
    const std::vector<com::Variant> fiveArgs{nothing, nothing, com::Variant("P"), com::Variant("E"),
                                             com::Variant("D")};
    EXPECT_EQ(com::callMethod(disp.get(), "SaveRawDataUnit", fiveArgs).toLong(), 7);
    EXPECT_EQ(recorder->project, "P");
    EXPECT_FALSE(recorder->appendOnly);
    EXPECT_FALSE(recorder->specGiven);
    EXPECT_FALSE(recorder->groupId);

    auto eightArgs = fiveArgs;
    eightArgs.push_back(com::Variant(true));
    eightArgs.push_back(nothing);
    eightArgs.push_back(com::Variant(LONG(203)));
    com::callMethod(disp.get(), "SaveRawDataUnit", eightArgs);
    EXPECT_TRUE(recorder->appendOnly);
    EXPECT_EQ(recorder->groupId, 203);

    com::callMethod(disp.get(), "DeleteExperiment",
                    std::vector<com::Variant>{nothing, com::Variant("P"), com::Variant("E")});
    EXPECT_FALSE(recorder->failOnReducedData);
    com::callMethod(disp.get(), "DeleteExperiment",
                    std::vector<com::Variant>{nothing, com::Variant("P"), com::Variant("E"),
                                              com::Variant(true)});
    EXPECT_TRUE(recorder->failOnReducedData);
}

} // namespace
