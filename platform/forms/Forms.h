// The process's forms (the Forms collection): every loaded form, in the order loaded. A form
// derived from forms::Form (Form.h) is added when it is made and leaves when it is unloaded or
// destroyed; a window of another class may be added and removed by hand. User-interface thread
// only.
#pragma once

#include "platform/forms/Form.h"

#include <string_view>
#include <vector>

class QWidget;

namespace forms {

class Forms {
public:
    // The loaded forms in the order loaded.
    static std::vector<QWidget*> all();
    static std::size_t count();
    // The loaded form of that name (objectName, without regard to case), null for none.
    static QWidget* find(std::string_view name);

    // A window is added once; removing one that is not there does nothing.
    static void add(QWidget& form);
    static void remove(QWidget& form);

    // Unloads every loaded form, the last loaded first (FormCore::unload; a window that is no
    // Form is closed); forms that refuse stay loaded. True when none is left.
    static bool unloadAll(UnloadMode mode = UnloadMode::FormCode);
};

// Whether a form of that name is loaded (compared without regard to case).
bool IsFormLoaded(std::string_view name);

} // namespace forms
