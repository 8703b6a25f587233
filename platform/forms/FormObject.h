// The automation object of a form, the host reference a form hands the controls it hosts (their
// miParent): besides the form's own dispatch interface it answers IFormObject, so that a control
// that takes only a form can tell one from any other object.
#pragma once

#include "platform/com/Guid.h"
#include "platform/com/Unknown.h"

class QWidget;

namespace forms {

struct IFormObject : IUnknown {
    static constexpr IID uuid = com::guid("5C2B7E61-0F4D-4A8B-9E3C-7D1A2B6F4E90");
    static constexpr const char* name = "IFormObject";

    // The form's window; null once it has gone.
    virtual QWidget* FormWidget() = 0;

    template <typename Self> static bool queryFrom(Self* self, REFIID riid, void** ppv) {
        if (riid != uuid)
            return false;
        *ppv = static_cast<IFormObject*>(self);
        return true;
    }

protected:
    ~IFormObject() = default;
};

// Whether the object answers as a form.
inline bool isFormObject(IUnknown* object) {
    if (!object)
        return false;
    IFormObject* form = nullptr;
    if (FAILED(object->QueryInterface(IFormObject::uuid, reinterpret_cast<void**>(&form))) || !form)
        return false;
    form->Release();
    return true;
}

} // namespace forms
