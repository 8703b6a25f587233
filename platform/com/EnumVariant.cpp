#include "platform/com/EnumVariant.h"

#include <memory>

namespace com {

namespace {

// Values copied once and shared by an enumerator and its clones.
class Snapshot {
public:
    explicit Snapshot(std::vector<Variant> values)
        : m_values(std::make_shared<const std::vector<Variant>>(std::move(values))) {}

    std::size_t size() const { return m_values->size(); }
    HRESULT copyItem(std::size_t index, VARIANT* out) const {
        return VariantCopy(out, &(*m_values)[index]);
    }

private:
    std::shared_ptr<const std::vector<Variant>> m_values;
};

} // namespace

HRESULT createEnumVariant(ModuleLock& lock, std::vector<Variant> values, IUnknown** ppEnum) {
    return EnumVariantOver<Snapshot>::create(lock, ppEnum, std::move(values));
}

} // namespace com
