#include "capture/run/ExecutorSupport.h"

#include "platform/com/CaseInsensitive.h"
#include "platform/dao/Dao.h"
#include "platform/ui/MessageBox.h"
#include "platform/vb/Conversions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

namespace capture::run::support {

int32_t errorNumber(const std::exception& e) {
    if (const auto* v = dynamic_cast<const vb::Error*>(&e))
        return v->number();
    if (const auto* c = dynamic_cast<const com::Error*>(&e))
        return c->number();
    return 0;
}

std::string errorDescription(const std::exception& e) {
    if (const auto* v = dynamic_cast<const vb::Error*>(&e))
        return v->description();
    return e.what();
}

void reportFailure(const std::string& prefix, const std::exception& e) {
    MsgBox(prefix + std::to_string(errorNumber(e)) + "; " + errorDescription(e));
}

com::Variant fieldValue(dao::Recordset& rs, const std::string& name) {
    return rs.Fields()(name)->Value();
}

std::string fieldText(dao::Recordset& rs, const std::string& name) {
    const com::Variant value = fieldValue(rs, name);
    return value.isNull() || value.isEmpty() ? std::string() : vb::CStr(value);
}

std::string optionalFieldText(dao::Recordset& rs, const std::string& name) {
    return rs.Fields().Contains(name) ? fieldText(rs, name) : std::string();
}

std::string lineOf(dao::Recordset& rs) {
    const com::Variant sort = fieldValue(rs, "Sort");
    return sort.isNull() || sort.isEmpty() ? std::string() : vb::CStr(sort);
}

bool same(const std::string& a, const std::string& b) {
    return com::equalsNoCase(a, b);
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}

bool containsNoCase(const std::string& a, const std::string& b) {
    return !b.empty() && upper(a).find(upper(b)) != std::string::npos;
}

bool isNumber(const std::string& text) {
    return capture::IsNumberText(text);
}

double numberOf(const std::string& text) {
    return vb::CDbl(com::Variant(text));
}

bool isFinite(const std::string& text) {
    try {
        return std::isfinite(numberOf(text));
    } catch (const std::exception&) {
        return false; // beyond the range of doubles
    }
}

void put(IDispatch* object, const std::string& name, const com::Variant& value) {
    if (!object)
        throw vb::Error(vb::errObjectNotSet);
    com::putProperty(object, name, value);
}

com::Variant get(IDispatch* object, const std::string& name) {
    if (!object)
        throw vb::Error(vb::errObjectNotSet);
    return com::getProperty(object, name);
}

com::Variant call(IDispatch* object, const std::string& name,
                  std::initializer_list<com::Variant> args) {
    if (!object)
        throw vb::Error(vb::errObjectNotSet);
    const std::vector<com::Variant> list(args);
    return com::callMethod(object, name, list);
}

com::ComPtr<IDispatch> objectOf(const com::Variant& value) {
    com::ComPtr<IDispatch> object;
    if (value.vt == VT_DISPATCH && value.pdispVal)
        object = value.pdispVal;
    return object;
}

std::vector<com::ComPtr<IDispatch>> documentSpectra(IDispatch* view) {
    std::vector<com::ComPtr<IDispatch>> spectra;
    const auto doc = objectOf(get(view, "cdoc"));
    if (!doc)
        return spectra;
    const auto list = objectOf(get(doc.get(), "Datasets"));
    const LONG count = get(list.get(), "Count").toLong();
    for (LONG i = 1; i <= count; ++i) {
        const std::vector<com::Variant> index{com::Variant(i)};
        spectra.push_back(objectOf(com::getProperty(list.get(), "Item", index)));
    }
    return spectra;
}

} // namespace capture::run::support
