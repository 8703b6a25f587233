#include "serialize/index/IndexFriends.h"

#include "platform/com/Bstr.h"
#include "platform/com/Error.h"
#include "platform/vb/Error.h"
#include "serialize/index/MdbIndex.h"
#include "serialize/index/MdbRawDataUnit.h"

namespace serialize::index {

namespace {

constexpr int32_t errNotDefiningClass = 97;
const char* const notDefiningClassText =
    "Can't call Friend procedure on an object that is not an instance of the defining class";

MdbRawDataUnit& plainRawUnit(IUnknown* rawUnit) {
    com::ComPtr<_MdbRawDataUnit> unit;
    if (!rawUnit || FAILED(rawUnit->QueryInterface(_MdbRawDataUnit::uuid, unit.putVoid())))
        throw vb::Error(vb::errTypeMismatch);
    auto* plain = classOf<MdbRawDataUnit>(unit.get());
    if (!plain)
        throw vb::Error(errNotDefiningClass, notDefiningClassText);
    return *plain;
}

} // namespace

com::ComPtr<_MdbIndex> newMdbIndex() {
    com::ComPtr<_MdbIndex> index;
    com::check(MdbIndex::create(nullptr, _MdbIndex::uuid, index.putVoid()));
    return index;
}

com::ComPtr<_MdbIndex> parentIndexOf(IUnknown* rawUnit) {
    return com::ComPtr<_MdbIndex>(plainRawUnit(rawUnit).ParentIndex());
}

com::ComPtr<_MdbRawDataUnit> makeRawUnit(const RawUnitValues& values, _MdbIndex* index) {
    auto unit = ScanObject<MdbRawDataUnit>::createAlone();
    unit->setValues(values);
    unit->SetParentIndex(index);
    return com::ComPtr<_MdbRawDataUnit>(unit.get());
}

RawUnitValues rawUnitValuesOf(_MdbRawDataUnit* rawUnit) {
    if (!rawUnit)
        throw vb::Error(vb::errObjectNotSet);
    if (auto* plain = classOf<MdbRawDataUnit>(rawUnit))
        return plain->values();
    RawUnitValues values;
    com::Bstr text;
    com::check(rawUnit->get_Project(&text));
    values.Project = com::toUtf8(text.get());
    com::check(rawUnit->get_Experiment(&text));
    values.Experiment = com::toUtf8(text.get());
    com::check(rawUnit->get_comment(&text));
    values.comment = com::toUtf8(text.get());
    LONG number = 0;
    com::check(rawUnit->get_ID(&number));
    values.ID = number;
    com::check(rawUnit->get_GroupID(&number));
    values.GroupID = number;
    com::check(rawUnit->get_expDate(&values.expDate));
    return values;
}

void setRawUnitValues(IUnknown* rawUnit, const RawUnitValues& values) {
    plainRawUnit(rawUnit).setValues(values);
}

} // namespace serialize::index
